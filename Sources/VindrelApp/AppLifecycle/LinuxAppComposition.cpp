/*
 * Assembles the X11 system interfaces, the keyboard path and the shared services, then hands the
 * application delegate a set of factories and callbacks built over them. Objects needed at once
 * are made in order inside one function, while windows, coordinators and the window registry
 * service are made later, when the delegate calls the stored closures. Those closures capture
 * shared pointers and value copies, so they stay usable after the function returns. Two shared
 * slots carry objects that do not exist yet: one is filled with the registry service, the other
 * with the hotkey coordinator, and readers must accept finding them empty.
 */
#include "VindrelApp/AppLifecycle/LinuxAppComposition.hpp"

#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QSystemTrayIcon>
#include <QtWidgets/QWidget>
#include <unistd.h>

#include "VindrelApp/AppLifecycle/AccessibilityTrustWorker.hpp"
#include "VindrelApp/AppLifecycle/AppDelegate.hpp"
#include "VindrelApp/AppLifecycle/InputEventTimeRecorder.hpp"
#include "VindrelApp/AppLifecycle/StatusItemController.hpp"
#include "VindrelApp/Diagnostics/DiagnosticCaptureController.hpp"
#include "VindrelApp/Panels/Sidebar/SidebarPanel.hpp"
#include "VindrelApp/Diagnostics/RuntimeDiagnosticsProvider.hpp"
#include "VindrelApp/Panels/Shared/WindowListTransientFeedback.hpp"
#include "VindrelApp/Panels/WindowSwitcher/RecentHoldPreparation.hpp"
#include "VindrelApp/Panels/WindowSwitcher/RecentHoldPreparationInputMonitor.hpp"
#include "VindrelApp/Panels/WindowSwitcher/RecentHoldSwitchCoordinator.hpp"
#include "VindrelApp/Settings/AppSettingsRepository.hpp"
#include "VindrelApp/Settings/DesktopApplicationBundleLookup.hpp"
#include "VindrelApp/Settings/SettingsRecoveryController.hpp"
#include "VindrelApp/Support/AlertPresenter.hpp"
#include "VindrelApp/Support/Clipboard.hpp"
#include "VindrelApp/Support/FileRevealer.hpp"
#include "VindrelApp/Support/InstalledApplicationsWatch.hpp"
#include "VindrelApp/SystemIntegration/Accessibility/AccessibilitySettingsOpener.hpp"
#include "VindrelApp/SystemIntegration/Hotkeys/GlobalHotkeyCoordinator.hpp"
#include "VindrelApp/SystemIntegration/Hotkeys/GlobalHotkeyInputDelivery.hpp"
#include "VindrelApp/SystemIntegration/Hotkeys/GlobalKeyboardCaptureControl.hpp"
#include "VindrelApp/SystemIntegration/Hotkeys/GlobalKeyboardEventRouter.hpp"
#include "VindrelApp/SystemIntegration/LoginItems/LoginItemController.hpp"
#include "VindrelApp/SystemIntegration/LoginItems/LoginItemsSettingsOpener.hpp"
#include "VindrelApp/SystemIntegration/Session/LogindSessionNotices.hpp"
#include "VindrelApp/SystemIntegration/Sidebar/SidebarEdgeRevealCoordinator.hpp"
#include "VindrelApp/SystemIntegration/Windowing/CurrentDisplayContext.hpp"
#include "VindrelApp/Updates/SoftwareUpdateChannelPreference.hpp"
#include "VindrelApp/Updates/SoftwareUpdateController.hpp"
#include "VindrelApp/WindowManagement/SwitchableOwnWindows.hpp"
#include "VindrelCore/Domain/Models/VindrelVersion.hpp"
#include "VindrelCore/Presentation/HostPlatformDescription.hpp"
#include "VindrelPlatform/Accessibility/AccessibilityPermission.hpp"
#include "VindrelPlatform/Windowing/NativeWindowIDProvider.hpp"
#include "VindrelPlatform/Windowing/WindowRegistryService.hpp"
#include "VindrelPlatform/X11/DesktopEntryIconLocator.hpp"
#include "VindrelPlatform/X11/X11ApplicationIconSource.hpp"
#include "VindrelPlatform/X11/X11HostPlatform.hpp"
#include "VindrelPlatform/X11/X11HotKeyRegistrar.hpp"
#include "VindrelPlatform/X11/X11KeyCodeTable.hpp"
#include "VindrelPlatform/X11/X11KeyboardEventTap.hpp"
#include "VindrelPlatform/X11/X11PointerEventSource.hpp"
#include "VindrelPlatform/X11/X11Screens.hpp"
#include "VindrelCore/Support/Logger.hpp"
#include "VindrelPlatform/X11/X11KeyGrabWatch.hpp"
#include "VindrelPlatform/X11/X11SuperKeyProbe.hpp"
#include "VindrelPlatform/X11/X11ServerTimeConverter.hpp"
#include "VindrelPlatform/X11/X11SystemInterfaces.hpp"
#include "VindrelPlatform/Xdg/JsonFileUserDefaults.hpp"
#include "VindrelPlatform/Xdg/XdgUrlOpener.hpp"

