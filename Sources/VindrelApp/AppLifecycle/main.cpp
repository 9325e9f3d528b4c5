#include <QtCore/QSocketNotifier>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QApplication>
#include <fontconfig/fontconfig.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "VindrelApp/AppLifecycle/AppAppearance.hpp"
#include "VindrelApp/AppLifecycle/AppDelegate.hpp"
#include "VindrelApp/AppLifecycle/CommandLineChecks.hpp"
#include "VindrelApp/AppLifecycle/DisplayLossGuard.hpp"
#include "VindrelApp/AppLifecycle/LinuxAppComposition.hpp"
#include "VindrelApp/AppLifecycle/ProcessSignals.hpp"
#include "VindrelApp/AppLifecycle/SingleInstance.hpp"
#include "VindrelApp/Diagnostics/DiagnosticCaptureController.hpp"
#include "VindrelApp/SystemIntegration/Hotkeys/GlobalHotkeyInputDelivery.hpp"
#include "VindrelApp/SystemIntegration/Hotkeys/GlobalKeyboardEventRouter.hpp"
#include "VindrelApp/Support/QtMainExecutor.hpp"
#include "VindrelCore/Domain/Models/AppLaunchOptions.hpp"
#include "VindrelCore/Persistence/ApplicationPaths.hpp"
#include "VindrelCore/Persistence/SettingsStore.hpp"
#include "VindrelCore/Support/Logger.hpp"
#include "VindrelPlatform/X11/X11Connection.hpp"
#include "VindrelPlatform/X11/X11Desktop.hpp"

