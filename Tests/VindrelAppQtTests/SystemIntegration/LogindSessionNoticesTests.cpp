#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QProcess>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusObjectPath>
#include <QtDBus/QDBusVirtualObject>
#include <atomic>
#include <functional>
#include <memory>
#include <unistd.h>

#include "VindrelApp/Support/QtMainExecutor.hpp"
#include "VindrelApp/SystemIntegration/Session/LogindSessionNotices.hpp"
#include "VindrelCore/Support/Logger.hpp"

using namespace vindrel;

namespace {

const QString sessionPath = QStringLiteral("/org/freedesktop/login1/session/_37");

// Runs Qt's event loop until the condition holds or the deadline passes.
bool waitFor(const std::function<bool()>& condition, int milliseconds = 5000) {
    // The timer also serves to wake the loop: processEvents below blocks until some event comes,
    // and without the timer it could wait forever when nothing arrives. The condition is tested
    // once more after the timer fires, before the wait is given up.
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.start(milliseconds);
    while (!condition()) {
        if (!deadline.isActive()) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// logind's manager object as far as the notices ask it: the session of a process. Answers on the bus's own
// thread, so that a blocking call from the main thread is answered.
class LoginManagerStandIn final : public QDBusVirtualObject {
public:
    std::atomic<quint32> askedPid = 0;

    QString introspect(const QString&) const override { return {}; }
    // Returning false leaves the call unhandled, and QtDBus then answers the caller with an error.
    // Only GetSessionByPID with exactly one argument gets a session.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != QString::fromLatin1(LogindSessionNotices::managerInterface) ||
            message.member() != QStringLiteral("GetSessionByPID") || message.arguments().size() != 1)
            return false;
        askedPid = message.arguments().constFirst().toUInt();
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(sessionPath))));
        return true;
    }
};

// A private session-style bus (Debian's dbus-daemon) for one test, stopped with it.
struct LogindSessionNoticesTests : ::testing::Test {
    QProcess daemon;
    QString address;
    std::vector<QString> connectionNames;
    std::shared_ptr<QtMainExecutor> executor = std::make_shared<QtMainExecutor>();
    std::vector<std::string> seen;

    void SetUp() override {
        // Without forking, the daemon stays the very process that QProcess started, so TearDown
        // can stop it. Its address is printed to standard output, where SetUp reads it.
        daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                     QStringLiteral("--nopidfile"), QStringLiteral("--print-address")});
        ASSERT_TRUE(daemon.waitForStarted(5000)) << "dbus-daemon: " << daemon.errorString().toStdString();
        // Waits for a complete line, as output may come in pieces. A timeout or an early exit ends
        // the loop too, and the check for an empty address below then reports it.
        while (!daemon.canReadLine() && daemon.waitForReadyRead(5000)) {
        }
        address = QString::fromUtf8(daemon.readLine()).trimmed();
        ASSERT_FALSE(address.isEmpty()) << "dbus-daemon printed no address";
    }
    void TearDown() override {
        // Qt keeps a named connection until it is disconnected by name, so this frees the names
        // for the next test, before the bus itself goes away.
        for (const auto& name : connectionNames) QDBusConnection::disconnectFromBus(name);
        daemon.terminate();
        if (!daemon.waitForFinished(5000)) daemon.kill();
    }

    // Use a new name for each party. Every new name gives a connection with its own unique address
    // on the bus, which is what makes two senders distinguishable, whereas a name already in use
    // would give back the existing connection.
    QDBusConnection connect(const QString& name) {
        connectionNames.push_back(name);
        QDBusConnection connection = QDBusConnection::connectToBus(address, name);
        EXPECT_TRUE(connection.isConnected()) << connection.lastError().message().toStdString();
        return connection;
    }

    // Will-sleep is not in this list: it is observed through observeWillSleep, whose returned
    // handle the test keeps.
    void record(LogindSessionNotices& notices) {
        const std::pair<SessionNotice, const char*> names[] = {
            {SessionNotice::sessionDidResignActive, "resign active"}, {SessionNotice::sessionDidBecomeActive, "become active"},
            {SessionNotice::didWake, "wake"}, {SessionNotice::screenLocked, "lock"}, {SessionNotice::screenUnlocked, "unlock"}};
        for (const auto& [notice, name] : names) notices.addObserver(notice, [this, name = std::string(name)] { seen.push_back(name); });
    }

    // The same signal announces both ends of a sleep: true comes before it and gives "will sleep",
    // false comes after it and gives "wake".
    static QDBusMessage sleepSignal(bool starting) {
        QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(LogindSessionNotices::managerPath),
                                                         QString::fromLatin1(LogindSessionNotices::managerInterface),
                                                         QStringLiteral("PrepareForSleep"));
        return signal << starting;
    }
    static QDBusMessage sessionSignal(const char* member) {
        return QDBusMessage::createSignal(sessionPath, QString::fromLatin1(LogindSessionNotices::sessionInterface),
                                          QString::fromLatin1(member));
    }
    // The arguments are the interface whose properties changed, the new values by name, and the
    // names of properties changed without a value, of which there are none here.
    static QDBusMessage activeSignal(bool active) {
        QDBusMessage signal = QDBusMessage::createSignal(sessionPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                         QStringLiteral("PropertiesChanged"));
        return signal << QString::fromLatin1(LogindSessionNotices::sessionInterface)
                      << QVariantMap{{QStringLiteral("Active"), active}} << QStringList{};
    }
};