// POSIX defines this variable but leaves its declaration to the program. It stays outside the
// namespace so that it names the C library's global and not a new variable of ours.
extern char** environ;

namespace vindrel {

namespace {

// The runtime diagnostics' reading of the registry service.
class RegistryServiceDiagnostics final : public RuntimeDiagnosticsRegistry {
public:
    // Holds the service weakly, so a diagnostics reader that is kept for long does not keep the
    // registry service alive after its owners let go of it.
    explicit RegistryServiceDiagnostics(std::weak_ptr<WindowRegistryService> service) : service_(std::move(service)) {}

    // Like the other readings here, this locks the weak pointer for the length of one call: the
    // service cannot be destroyed halfway through, and a service that is already gone yields a
    // neutral value, here an empty snapshot.
    WindowRegistrySnapshot currentRegistrySnapshot() override {
        auto service = service_.lock();
        return service ? service->currentRegistrySnapshot() : WindowRegistrySnapshot{};
    }
    // A missing service counts as zero entries, so this number alone does not tell a stopped
    // registry from an idle one.
    std::int64_t activityEntryCount() override {
        auto service = service_.lock();
        return service ? static_cast<std::int64_t>(service->activityEntryCount()) : 0;
    }
    // Unlike the activity count, this returns nullopt when the service is gone, which keeps "no
    // service to ask" apart from a real count of zero.
    std::optional<std::int64_t> windowEngineResolvedSymbolCount() override {
        auto service = service_.lock();
        if (!service) return std::nullopt;
        return service->windowEngineResolvedSymbolCount();
    }
    std::optional<std::int64_t> windowEngineSubscribedWindowCount() override {
        auto service = service_.lock();
        if (!service) return std::nullopt;
        return static_cast<std::int64_t>(service->windowEngineSubscribedWindowCount());
    }
    // Two different absences end in the same nullopt: the service no longer exists, or it exists
    // and has no profile version to report. The value is unwrapped before returning so that it
    // converts to the 64-bit result type.
    std::optional<std::int64_t> windowEngineEventProfileMajorVersion() override {
        auto service = service_.lock();
        if (!service) return std::nullopt;
        const auto version = service->windowEngineEventProfileMajorVersion();
        if (!version) return std::nullopt;
        return *version;
    }
    bool windowEngineUsesRuntimeEventProbe() override {
        auto service = service_.lock();
        return service && service->windowEngineUsesRuntimeEventProbe();
    }
    // The service's own optional is passed through, so nullopt means either that no successful
    // inventory has been recorded or that the service is gone.
    std::optional<Date> windowEngineLastSuccessfulInventoryAt() override {
        auto service = service_.lock();
        return service ? service->windowEngineLastSuccessfulInventoryAt() : std::nullopt;
    }
    std::optional<Date> windowEngineLastEventAt() override {
        auto service = service_.lock();
        return service ? service->windowEngineLastEventAt() : std::nullopt;
    }

private:
    std::weak_ptr<WindowRegistryService> service_;
};

// Copies the process environment into a map by walking the null-terminated array. Each call reads
// it afresh, so two callers hold independent copies, and a variable changed later does not show in
// a copy taken earlier.
std::map<std::string, std::string> processEnvironment() {
    std::map<std::string, std::string> environment;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string text(*entry);
        const auto equals = text.find('=');
        // Splits at the first equals sign, so a value may contain more of them: "A=b=c" has its
        // first at index 1 and gives the name "A" with the value "b=c". Text without an equals
        // sign is skipped. When a name occurs twice, emplace keeps the first value.
        if (equals != std::string::npos) environment.emplace(text.substr(0, equals), text.substr(equals + 1));
    }
    return environment;
}

}  // namespace

// Returns null until the delegate has called makeWindowRegistryService. The slot is a shared cell,
// so a composition that was copied or moved before that call still sees the service once it is
// made.
std::shared_ptr<WindowRegistryService> LinuxAppComposition::registryService() const { return *registryServiceSlot; }

