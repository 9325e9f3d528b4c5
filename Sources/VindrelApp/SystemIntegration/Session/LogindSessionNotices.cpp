/*
 * Listens to logind on the bus and passes its signals on to registered handlers. The constructor
 * subscribes in two stages, first to the manager's sleep signal, then to the signals of this
 * process's session, and stops early where the bus, logind or the session is absent. Each slot
 * checks the sender before acting. Most notices are posted to the executor through `deliver`,
 * while will-sleep handlers run directly inside the slot.
 */
#include "VindrelApp/SystemIntegration/Session/LogindSessionNotices.hpp"

#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusObjectPath>
#include <QtDBus/QDBusReply>
#include <QtDBus/QDBusVariant>
#include <unistd.h>
#include <vector>

#include "VindrelCore/Support/Logger.hpp"

namespace vindrel {

namespace {

const Logger& logger() {
    static const Logger instance("SessionNotices");
    return instance;
}

const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

}  // namespace

// Removes its handler when destroyed. It holds the owner weakly, so an observation that outlives
// the notices object finds nothing to lock and does nothing.
class LogindSessionNotices::SleepObservation final : public SystemSleepNotices::Observation {
public:
    SleepObservation(std::weak_ptr<LogindSessionNotices*> owner, std::uint64_t id) : owner_(std::move(owner)), id_(id) {}
    ~SleepObservation() override {
        if (auto owner = owner_.lock()) (*owner)->removeSleepObserver(id_);
    }

private:
    std::weak_ptr<LogindSessionNotices*> owner_;
    std::uint64_t id_;
};

LogindSessionNotices::LogindSessionNotices(std::shared_ptr<MainExecutor> executor, std::optional<QDBusConnection> connection)
    : executor_(std::move(executor)),
      connection_(connection ? *connection : QDBusConnection::systemBus()),
      lifetime_(std::make_shared<LogindSessionNotices*>(this)) {
    if (!connection_.isConnected()) {
        logger().notice("No system bus: there are no sleep, wake, session or screen-lock notices.");
        return;
    }
    if (loginManagerOwner().isEmpty()) {
        logger().notice("logind is not running: there are no sleep, wake, session or screen-lock notices.");
        return;
    }
    // Set before the session lookup: sleep and wake notices work even when logind names no
    // session, and `isConnected` stays true then.
    connected_ = true;
    // The sender is checked in each slot, so every sender is heard here.
    connection_.connect(QString(), QString::fromLatin1(managerPath), QString::fromLatin1(managerInterface),
                        QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(QDBusMessage)));

    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(serviceName), QString::fromLatin1(managerPath),
                                                       QString::fromLatin1(managerInterface), QStringLiteral("GetSessionByPID"));
    call << static_cast<quint32>(::getpid());
    // Blocks the constructing thread until logind answers, for at most 2000 milliseconds.
    const QDBusReply<QDBusObjectPath> session = connection_.call(call, QDBus::Block, 2000);
    if (!session.isValid()) {
        logger().notice("logind names no session for this process: only sleep and wake notices.");
        return;
    }
    sessionPath_ = session.value().path();
    // Matching on the session's own object path keeps out the Lock and Unlock signals of other
    // sessions.
    connection_.connect(QString(), sessionPath_, QString::fromLatin1(sessionInterface), QStringLiteral("Lock"), this,
                        SLOT(sessionLocked(QDBusMessage)));
    connection_.connect(QString(), sessionPath_, QString::fromLatin1(sessionInterface), QStringLiteral("Unlock"), this,
                        SLOT(sessionUnlocked(QDBusMessage)));
    connection_.connect(QString(), sessionPath_, propertiesInterface, QStringLiteral("PropertiesChanged"), this,
                        SLOT(sessionPropertiesChanged(QDBusMessage)));
}

LogindSessionNotices::~LogindSessionNotices() {
    std::lock_guard lock(*sleepMutex_);
    sleepObservers_.clear();
}

QString LogindSessionNotices::loginManagerOwner() const {
    QDBusConnectionInterface* bus = connection_.interface();
    if (!bus) return {};
    const QDBusReply<QString> owner = bus->serviceOwner(QString::fromLatin1(serviceName));
    return owner.isValid() ? owner.value() : QString();
}

bool LogindSessionNotices::isFromLoginManager(const QDBusMessage& message) const {
    // Asked each time: logind may have restarted under a new unique name.
    const QString owner = loginManagerOwner();
    // A received signal carries its sender's unique name, which is why it is compared with the
    // owner's unique name and not with `serviceName`. The empty check keeps a message without a
    // sender from matching when nobody owns the name.
    return !owner.isEmpty() && message.service() == owner;
}