// The stand-in for logind owns its name on the bus and answers from a thread of its own.
struct LoginManager {
    LoginManagerStandIn object;
    QThread thread;
    explicit LoginManager(QDBusConnection& bus) {
        object.moveToThread(&thread);
        thread.start();
        // The object is registered before the service name is claimed, so whoever finds the name
        // on the bus also finds the object behind it.
        bus.registerVirtualObject(QString::fromLatin1(LogindSessionNotices::managerPath), &object);
        bus.registerService(QString::fromLatin1(LogindSessionNotices::serviceName));
    }
    ~LoginManager() {
        // A QThread must not be destroyed while it runs, so its loop is ended and waited for
        // before the members go.
        thread.quit();
        thread.wait();
    }
};

}  // namespace

TEST_F(LogindSessionNoticesTests, LogindsSleepWakeLockUnlockAndActivityArriveInOrder) {
    QDBusConnection logind = connect(QStringLiteral("logind"));
    LoginManager manager(logind);
    LogindSessionNotices notices(executor, connect(QStringLiteral("notices")));
    ASSERT_TRUE(notices.isConnected());
    EXPECT_EQ(notices.sessionPath(), sessionPath);
    EXPECT_EQ(manager.object.askedPid.load(), static_cast<quint32>(::getpid()));
    EXPECT_EQ(notices.loginManagerOwner(), logind.baseService());
    record(notices);
    auto sleeping = notices.observeWillSleep([this] { seen.push_back("will sleep"); });

    // Seven signals give six notices, since the second false for Active changes nothing.
    for (const QDBusMessage& signal : {sleepSignal(true), sleepSignal(false), sessionSignal("Lock"), sessionSignal("Unlock"),
                                       activeSignal(false), activeSignal(false), activeSignal(true)})
        logind.send(signal);
    const std::vector<std::string> expected = {"will sleep", "wake", "lock", "unlock", "resign active", "become active"};
    EXPECT_TRUE(waitFor([&] { return seen.size() >= expected.size(); }));
    EXPECT_EQ(seen, expected) << "an unchanged Active property is no notice";

    // A sleep observation that has ended hears nothing more.
    sleeping.reset();
    logind.send(sleepSignal(true));
    // Lock follows the sleep signal from the same sender, so once "lock" has arrived the sleep
    // signal has been delivered as well and its silence is proven, without waiting for a timeout.
    logind.send(sessionSignal("Lock"));
    EXPECT_TRUE(waitFor([&] { return seen.size() > expected.size(); }));
    EXPECT_EQ(seen.back(), "lock");
    EXPECT_EQ(seen.size(), expected.size() + 1);
}

TEST_F(LogindSessionNoticesTests, TheSameSignalsFromAnotherSenderAreIgnored) {
    QDBusConnection logind = connect(QStringLiteral("logind"));
    LoginManager manager(logind);
    LogindSessionNotices notices(executor, connect(QStringLiteral("notices")));
    ASSERT_TRUE(notices.isConnected());
    record(notices);
    auto sleeping = notices.observeWillSleep([this] { seen.push_back("will sleep"); });

    // This connection never claims logind's service name; its signals match logind's in path,
    // interface and member and differ only in the sender.
    QDBusConnection impostor = connect(QStringLiteral("impostor"));
    for (const QDBusMessage& signal : {sleepSignal(true), sleepSignal(false), sessionSignal("Lock"), sessionSignal("Unlock"),
                                       activeSignal(false), activeSignal(true)})
        impostor.send(signal);
    // The bus handles one sender's messages in order: once this call is answered, the forged signals are on their way
    // to the notices ahead of logind's own.
    ASSERT_FALSE(impostor.interface()->serviceOwner(QString::fromLatin1(LogindSessionNotices::serviceName)).value().isEmpty());
    // This genuine signal marks the end: an accepted forgery would stand before it in seen,
    // beginning with "will sleep".
    logind.send(sessionSignal("Unlock"));
    EXPECT_TRUE(waitFor([&] { return !seen.empty(); }));
    EXPECT_EQ(seen, std::vector<std::string>{"unlock"});
}

TEST_F(LogindSessionNoticesTests, WithoutLogindOnTheBusOneLineAndNoNotices) {
    // The capture must exist before the notices are constructed, because the line is expected
    // without any turn of the event loop.
    ScopedLogCapture log;
    LogindSessionNotices notices(executor, connect(QStringLiteral("notices")));
    EXPECT_FALSE(notices.isConnected());
    EXPECT_TRUE(notices.sessionPath().isEmpty());
    EXPECT_EQ(log.sink().messages(), std::vector<std::string>{
        "logind is not running: there are no sleep, wake, session or screen-lock notices."});
}