// Turns the shared service bundle into the panel's nested dependencies: the list's part goes into
// `view`, the panel window's part into `dependencies.window`, and the rest to the panel itself.
// The bundle is taken by const reference and copied from, so the same one can serve for several
// panels.
std::shared_ptr<SidebarPanelControlling> LinuxAppComposition::makeSidebarPanel(
    std::shared_ptr<AppSettingsRepository> settings, std::shared_ptr<WindowListRegistry> registry,
    std::function<void()> openSettings, std::function<void()> copySupportSummary, std::function<void()> quit,
    const SidebarServices& services) {
    SidebarPanel::Dependencies dependencies;
    // An alias into `dependencies`, so filling it fills the structure that is moved into the panel
    // at the end. It must not be used after that move.
    SidebarViewController::Dependencies& view = dependencies.view;
    view.executor = services.executor;
    view.workspace = services.interfaces.workspace;
    view.ownWindows = services.ownWindows;
    view.ownProcessIdentifier = static_cast<std::int32_t>(::getpid());
    view.mouseDisplayID = services.mouseDisplayID;
    view.openAccessibilitySettings = [] { return AccessibilitySettingsOpener::openPrivacySettings(); };
    view.checkWindowAccess = services.checkWindowAccess;
    // The view's callback holds the application interface weakly, so it does not extend that
    // object's life; once the object is gone, activation quietly does nothing.
    const std::weak_ptr<OwnApplicationInterface> weakOwn = services.interfaces.ownApplication;
    view.activateApplication = [weakOwn] {
        if (auto own = weakOwn.lock()) own->activateIgnoringOtherApps();
    };
    view.alerts = services.alerts;
    view.iconSource = services.interfaces.applicationIcons;
    view.host = services.host;
    dependencies.capture = services.capture;
    dependencies.window.ownApplication = services.interfaces.ownApplication;
    dependencies.window.keyCodeLookup = services.keyCodeLookup;
    dependencies.screens = services.screens;
    dependencies.executor = services.executor;
    return SidebarPanel::make(std::move(settings), std::move(registry), std::move(openSettings),
                              std::move(copySupportSummary), std::move(quit), std::move(dependencies));
}