ObservationToken LogindSessionNotices::addObserver(SessionNotice notice, std::function<void()> handler) {
    // Tokens count up and are not reused, so removing an old token cannot hit a later observer.
    const ObservationToken token = nextToken_++;
    observers_.emplace(token, std::make_pair(notice, std::move(handler)));
    return token;
}

void LogindSessionNotices::removeObserver(ObservationToken token) { observers_.erase(token); }

std::unique_ptr<SystemSleepNotices::Observation> LogindSessionNotices::observeWillSleep(std::function<void()> handler) {
    std::uint64_t id = 0;
    {
        std::lock_guard lock(*sleepMutex_);
        id = nextSleepObserver_++;
        sleepObservers_.emplace(id, std::move(handler));
    }
    return std::make_unique<SleepObservation>(lifetime_, id);
}

void LogindSessionNotices::removeSleepObserver(std::uint64_t id) {
    std::lock_guard lock(*sleepMutex_);
    sleepObservers_.erase(id);
}

void LogindSessionNotices::deliver(SessionNotice notice) {
    // The posted work may run after this object is gone; the weak pointer lets it notice that and
    // return.
    std::weak_ptr<LogindSessionNotices*> weak = lifetime_;
    executor_->post([weak, notice] {
        const auto self = weak.lock();
        if (!self) return;
        // Handlers may add or remove observers.
        std::vector<std::function<void()>> handlers;
        // Observers are chosen when the work runs, not when the signal arrived. As the handlers
        // are copied first, one that an earlier handler removes in this round still runs.
        for (const auto& [token, entry] : (*self)->observers_)
            if (entry.first == notice) handlers.push_back(entry.second);
        for (const auto& handler : handlers)
            if (handler) handler();
    });
}

// A false argument means the system has woken, which goes through the executor. A true one calls
// the sleep handlers before this slot returns, so they are not left waiting in a queue while the
// system goes to sleep.
void LogindSessionNotices::prepareForSleep(const QDBusMessage& message) {
    if (!isFromLoginManager(message) || message.arguments().size() != 1) return;
    const QVariant start = message.arguments().constFirst();
    if (start.metaType().id() != QMetaType::Bool) return;
    if (!start.toBool()) {
        deliver(SessionNotice::didWake);
        return;
    }
    std::vector<std::function<void()>> handlers;
    {
        // The lock covers only the copying. A handler that drops its observation enters
        // `removeSleepObserver`, which takes the same non-recursive mutex and would deadlock if it
        // were still held.
        std::lock_guard lock(*sleepMutex_);
        for (const auto& [id, handler] : sleepObservers_) handlers.push_back(handler);
    }
    for (const auto& handler : handlers)
        if (handler) handler();
}

void LogindSessionNotices::sessionLocked(const QDBusMessage& message) {
    if (isFromLoginManager(message)) deliver(SessionNotice::screenLocked);
}

void LogindSessionNotices::sessionUnlocked(const QDBusMessage& message) {
    if (isFromLoginManager(message)) deliver(SessionNotice::screenUnlocked);
}

void LogindSessionNotices::sessionPropertiesChanged(const QDBusMessage& message) {
    if (!isFromLoginManager(message) || message.arguments().size() < 2) return;
    // PropertiesChanged names the interface it concerns in its first argument, and one object can
    // report several; only the session interface matters here.
    if (message.arguments().at(0).toString() != QString::fromLatin1(sessionInterface)) return;
    const QVariant changedArgument = message.arguments().at(1);
    // Qt hands over the dictionary of changed properties still marshalled, so it is type-checked
    // and then unpacked into a map.
    if (changedArgument.metaType() != QMetaType::fromType<QDBusArgument>()) return;
    QVariantMap changed;
    changedArgument.value<QDBusArgument>() >> changed;
    const auto active = changed.constFind(QStringLiteral("Active"));
    if (active == changed.constEnd() || active->metaType().id() != QMetaType::Bool) return;
    const bool isActive = active->toBool();
    // Repeated values are dropped: true, true, false gives two notices. The first value seen is
    // always delivered, because the unset optional equals neither true nor false.
    if (sessionActive_ == isActive) return;
    sessionActive_ = isActive;
    deliver(isActive ? SessionNotice::sessionDidBecomeActive : SessionNotice::sessionDidResignActive);
}

}  // namespace vindrel