int main(int argc, char** argv) {
    vindrel::ignoreWriteFailureSignals();
    const std::vector<std::string> arguments(argv, argv + argc);
    // The checks build nothing else: no settings are read and Qt is never started.
    if (auto check = vindrel::runCommandLineChecks(arguments)) {
        std::fputs(check->output.c_str(), stdout);
        return check->exitCode;
    }

    const auto paths = vindrel::ApplicationPaths::standard();
    const auto launchOptions = vindrel::AppLaunchOptions::fromArguments(arguments);
    auto instance = vindrel::SingleInstance::claim(paths.baseDirectory);
    if (instance->role() == vindrel::SingleInstance::Role::alreadyRunning) {
        const auto handOver = instance->handOver(launchOptions.surface);
        if (handOver == vindrel::SingleInstance::HandOver::handedOver) return 0;
        if (handOver == vindrel::SingleInstance::HandOver::notAnswered) {
            std::fprintf(stderr, "%s\n", instance->notAnsweringMessage().c_str());
            return 1;
        }
        // The running one ended meanwhile: this start takes its place.
    }

    // Qt ends the process with an abort when the xcb platform finds no display: say so plainly instead.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if ((platform.isEmpty() || platform.startsWith("xcb")) && !vindrel::x11::X11Connection().isConnected()) {
        const char* display = std::getenv("DISPLAY");
        std::fprintf(stderr, "vindrel: cannot open the X display %s\n",
                     display && *display ? display : "(DISPLAY is not set)");
        return 1;
    }

    // Signals that arrive before the loop runs wait in the pipe.
    vindrel::TerminationSignals terminationSignals({SIGTERM, SIGINT, SIGHUP});

    // A window's repaint waits for Qt's update timer, 5 ms unless set: a letter typed into a panel is drawn on the
    // next turn of the loop instead. A value the user set is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_UPDATE_IDLE_TIME")) qputenv("QT_QPA_UPDATE_IDLE_TIME", "0");
    // Qt draws through a shared-memory image that it rebuilds, waiting on the X server, when a window shrinks to
    // under half its size: a hold of a thousand windows turning into a search lost about 10 ms of the typed
    // letter's frame there. Images sent over the connection cost less at a panel's size. Qt reads the setting only
    // while it connects, so it is taken back before anything this program opens could inherit it.
    const bool sharedMemoryChosen = qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM");
    if (!sharedMemoryChosen) qputenv("QT_XCB_NO_MITSHM", "1");
    // The font configuration every panel's text needs is loaded on another thread while Qt starts; Qt then finds it
    // loaded instead of reading it on this thread. Fontconfig reads the environment there, so this thread changes
    // none of it until that thread is done: a variable set meanwhile can move the table it is reading.
    std::thread loadingFonts([] { FcInit(); });
    // The application and the composition are let go of explicitly at the end, while the watchdog below still runs:
    // Qt closes its connection with a round trip, and the X11 threads are joined.
    auto application = std::make_unique<QApplication>(argc, argv);
    // A tray application keeps running with every window closed.
    QApplication::setQuitOnLastWindowClosed(false);
    vindrel::AppAppearance::applyFromEnvironment(*application);

    loadingFonts.join();
    if (!sharedMemoryChosen) qunsetenv("QT_XCB_NO_MITSHM");
    auto executor = std::make_shared<vindrel::QtMainExecutor>();
    auto composition = std::make_unique<vindrel::LinuxAppComposition>(vindrel::makeLinuxAppNeighbours(executor));
    // X has no activation policy; the state is kept for the window coordinator's bookkeeping.
    composition->interfaces.ownApplication->setActivationPolicy(launchOptions.prefersRegularActivationPolicy()
                                                                    ? vindrel::ApplicationActivationPolicy::regular
                                                                    : vindrel::ApplicationActivationPolicy::accessory);
    auto delegate = std::make_unique<vindrel::AppDelegate>(composition->interfaces, vindrel::SettingsStore{paths},
                                                           launchOptions, composition->neighbours);

    const vindrel::Logger logger("AppLifecycle");
    const char* displayVariable = std::getenv("DISPLAY");
    vindrel::DisplayLossGuard displayLoss(
        [&] {
            if (delegate) delegate->terminateNow();
            if (composition && composition->desktop) composition->desktop->stopEventThread();
        },
        displayVariable ? displayVariable : "");
    // A frozen X server holds the main thread in a round trip without a deadline: a signal still ends the program.
    vindrel::TerminationWatchdog watchdog(
        terminationSignals, std::chrono::seconds(2),
        [&](int signalNumber) {
            displayLoss.noteTerminationSignal(signalNumber);
            const std::string late =
                "The X display did not let the program end within 2 s of signal " + std::to_string(signalNumber);
            if (displayLoss.hasStoppedInOrder()) {
                // Only letting go is left, and nothing of it is worth waiting on the display for.
                logger.error(late + ": ending at once");
                displayLoss.endStopped();
            }
            const int cut = vindrel::DisplayLossGuard::cutDisplayConnections();
            logger.error(late + ": cut its " + std::to_string(cut) + " connections");
        },
        [&](int signalNumber) {
            std::fprintf(stderr, "vindrel: ended on signal %d without stopping in order\n", signalNumber);
            std::fflush(stderr);
            std::_Exit(1);
        });
    std::unique_ptr<QSocketNotifier> handOvers;
    // Lets go of a connection that sent nothing once its deadline passed, even when nothing else arrives.
    auto handOverDeadline = std::make_unique<QTimer>();
    handOverDeadline->setSingleShot(true);
    // A later start that asked for the search returns once the panel holds the keyboard (or after a bound), so a
    // script or a desktop shortcut that types right after it loses no letter to the window behind.
    instance->deferAnswers();
    constexpr auto searchAnswerLimit = std::chrono::milliseconds(1500);
    std::chrono::steady_clock::time_point answerBy;
    auto answerTimer = std::make_unique<QTimer>();
    answerTimer->setInterval(5);
    QObject::connect(answerTimer.get(), &QTimer::timeout, [&] {
        if (instance->hasUnansweredHandOvers() && delegate && !delegate->searchHoldsKeyboard() &&
            std::chrono::steady_clock::now() < answerBy)
            return;
        instance->answerHandOvers();
        answerTimer->stop();
    });
    auto serveHandOvers = [&] {
        bool searchAsked = false;
        for (const auto surface : instance->serveHandOvers()) {
            logger.info("Another start asked to show " + std::string(vindrel::appLaunchSurfaceName(surface)));
            // No key of ours started it: the panel it shows asks for the focus with a time from now.
            if (composition->desktop) composition->desktop->noteUserRequest();
            delegate->openLaunchSurface(surface);
            searchAsked = searchAsked || surface == vindrel::AppLaunchSurface::search;
        }
        if (searchAsked) {
            answerBy = std::chrono::steady_clock::now() + searchAnswerLimit;
            answerTimer->start();
        } else if (!answerTimer->isActive()) {
            instance->answerHandOvers();
        }
        const auto next = instance->nextDeadline();
        if (!next) return handOverDeadline->stop();
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - std::chrono::steady_clock::now());
        handOverDeadline->start(static_cast<int>(std::max<std::int64_t>(wait.count(), 0)));
    };
    if (instance->descriptor() >= 0) {
        handOvers = std::make_unique<QSocketNotifier>(instance->descriptor(), QSocketNotifier::Read);
        QObject::connect(handOvers.get(), &QSocketNotifier::activated, serveHandOvers);
        QObject::connect(handOverDeadline.get(), &QTimer::timeout, serveHandOvers);
    }
    std::unique_ptr<QSocketNotifier> signalNotifier;
    if (terminationSignals.descriptor() >= 0) {
        signalNotifier = std::make_unique<QSocketNotifier>(terminationSignals.descriptor(), QSocketNotifier::Read);
        QObject::connect(signalNotifier.get(), &QSocketNotifier::activated, [&] {
            const int number = terminationSignals.takeSignal();
            if (number == 0) return;
            logger.notice("Terminating on signal " + std::to_string(number));
            delegate->terminateNow();
        });
    }
    QObject::connect(application.get(), &QGuiApplication::applicationStateChanged, [&](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) delegate->applicationDidBecomeActive();
    });
    // The session may end the loop itself: the services still stop in order.
    QObject::connect(application.get(), &QCoreApplication::aboutToQuit, [&] { delegate->applicationWillTerminate(); });

    // Launch runs in the loop's first turn, as every deferred step after it expects.
    QTimer::singleShot(0, [&] { delegate->applicationDidFinishLaunching(); });
    displayLoss.arm();
    const int status = QApplication::exec();
    if (displayLoss.connectionsWereCut()) displayLoss.endNow();
    // The windows go before the application object they belong to.
    delegate.reset();
    displayLoss.disarm();
    // The rest waits on the X server as well, and goes here while the watchdog runs: a frozen server cannot hold the
    // end, and a signal it holds up ends the program at once.
    displayLoss.noteStoppedInOrder();
    if (displayLoss.connectionsWereCut()) displayLoss.endNow();
    signalNotifier.reset();
    handOvers.reset();
    handOverDeadline.reset();
    answerTimer.reset();
    // The router and the capture are shared as well; the capture holds the session notices, Qt objects that must
    // go before the application object too.
    vindrel::GlobalKeyboardEventRouter::installShared(nullptr);
    vindrel::GlobalHotkeyInputDelivery::installShared(nullptr);
    vindrel::DiagnosticCaptureController::installShared(nullptr);
    composition.reset();
    executor.reset();
    application.reset();
    return status;
}