// The order of the steps matters. The desktop comes first because screens, key table and time
// source depend on it, the keyboard follows, and the factories come last because they capture the
// finished objects. Where no desktop is obtained, the pieces built from it are left null or
// replaced by a fallback, and the closures test for that.
LinuxAppComposition makeLinuxAppNeighbours(std::shared_ptr<MainExecutor> executor) {
    LinuxAppComposition composition;
    MainExecutor& loop = *executor;

    // The desktop.
    SystemInterfaces interfaces = x11::makeX11SystemInterfaces("", loop);
    // The concrete loader is needed because the generic interface does not hand out the X11
    // desktop. If the cast fails, `desktop` is null and the steps below take their branch without
    // one.
    auto loader = std::dynamic_pointer_cast<x11::X11WindowServerLoader>(interfaces.windowServerLoader);
    auto desktop = loader ? loader->desktop() : nullptr;
    auto sessionNotices = std::make_shared<LogindSessionNotices>(executor);
    // Has to happen before the closures below capture `interfaces`: they take copies, so a member
    // replaced afterwards would reach the composition but not the services made by the factories.
    // The same holds for the icon source.
    interfaces.sessionNotices = sessionNotices;
    if (desktop)
        interfaces.applicationIcons = std::make_shared<X11ApplicationIconSource>(
            desktop->connection().raw(), DesktopEntryIconLocator::standard());
    // Keeps the X11 type beside the generic interface because registering and unregistering own
    // windows by number is done through the concrete class. Null when the interface is of another
    // type.
    auto ownApplication = std::dynamic_pointer_cast<x11::X11OwnApplication>(interfaces.ownApplication);
    auto accessibility = interfaces.accessibility;
    // Evaluated anew at each call, so holders of this function see permission that is gained or
    // lost while the program runs. Without an accessibility interface the answer is false.
    const auto isTrusted = [accessibility] { return accessibility && AccessibilityPermission::isTrusted(*accessibility); };
    const auto requestAccessibility = [accessibility](bool prompt) {
        return accessibility && AccessibilityPermission::requestIfNeeded(*accessibility, prompt);
    };
    // The screen-edge poll asks for the pointer only after the raw pointer readers saw it move.
    const auto pointerSource = std::dynamic_pointer_cast<x11::X11PointerEventSource>(interfaces.pointerMonitor);
    // The pointer activity is optional: with a desktop but no X11 pointer source, the screens are
    // still made and get a null activity. Without a desktop the result is null, which later users
    // such as the mouse display lookup check.
    auto screens = desktop ? std::make_shared<x11::X11Screens>(desktop, pointerSource ? pointerSource->activity() : nullptr)
                           : nullptr;
    WindowListTransientFeedback::setScreens(screens);
    const auto ownProcessIdentifier = static_cast<std::int32_t>(::getpid());

    // The keyboard: one tap behind the shared router; activation requests carry the time of the latest key, the
    // tap's or one our own windows took (Enter in the search goes to its panel, never through the tap).
    auto tap = x11::X11KeyboardEventTap::create("", executor->clock());
    // The tap is handed over at creation, and the router is installed as the shared one before any
    // window or coordinator is made, so code that reaches for the shared router and code that is
    // given it here work with the same object.
    auto router = GlobalKeyboardEventRouter::create({tap});
    GlobalKeyboardEventRouter::installShared(router);
    if (desktop) {
        const std::weak_ptr<x11::X11KeyboardEventTap> weakTap = tap;
        // The recorder is parented to the application object, which deletes it, so no pointer to
        // it is kept. Only its shared time cell is, and that may be read after the recorder is
        // gone. The application object must therefore exist before this function runs.
        const auto ownInput = (new InputEventTimeRecorder(QCoreApplication::instance()))->time();
        // The closure holds the tap weakly, so the desktop does not keep the keyboard tap alive;
        // with the tap gone its time counts as 0 and the recorder's time is what remains. Server
        // times are 32-bit milliseconds that wrap after about 49.7 days, so the choice is left to
        // laterServerTime and not to a plain maximum.
        desktop->setUserTimeSource([weakTap, ownInput]() -> std::uint32_t {
            auto keyboard = weakTap.lock();
            return x11::laterServerTime(keyboard ? keyboard->lastKeyServerTime() : 0, ownInput->load());
        });
    }
    // One delivery queue is shared by the hotkey monitors, the recent-hold coordinator and the
    // panels. Giving one of them a queue of its own would lose the order between presses and
    // releases.
    auto delivery = GlobalHotkeyInputDelivery::create(loop);
    // The panels' own view of a hold's release joins the same queue, behind the presses read before it.
    GlobalHotkeyInputDelivery::installShared(delivery);
    auto registrar = std::make_shared<x11::X11HotKeyRegistrar>();
    // With a desktop the table is read from the server's connection; without one the evdev
    // numbering stands in, so the lookup below can be built in both cases.
    const x11::X11KeyCodeTable keyTable = desktop ? x11::X11KeyCodeTable::read(desktop->connection().raw())
                                                  : x11::X11KeyCodeTable::evdev();
    // Captures the table by value: the lookup is copied into the panels and the settings services,
    // and is called long after the local table has gone.
    const XKeyCodeLookup keyCodeLookup = [keyTable](std::uint32_t xKeyCode) { return keyTable.virtualKeyCode(xKeyCode); };

    // The one diagnostics capture: the developer window records into it, the panels and the keyboard append to
    // it, and a capture stops before the computer sleeps.
    DiagnosticCaptureController::Dependencies captureDependencies;
    // Filled before create, which takes the structure by move. The sleep notices are the same
    // object that was put into `interfaces`, so the capture and the other services hear of sleep
    // from one source.
    captureDependencies.executor = executor;
    captureDependencies.sleepNotices = sessionNotices;
    auto capture = DiagnosticCaptureController::create(std::move(captureDependencies));
    DiagnosticCaptureController::installShared(capture);

    // Shared services of the windows.
    auto urlOpener = std::make_shared<XdgUrlOpener>();
    auto alerts = std::make_shared<MessageBoxAlertPresenter>();
    auto files = std::make_shared<DesktopFileRevealer>(urlOpener);
    // This one object is shared by the update controller and the preview-updates switch of the
    // settings, so both work on the same stored preference.
    auto defaults = JsonFileUserDefaults::standard();
    const HostPlatformDescription host = x11::hostPlatformDescription();
    auto ownWindows = std::make_shared<const SwitchableOwnWindows>(interfaces.ownApplication, isTrusted);

    // A reference into the composition that is returned. The closures below must not capture it,
    // since it ends with this function; they capture the shared objects themselves.
    AppNeighbours& neighbours = composition.neighbours;
    neighbours.executor = executor;
    neighbours.screens = screens;
    // Each call makes a new controller that the caller owns. The host description is captured by
    // value, so the closure does not depend on the local one.
    neighbours.makeStatusItemController = [executor, host] {
        StatusItemController::Dependencies dependencies;
        dependencies.executor = executor;
        return std::make_unique<StatusItemController>(std::move(dependencies), host.windowAccess, host.shortcutNaming);
    };
    // The coordinator the delegate makes: the settings window asks it which shortcuts another program holds.
    const auto hotkeyCoordinatorSlot = std::make_shared<std::weak_ptr<GlobalHotkeyCoordinator>>();
    // Builds the coordinator, gives it advice about the desktop and a watch for refused shortcuts,
    // and lastly publishes it in the slot. A reader of the slot thus cannot meet a coordinator
    // without its advice.
    neighbours.makeHotkeyCoordinator = [router, registrar, delivery, isTrusted, executor, desktop, host,
                                        hotkeyCoordinatorSlot] {
        auto coordinator = GlobalHotkeyCoordinator::create(GlobalHotkeyCoordinator::monitorFactory(router, registrar, delivery),
                                                           GlobalKeyboardCaptureControl::live(router, isTrusted),
                                                           AppDelegate::routerRecoveryAttempts, *executor);
        // The advice outlives this call with the coordinator, so it holds the desktop weakly. The
        // window manager's name is asked for at each use, not stored, and a missing desktop or
        // name becomes an empty string.
        const std::weak_ptr<x11::X11Desktop> weakDesktop = desktop;
        coordinator->setDesktopAdvice({[weakDesktop] {
                                           const auto manager = weakDesktop.lock();
                                           return manager ? manager->windowManagerName().value_or("") : std::string();
                                       },
                                       host.shortcutNaming, [] { return x11::isSuperKeyHeldAlone(""); }});
        // While another program holds a shortcut, its letting go of a key is heard from the display.
        const std::weak_ptr<GlobalHotkeyCoordinator> weakCoordinator = coordinator;
        // The extra shared layer is needed because std::function requires a copyable closure,
        // which one holding a unique_ptr directly would not be. All copies of the closure also see
        // the same watch, so a later call can stop what an earlier one started.
        auto watch = std::make_shared<std::unique_ptr<x11::X11KeyGrabWatch>>();
        // Called with true to listen and false to stop. Stopping resets the pointer inside the
        // shared holder, which destroys the watch and leaves the holder ready for another start.
        coordinator->setRefusalWatch([watch, weakCoordinator, executor](bool watching) {
            if (!watching) {
                watch->reset();
                return;
            }
            // Repeated requests to watch keep the running one. After a failed start the holder is
            // still null, so the next request tries again.
            if (*watch) return;
            *watch = x11::X11KeyGrabWatch::start("", [weakCoordinator, executor] {
                // The notice does not touch the coordinator directly but posts to the executor,
                // where the coordinator's work belongs. The weak pointer is locked when the posted
                // task runs, so a notice queued before the coordinator was destroyed has no
                // effect.
                executor->post([weakCoordinator] {
                    if (auto owner = weakCoordinator.lock()) owner->keyGrabsMayHaveChanged("another program's key grabs changed");
                });
            });
            if (!*watch)
                Logger("GlobalHotkeyCoordinator")
                    .notice("The display does not tell when another program lets go of a key (no RECORD extension); a "
                            "freed shortcut is found by the next periodic try");
        });
        *hotkeyCoordinatorSlot = coordinator;
        // The slot keeps a weak reference, so the caller's pointer decides how long the
        // coordinator lives; once it is released, the settings and onboarding fall back to empty
        // shortcut facts.
        return coordinator;
    };
    auto pointerEvents = std::dynamic_pointer_cast<PointerEventSource>(interfaces.pointerMonitor);
    neighbours.makeSidebarEdgeRevealCoordinator = [executor, screens, pointerEvents, capture] {
        SidebarEdgeRevealMonitor::Environment environment;
        // The environment takes a raw pointer here, so the executor must outlive the coordinator.
        // The closure's own shared pointer guards it only for as long as the factory itself is
        // kept.
        environment.executor = executor.get();
        environment.screens = screens;
        environment.pointerEvents = pointerEvents;
        // Given as a function returning the capture, so this closure also shares ownership of it.
        environment.diagnostics = [capture] { return capture; };
        return SidebarEdgeRevealCoordinator::create(std::move(environment));
    };
    // The trust test comes from the caller, not from the `isTrusted` above; only the executor is
    // supplied here.
    neighbours.makeAccessibilityTrustWorker = [executor](std::function<bool()> trusted) {
        return std::make_shared<AccessibilityTrustWorker>(std::move(trusted), executor);
    };
    neighbours.makeSoftwareUpdateController = [defaults] {
        // No updater exists here unless the build names a feed and its signing key.
        return std::make_unique<SoftwareUpdateController>(defaults, SoftwareUpdaterFactory{});
    };
    // Copies the shared pointer to the cell, not its present content, which is still null. The
    // factory below writes through this copy and registryService() reads the same cell.
    const auto slot = composition.registryServiceSlot;
    // Makes the service, stores it in the slot for the rest of the composition, and wraps it in
    // the form the delegate uses. The paths arrive as an argument because the delegate decides
    // them. A second call would replace the service in the slot, while the wrapper from the first
    // keeps its own.
    neighbours.makeWindowRegistryService = [interfaces, executor, ownProcessIdentifier, slot,
                                            isTrusted](const ApplicationPaths& paths) {
        WindowRegistryService::Dependencies dependencies;
        dependencies.interfaces = interfaces;
        dependencies.executor = executor;
        dependencies.paths = paths;
        dependencies.nativeWindowIDProvider = NativeWindowIDProvider(processEnvironment(), false, *interfaces.accessibility);
        dependencies.ownProcessIdentifier = ownProcessIdentifier;
        // Our own process is identified to the registry, and these titles name the own windows
        // that may nevertheless be listed.
        dependencies.allowedOwnWindowTitles = SwitchableOwnWindows::titles();
        dependencies.isTrusted = isTrusted;
        auto service = WindowRegistryService::make(std::move(dependencies));
        *slot = service;
        // The wrapper's `registry` member and the slot own the service. The callbacks and the
        // diagnostics reader hold it weakly, so keeping one of them does not prolong its life, and
        // calling start or stop after it is gone does nothing.
        const std::weak_ptr<WindowRegistryService> weak = service;
        AppRegistryService registry;
        registry.registry = service;
        registry.diagnostics = std::make_shared<RegistryServiceDiagnostics>(weak);
        registry.start = [weak] {
            if (auto target = weak.lock()) target->start();
        };
        registry.stop = [weak] {
            if (auto target = weak.lock()) target->stop();
        };
        registry.accessibilityPermissionDidChange = [weak] {
            if (auto target = weak.lock()) target->accessibilityPermissionDidChange();
        };
        // A vanished service counts as settled, unlike the false or empty answers elsewhere:
        // whoever waits for the windows to settle would otherwise wait for something that can no
        // longer happen.
        registry.windowsSettled = [weak] {
            const auto target = weak.lock();
            return !target || target->isMetadataSettled();
        };
        return registry;
    };
    neighbours.makeRuntimeDiagnosticsProvider = [ownProcessIdentifier, host](
                                                    const AppSettingsRepository& settings,
                                                    std::shared_ptr<RuntimeDiagnosticsRegistry> registry) {
        return std::make_unique<RuntimeDiagnosticsProvider>(settings, std::move(registry), ownProcessIdentifier, host);
    };
    // Taken out as separate pointers so that the next closure captures just these two and not a
    // copy of the whole interface set.
    const auto workspace = interfaces.workspace;
    const auto pointerMonitor = interfaces.pointerMonitor;
    neighbours.makeRecentHoldCoordinator = [executor, router, delivery, tap, workspace, pointerMonitor, ownProcessIdentifier,
                                            capture, desktop](std::shared_ptr<AppSettingsRepository> settings) {
        RecentHoldSwitchCoordinator::Dependencies dependencies;
        dependencies.capture = capture;
        dependencies.settingsRepository = std::move(settings);
        dependencies.router = router;
        // Uses the executor's clock, the same one the keyboard tap was created with, so hold times
        // and key times can be compared. Another clock here would shift one against the other.
        dependencies.sourceUptime = [executor] { return executor->clock().now(); };
        dependencies.preparation = RecentHoldPreparation::make(*executor);
        // Clicks on our own windows arrive with X server times; the keyboard backend knows how they map.
        const std::weak_ptr<x11::X11KeyboardEventTap> weakTap = tap;
        dependencies.preparationInputMonitor = RecentHoldPreparationInputMonitor::live(
            workspace, pointerMonitor, ownProcessIdentifier, [weakTap, executor](std::uint32_t serverTime) {
                // Read once and used both as the reference for the conversion and as the fallback.
                // When the tap is gone the click is treated as happening now.
                const TimeInterval now = executor->clock().now();
                auto keyboard = weakTap.lock();
                return keyboard ? keyboard->timeConverter().seconds(serverTime, now) : now;
            },
            // Made with the delegate, before the launch: only the active window's process is asked, so the launch
            // does not wait for the whole desktop's first read.
            desktop ? RecentHoldPreparationInputMonitor::FrontmostProcessIdentifier(
                          [desktop] { return desktop->activeProcessIdentifierNow(); })
                    : RecentHoldPreparationInputMonitor::FrontmostProcessIdentifier{});
        // The coordinator's own question about the frontmost process goes through the workspace,
        // while the preparation monitor above asks the desktop directly. They are separate
        // functions, and changing one leaves the other as it is.
        dependencies.frontmostProcessIdentifier = RecentHoldPreparationInputMonitor::frontmostProcess(workspace);
        dependencies.delivery = delivery;
        return RecentHoldSwitchCoordinator::make(*executor, std::move(dependencies));
    };

    // Runs when the delegate has its settings and registry, and collects what the sidebar,
    // switcher, settings, onboarding and diagnostics windows need. They are given the same alert
    // presenter, capture and trust test, so a replacement made here must be carried to each of
    // them.
    neighbours.windowCoordinatorDependencies = [executor, interfaces, ownApplication, screens, router, ownWindows,
                                                keyCodeLookup, alerts, files, urlOpener, defaults, host, isTrusted,
                                                requestAccessibility, ownProcessIdentifier, capture,
                                                hotkeyCoordinatorSlot](
                                                   std::shared_ptr<AppSettingsRepository> settings,
                                                   std::shared_ptr<WindowListRegistry> registry) {
        ApplicationWindowCoordinator::Dependencies dependencies;
        dependencies.executor = executor;
        dependencies.ownApplication = interfaces.ownApplication;
        // Without the X11 implementation the two registration functions stay empty, so their user
        // has to test them before calling. With it they hold the object weakly and do nothing once
        // it is gone.
        if (ownApplication) {
            const std::weak_ptr<x11::X11OwnApplication> weakOwn = ownApplication;
            dependencies.registerOwnWindow = [weakOwn](std::uint32_t window) {
                if (auto own = weakOwn.lock()) own->registerWindow(window);
            };
            dependencies.unregisterOwnWindow = [weakOwn](std::uint32_t window) {
                if (auto own = weakOwn.lock()) own->unregisterWindow(window);
            };
        }
        // Works on the display list the caller passes in, so the answer refers to that list and
        // not to a newer one. Without screens there is no pointer position to ask for, and the
        // result is nullopt.
        const auto mouseDisplayID = [screens](const std::vector<DisplayInfo>& displays) -> std::optional<std::uint32_t> {
            if (!screens) return std::nullopt;
            return CurrentDisplayContext::mouseDisplayID(*screens, displays);
        };
        // Passes true for the prompt, so a check started from the sidebar or the switcher may also
        // ask the user, whereas `isTrusted` merely reads the state.
        const auto checkWindowAccess = [requestAccessibility] { return requestAccessibility(true); };
        // Aggregate initialization goes by position, so these values must stay in the order in
        // which SidebarServices declares its fields. A field added in the middle there needs its
        // value at the same place here.
        const LinuxAppComposition::SidebarServices sidebarServices{
            executor, interfaces, ownWindows, screens, mouseDisplayID, alerts, host, keyCodeLookup, capture, checkWindowAccess};
        // The panel is not built now but when this is called, which is when the three actions are
        // known. Settings, registry and services are captured by value and stay alive with the
        // closure.
        dependencies.makeSidebar = [settings, registry, sidebarServices](std::function<void()> openSettings,
                                                                         std::function<void()> copySupportSummary,
                                                                         std::function<void()> quit) {
            return LinuxAppComposition::makeSidebarPanel(settings, registry, std::move(openSettings),
                                                         std::move(copySupportSummary), std::move(quit),
                                                         sidebarServices);
        };

        WindowSwitcherViewController::Dependencies& view = dependencies.switcher.viewController;
        view.executor = executor;
        view.workspace = interfaces.workspace;
        view.ownWindows = ownWindows;
        view.ownProcessIdentifier = ownProcessIdentifier;
        view.mouseDisplayID = mouseDisplayID;
        // The window list is optional. Without it the stacking-order function is left unset, which
        // differs from one that returns an empty list.
        if (const std::shared_ptr<WindowListInterface> windowList = interfaces.windowList) {
            view.frontToBackWindowNumbers = [windowList] { return windowList->frontToBackWindowNumbers(); };
        }
        view.openAccessibilitySettings = [] { return AccessibilitySettingsOpener::openPrivacySettings(); };
        view.checkWindowAccess = checkWindowAccess;
        view.alerts = alerts;
        view.iconSource = interfaces.applicationIcons;
        view.host = host;
        view.keyCodeLookup = keyCodeLookup;
        dependencies.switcher.screens = screens;
        dependencies.switcher.capture = capture;
        dependencies.switcher.ownApplication = interfaces.ownApplication;
        // The switcher asks for the modifiers through a weak router. A router that has gone reads
        // as 0, meaning that no modifier is held, so a hold is not reported as still going on.
        const std::weak_ptr<GlobalKeyboardEventRouter> weakRouter = router;
        dependencies.switcher.sessionModifierFlags = [weakRouter]() -> std::uint64_t {
            auto keyboard = weakRouter.lock();
            return keyboard ? keyboard->sessionModifierFlags() : 0;
        };

        SettingsWindowServices& settingsServices = dependencies.settings;
        settingsServices.alerts = alerts;
        settingsServices.workspace = interfaces.workspace;
        settingsServices.applications = std::make_shared<DesktopApplicationBundleLookup>(interfaces.applicationIcons);
        settingsServices.keyCodeLookup = keyCodeLookup;
        // Looks in the slot at each call, because the coordinator may be made after these
        // dependencies. Before that, and after its release, default facts are returned in place of
        // a failure.
        settingsServices.desktopShortcuts = [hotkeyCoordinatorSlot] {
            const auto coordinator = hotkeyCoordinatorSlot->lock();
            return coordinator ? coordinator->desktopFacts() : DesktopShortcutAdvisor::DesktopShortcutFacts{};
        };
        settingsServices.loginItemAccess.status = [] {
            return LoginItemController::status(LoginItemController::systemService());
        };
        settingsServices.loginItemAccess.setEnabled = [](bool enabled) {
            LoginItemController::setEnabled(enabled, LoginItemController::systemService());
        };
        SettingsGeneralPaneServices& general = settingsServices.general;
        general.isAccessibilityTrusted = isTrusted;
        general.requestAccessibility = requestAccessibility;
        general.openPrivacySettings = [] { return AccessibilitySettingsOpener::openPrivacySettings(); };
        general.openLoginItemsSettings = [] { return LoginItemsSettingsOpener::openLoginItemsSettings(); };
        // Reads the stored preference at each call, so the pane shows what the setter below wrote
        // without keeping a copy of its own.
        general.receivesPreviewUpdates = [defaults] { return SoftwareUpdateChannelPreference::receivesPreviewUpdates(*defaults); };
        general.setReceivesPreviewUpdates = [defaults](bool enabled) {
            SoftwareUpdateChannelPreference::setReceivesPreviewUpdates(enabled, *defaults);
        };
        general.clipboard = std::make_shared<SystemClipboard>();
        general.files = files;
        general.host = host;
        general.version = VindrelVersion::current();
        // A separate reading of the environment from the one given to the window ID provider,
        // taken when the dependencies are gathered.
        dependencies.environment = processEnvironment();

        OnboardingServices& onboarding = dependencies.onboarding;
        onboarding.isAccessibilityTrusted = isTrusted;
        onboarding.requestAccessibility = requestAccessibility;
        onboarding.openAccessibilitySettings = [] { return AccessibilitySettingsOpener::openPrivacySettings(); };
        onboarding.openLoginItemsSettings = [] { return LoginItemsSettingsOpener::openLoginItemsSettings(); };
        onboarding.loginItemStatus = [] { return LoginItemController::status(LoginItemController::systemService()); };
        onboarding.windowAccess = host.windowAccess;
        onboarding.shortcutNaming = host.shortcutNaming;
        onboarding.launchAtLogin = host.launchAtLogin;
        onboarding.platformName = host.platformName;
        // Copies the function set on the settings services above, so it must come after that
        // assignment; earlier it would copy an empty one. Both windows then report the same
        // shortcut facts.
        onboarding.desktopShortcuts = settingsServices.desktopShortcuts;

        dependencies.diagnostics.executor = executor;
        dependencies.diagnostics.capture = capture;
        // An empty name leaves the diagnostics' own initial value in place. The coordinator's
        // field below is assigned in either case and may therefore be empty.
        if (!host.operatingSystemName.empty()) dependencies.diagnostics.operatingSystemName = host.operatingSystemName;
        dependencies.diagnostics.alerts = alerts;
        dependencies.operatingSystemName = host.operatingSystemName;
        dependencies.platformName = host.platformName;
        dependencies.shortcutNaming = host.shortcutNaming;
        dependencies.alerts = alerts;
        dependencies.urlOpener = urlOpener;
        return dependencies;
    };

    // Having an item is not enough: without a system tray on the desktop it would be visible
    // nowhere. Availability is asked at each call, since a tray may appear or vanish while the
    // program runs.
    neighbours.isTrayShown = [](const StatusItemController& controller) {
        return controller.statusItem() && QSystemTrayIcon::isSystemTrayAvailable();
    };
    // True for whatever modal widget of this application is active, whether or not the alert
    // presenter opened it.
    neighbours.isModalAlertRunning = [] { return QApplication::activeModalWidget() != nullptr; };
    // Captures the presenter and the file revealer as shared pointers, so the reference and the
    // raw pointer passed on stay valid throughout the call. The repository is merely borrowed from
    // the caller.
    neighbours.presentSettingsRecovery = [alerts, files](AppSettingsRepository& repository) {
        SettingsRecoveryController::present(repository, *alerts, files.get());
    };
    neighbours.openAccessibilitySettings = [] { AccessibilitySettingsOpener::openPrivacySettings(); };
    neighbours.softwareUpdatesConfigured = [] { return SoftwareUpdateController::isConfigured(); };
    // Termination has already run (and asked the settings window) when this is called. Qt's quit() would ask every
    // window to close again and give up when one refuses, as the sidebar panel does, leaving a process that has
    // stopped its services but never exits.
    neighbours.exitEventLoop = [] { QCoreApplication::exit(0); };

    // Applications installed or removed while running: their names come with the next read of the windows.
    composition.installedApplications = std::make_shared<InstalledApplicationsWatch>(
        DesktopEntryIconLocator::standard(), executor, [slot] {
            // The slot is read when a change is noticed, not when the watch is made, as the
            // service does not exist yet at this point. A change that comes before the service has
            // been made is ignored.
            if (const std::shared_ptr<WindowRegistryService> service = *slot)
                service->requestRefresh(WindowListRegistry::RefreshReason::manual, WindowListRegistry::defaultRefreshDelay);
        });

    // Moved out last, because the statements above still read from it. The closures are
    // unaffected, since they hold copies taken earlier.
    composition.interfaces = std::move(interfaces);
    composition.desktop = desktop;
    // Keeps a strong reference to the tap. The desktop's time source and the click-time conversion
    // hold it weakly and would fall back to 0 and to the present time if no owner remained.
    composition.keyboardTap = tap;
    composition.router = router;
    composition.capture = capture;
    return composition;
}

}  // namespace vindrel
