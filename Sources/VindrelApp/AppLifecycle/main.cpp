#include <QtCore/QSocketNotifier>
#include <QtWidgets/QApplication>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "VindrelApp/AppLifecycle/AppAppearance.hpp"
#include "VindrelApp/AppLifecycle/CommandLineChecks.hpp"
#include "VindrelApp/AppLifecycle/ProcessSignals.hpp"
#include "VindrelApp/AppLifecycle/SingleInstance.hpp"
#include "VindrelCore/Domain/Models/AppLaunchOptions.hpp"
#include "VindrelCore/Persistence/ApplicationPaths.hpp"
#include "VindrelCore/Support/Logger.hpp"
#include "VindrelPlatform/X11/X11Connection.hpp"

int main(int argc, char** argv) {
    vindrel::ignoreFileSizeLimitSignal();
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
        if (instance->handOver(launchOptions.surface)) return 0;
        std::fprintf(stderr, "%s\n", instance->notAnsweringMessage().c_str());
        return 1;
    }

    // Qt ends the process with an abort when the xcb platform finds no display: say so plainly instead.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if ((platform.isEmpty() || platform.startsWith("xcb")) && !vindrel::x11::X11Connection().isConnected()) {
        const char* display = std::getenv("DISPLAY");
        std::fprintf(stderr, "vindrel: cannot open the X display %s\n",
                     display && *display ? display : "(DISPLAY is not set)");
        return 1;
    }

    QApplication application(argc, argv);
    // A menu-bar application keeps running with every window closed.
    QApplication::setQuitOnLastWindowClosed(false);
    vindrel::AppAppearance::applyFromEnvironment(application);

    const vindrel::Logger logger("Launch");
    const auto open = [&](vindrel::AppLaunchSurface surface) {
        logger.info("Asked to show " + std::string(vindrel::appLaunchSurfaceName(surface)));
    };
    std::unique_ptr<QSocketNotifier> handOvers;
    if (instance->serverSocket() >= 0) {
        handOvers = std::make_unique<QSocketNotifier>(instance->serverSocket(), QSocketNotifier::Read);
        QObject::connect(handOvers.get(), &QSocketNotifier::activated, [&] {
            if (auto surface = instance->answerPendingConnection()) open(*surface);
        });
    }
    std::fputs("vindrel: running; its windows are not wired into this build yet.\n", stderr);
    open(launchOptions.surface);
    return application.exec();
}
