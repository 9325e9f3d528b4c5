#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "VindrelApp/SystemIntegration/SystemSleepNotices.hpp"
#include "VindrelCore/Support/MainExecutor.hpp"
#include "VindrelPlatform/System/SessionNotices.hpp"

namespace vindrel {

// Session, sleep and lock notices from logind over the system bus: PrepareForSleep(true) is "will sleep",
// PrepareForSleep(false) is "did wake", this session's Active property and its Lock and Unlock signals are the
// session and screen-lock notices. Only signals sent by the current owner of org.freedesktop.login1 count:
// anyone on the bus can send a signal with logind's interface and path. Without a bus or without logind there
// are simply no notices (one log line says why). Lives on the main thread.
class LogindSessionNotices final : public QObject, public SessionNotices, public SystemSleepNotices {
    Q_OBJECT

public:
    static constexpr const char* serviceName = "org.freedesktop.login1";
    static constexpr const char* managerPath = "/org/freedesktop/login1";
    static constexpr const char* managerInterface = "org.freedesktop.login1.Manager";
    static constexpr const char* sessionInterface = "org.freedesktop.login1.Session";

    // The system bus unless a test gives its own; the session is the one of this process.
    explicit LogindSessionNotices(std::shared_ptr<MainExecutor> executor,
                                  std::optional<QDBusConnection> connection = std::nullopt);
    ~LogindSessionNotices() override;

    ObservationToken addObserver(SessionNotice notice, std::function<void()> handler) override;
    void removeObserver(ObservationToken token) override;
    std::unique_ptr<Observation> observeWillSleep(std::function<void()> handler) override;

    bool isConnected() const { return connected_; }
    // This process's session object, empty when logind named none.
    const QString& sessionPath() const { return sessionPath_; }
    // The unique bus name that owns logind's name now, empty when none does.
    QString loginManagerOwner() const;

private Q_SLOTS:
    void prepareForSleep(const QDBusMessage& message);
    void sessionLocked(const QDBusMessage& message);
    void sessionUnlocked(const QDBusMessage& message);
    void sessionPropertiesChanged(const QDBusMessage& message);

private:
    class SleepObservation;

    bool isFromLoginManager(const QDBusMessage& message) const;
    void deliver(SessionNotice notice);
    void removeSleepObserver(std::uint64_t id);

    std::shared_ptr<MainExecutor> executor_;
    QDBusConnection connection_;
    bool connected_ = false;
    QString sessionPath_;
    std::optional<bool> sessionActive_;
    std::map<ObservationToken, std::pair<SessionNotice, std::function<void()>>> observers_;
    ObservationToken nextToken_ = 1;
    // Sleep handlers may be added from any thread.
    std::shared_ptr<std::mutex> sleepMutex_ = std::make_shared<std::mutex>();
    std::map<std::uint64_t, std::function<void()>> sleepObservers_;
    std::uint64_t nextSleepObserver_ = 1;
    std::shared_ptr<LogindSessionNotices*> lifetime_;
};

}  // namespace vindrel
