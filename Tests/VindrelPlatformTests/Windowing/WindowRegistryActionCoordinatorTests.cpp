#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "VindrelCore/Domain/Windowing/WindowActivationRequest.hpp"
#include "VindrelCore/Support/Logger.hpp"
#include "VindrelCore/Support/Task.hpp"
#include "VindrelPlatform/Windowing/WindowRegistryActionCoordinator.hpp"
#include "VindrelPlatform/Windowing/WindowServerTargetActivating.hpp"
#include "VindrelPlatformTests/Support/AccessibilityDesktopFixture.hpp"

using namespace vindrel;
using test_support::AccessibilityDesktopFixture;
using test_support::SimulatedDesktop;
using test_support::SimulatedFault;

namespace {

using Status = WindowFocusVerificationStatus;
using Evidence = WindowFocusVerificationEvidence;
using Reason = WindowActivationFailureReason;
using Preparation = RegistryWindowPreparationResult;
using Permit = RegistryFrontmostFallbackPermit;

constexpr std::int32_t pid = AccessibilityDesktopFixture::pid;
constexpr std::int32_t otherPid = 20;
constexpr std::int32_t previewPid = 30;

// Stands in for the window server's directed activation: records what reached it.
class RecordingTargetActivator final : public WindowServerTargetActivating {
public:
    std::vector<std::uint32_t> windows;
    bool activate(std::uint32_t windowID, std::int32_t, const std::function<bool()>& shouldContinue) override {
        windows.push_back(windowID);
        return shouldContinue();
    }
};

// The fixture's editor, launched again (a new instance under the same pid).
SimulatedDesktop::Process editor(bool hidden = false) {
    SimulatedDesktop::Process process;
    process.pid = pid;
    process.bundleIdentifier = "org.example.Editor";
    process.localizedName = "Editor";
    process.hidden = hidden;
    return process;
}

Task<std::shared_ptr<Permit>> givePermit(std::shared_ptr<Permit> permit, std::function<void()> meanwhile) {
    if (meanwhile) meanwhile();
    co_return permit;
}

struct ActionCoordinatorTests : AccessibilityDesktopFixture {
    bool trusted = true;
    // Tracing off; tests that read stages or need directed activation turn switches on.
    RegistryActivationTraceSwitches switches;
    std::shared_ptr<RecordingTargetActivator> activator = std::make_shared<RecordingTargetActivator>();
    WindowRegistryActionCoordinator coordinator{
        WindowRegistryActionCoordinator::Services{system.accessibility, system.workspace, system.windowList, activator,
                                                  [this] { return trusted; }, &switches},
        numbers, RegistryProcessAccess(system.workspace),
        // The world owns its executors; the coordinator only borrows this one.
        std::shared_ptr<RegistryBlockingAXExecutor>(std::shared_ptr<void>(), &world.axExecutor("Vindrel.AXActivation")),
        world.executor()};
    WindowActivationRequests requests{world.clock()};
    // The registry's focus identities: every target the test named.
    RegistryFocusIdentities identities;
    WindowRegistryActionCoordinator::FocusIdentities focusIdentities = [this] { return identities; };

    ActionCoordinatorTests() {
        SimulatedDesktop::Process other;
        other.pid = otherPid;
        other.bundleIdentifier = "org.example.Terminal";
        other.localizedName = "Terminal";
        desktop.launch(other);
        SimulatedDesktop::Window window;
        window.number = 60;
        window.pid = otherPid;
        desktop.openWindow(window);
        SimulatedDesktop::Process preview;
        preview.pid = previewPid;
        preview.bundleIdentifier = "com.apple.Preview";
        preview.localizedName = "Preview";
        desktop.launch(preview);
        window.number = 70;
        window.pid = previewPid;
        desktop.openWindow(window);
    }

    // The item the registry would hold for the window, with its process instance.
    WindowItem target(std::int64_t number, std::int32_t processIdentifier = pid) {
        const auto application = system.workspace->runningApplication(processIdentifier);
        WindowItem item;
        item.identity.processIdentifier = processIdentifier;
        item.identity.bundleIdentifier = application->bundleIdentifier.value_or("");
        item.identity.processInstanceID =
            ProcessInstanceID(item.identity.bundleIdentifier, processIdentifier, application->launchDate);
        item.identity.windowNumber = number;
        item.applicationName = application->localizedName.value_or("");
        item.isOnCurrentSpace = true;
        identities[number] = item.identity;
        clearLog();
        return item;
    }

    template <class T>
    std::optional<T> run(Task<T> task, TimeInterval seconds = 5) {
        auto handle = spawn(world.executor(), std::move(task));
        world.advance(seconds);
        const auto value = handle.value();
        if (!value) return std::nullopt;
        return *value;
    }

    WindowActivationResult activate(const std::shared_ptr<WindowActivationRequest>& request) {
        return *run(coordinator.activateWindow(request, nullptr, focusIdentities, {}, {}, {}));
    }

    void bend(std::string call, std::string argument, std::optional<std::int32_t> processIdentifier,
              std::optional<std::uint64_t> element, std::optional<std::int32_t> error, TimeInterval latency = 0) {
        SimulatedFault fault;
        fault.call = std::move(call);
        fault.argument = std::move(argument);
        fault.processIdentifier = processIdentifier;
        fault.element = element;
        fault.error = error;
        fault.latency = latency;
        desktop.addFault(fault);
    }

    bool logged(const std::string& line) const {
        const auto lines = world.log();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    std::size_t accessibilityCalls() const {
        return calls({"copyAttributeValue", "setAttributeValue", "performAction", "createApplication"}).size();
    }
};

}  // namespace

// MARK: - One attempt

TEST_F(ActionCoordinatorTests, AttemptOutcomes) {
    struct Case {
        std::string name;
        bool trusted = true;
        bool cancelBefore = false;
        // Sets the desktop up and returns the target.
        std::function<WindowItem(ActionCoordinatorTests&)> arrange;
        bool success = false;
        std::optional<Reason> reason;
        std::string message;
        std::function<void(ActionCoordinatorTests&, const WindowActivationResult&)> check;
    };
    const std::vector<Case> cases{
        {"cancelled before the attempt", true, true,
         [](ActionCoordinatorTests& t) {
             t.open(5);
             return t.target(5);
         },
         false, Reason::superseded, "Window activation was superseded.",
         [](ActionCoordinatorTests& t, const WindowActivationResult& result) {
             EXPECT_TRUE(result.accessibilityTrusted);
             EXPECT_EQ(t.accessibilityCalls(), 0u);
         }},
        {"the application quit", true, false,
         [](ActionCoordinatorTests& t) {
             t.open(5);
             WindowItem item = t.target(5);
             t.desktop.terminate(pid);
             return item;
         },
         false, Reason::applicationUnavailable, "The application is no longer running.",
         [](ActionCoordinatorTests&, const WindowActivationResult& result) { EXPECT_TRUE(result.accessibilityTrusted); }},
        {"untrusted, already frontmost and visible", false, false,
         [](ActionCoordinatorTests& t) {
             t.open(5);
             t.desktop.focus(5);
             return t.target(5);
         },
         true, std::nullopt, "Activated app. Enable Accessibility for more precise window switching.",
         [](ActionCoordinatorTests& t, const WindowActivationResult& result) {
             EXPECT_TRUE(result.usedApplicationFallback);
             EXPECT_FALSE(result.accessibilityTrusted);
             EXPECT_FALSE(t.logged("activate pid=10"));
             EXPECT_EQ(t.accessibilityCalls(), 0u);
         }},
        {"untrusted and hidden: the unhide's own answer", false, false,
         [](ActionCoordinatorTests& t) {
             t.open(5);
             t.desktop.focus(60);
             t.system.workspace->hide(pid);
             t.bend("unhide", "", pid, std::nullopt, -1);
             return t.target(5);
         },
         true, std::nullopt, "Activated app. Enable Accessibility for more precise window switching.",
         [](ActionCoordinatorTests& t, const WindowActivationResult& result) {
             EXPECT_TRUE(t.logged("unhide pid=10"));
             EXPECT_TRUE(t.logged("activate pid=10"));
             EXPECT_FALSE(result.restoredHiddenApplication);
         }},
        {"untrusted and hidden, shown again", false, false,
         [](ActionCoordinatorTests& t) {
             t.open(5);
             t.desktop.focus(60);
             t.system.workspace->hide(pid);
             return t.target(5);
         },
         true, std::nullopt, "Activated app. Enable Accessibility for more precise window switching.",
         [](ActionCoordinatorTests&, const WindowActivationResult& result) {
             EXPECT_TRUE(result.restoredHiddenApplication);
         }},
        {"untrusted Preview stays unconfirmed", false, false,
         [](ActionCoordinatorTests& t) {
             t.desktop.focus(60);
             return t.target(70, previewPid);
         },
         false, Reason::windowSelectionUnconfirmed,
         "Preview is active, but the selected window's keyboard focus could not be confirmed. Enable "
         "Accessibility to verify window focus.",
         {}},
        {"trusted, another window of the application focused", true, false,
         [](ActionCoordinatorTests& t) {
             t.open(5);
             t.open(6);
             t.desktop.focus(6);
             return t.target(5);
         },
         true, std::nullopt, "Activated window.",
         [](ActionCoordinatorTests& t, const WindowActivationResult& result) {
             EXPECT_TRUE(result.targetWindowFocused);
             EXPECT_TRUE(result.raisedWindow);
             EXPECT_EQ(t.desktop.focusedWindow(pid), 5u);
         }},
        {"trusted, the application in the background", true, false,
         [](ActionCoordinatorTests& t) {
             t.open(5);
             t.desktop.focus(60);
             return t.target(5);
         },
         true, std::nullopt, "Activated window.",
         [](ActionCoordinatorTests& t, const WindowActivationResult& result) {
             EXPECT_TRUE(result.usedApplicationFallback);
             EXPECT_EQ(t.desktop.frontmostProcess(), pid);
             EXPECT_TRUE(t.logged("activate pid=10"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        trusted = c.trusted;
        const WindowItem item = c.arrange(*this);
        clearLog();
        const auto request = requests.begin(item);
        if (c.cancelBefore) requests.cancelCurrent(WindowActivationCancellationReason::superseded);
        const auto result = activate(request);
        EXPECT_EQ(result.success, c.success);
        EXPECT_EQ(result.failureReason, c.reason);
        EXPECT_EQ(result.message, c.message);
        EXPECT_EQ(result.item, item);
        if (c.check) c.check(*this, result);
        // Every case runs on a fresh desktop: close what this one opened.
        for (const std::uint32_t number : {5u, 6u})
            if (desktop.hasWindow(number)) desktop.closeWindow(number);
        desktop.clearFaults();
        desktop.launch(editor());
    }
}

TEST_F(ActionCoordinatorTests, TheFirstFocusCheckOfAnAttemptIsStagedBeforeAndEveryLaterOneAfter) {
    switches.isEnabled = true;
    ScopedLogCapture capture;
    open(5);
    open(6);
    desktop.focus(6);
    const auto result = activate(requests.begin(target(5)));
    ASSERT_TRUE(result.success);
    std::size_t before = 0;
    std::size_t after = 0;
    std::vector<std::string> stages;
    for (const std::string& line : capture.sink().messages()) {
        EXPECT_EQ(line.find("Notes"), std::string::npos);
        before += line.find("stage=focus-before elapsedMS") != std::string::npos;
        after += line.find("stage=focus-after elapsedMS") != std::string::npos;
        const auto stage = line.find("stage=");
        if (stage != std::string::npos) stages.push_back(line.substr(stage + 6, line.find(' ', stage) - stage - 6));
    }
    EXPECT_EQ(before, 1u);
    EXPECT_GE(after, 1u);
    ASSERT_FALSE(stages.empty());
    EXPECT_EQ(stages.front(), "preflight");
    EXPECT_EQ(stages.back(), "attempt");
}

// MARK: - The transaction's operations

TEST_F(ActionCoordinatorTests, FocusAndSelectionChecksJudgeTheElementAndTheRequestAroundTheRead) {
    open(6);
    const AXElement window = open(5);
    desktop.focus(5);
    enum class During { nothing, invalidate, cancel };
    struct Case {
        std::string name;
        bool selection;
        bool invalidatedBefore;
        During during;
        Status status;
    };
    const std::vector<Case> cases{
        {"focus, read through", false, false, During::nothing, Status::matched},
        {"focus, invalidated element", false, true, During::nothing, Status::targetUnavailable},
        {"focus, invalidated while reading", false, false, During::invalidate, Status::indeterminate},
        {"focus, cancelled while reading", false, false, During::cancel, Status::indeterminate},
        {"selection, read through", true, false, During::nothing, Status::matched},
        {"selection, invalidated element", true, true, During::nothing, Status::targetUnavailable},
        {"selection, invalidated while reading", true, false, During::invalidate, Status::indeterminate},
        {"selection, cancelled while reading", true, false, During::cancel, Status::indeterminate},
    };
    const WindowItem item = target(5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto request = requests.begin(item);
        auto operations = coordinator.activationOperations(request, nullptr, focusIdentities, {}, {}, {});
        const auto element = RegistryAXElement::make(window);
        if (c.invalidatedBefore) element->invalidate();
        // Every read of the application takes a moment, so the world can change while it runs.
        bend("copyAttributeValue", "", pid, 0, std::nullopt, 0.05);
        clearLog();
        auto task = spawn(world.executor(), c.selection ? operations.verifySelection(element) : operations.verifyFocus(element));
        world.settle();
        if (c.during == During::invalidate) element->invalidate();
        if (c.during == During::cancel) requests.cancelCurrent(WindowActivationCancellationReason::superseded);
        world.advance(1);
        ASSERT_TRUE(task.value());
        EXPECT_EQ(task.value()->status, c.status);
        if (c.status != Status::matched) {
            EXPECT_EQ(task.value()->evidence, Evidence::none);
        }
        if (c.invalidatedBefore) {
            EXPECT_EQ(accessibilityCalls(), 0u);
        }
        desktop.clearFaults();
    }
}

TEST_F(ActionCoordinatorTests, DirectedActivationOnlyEverSendsAWindowServerNumber) {
    ScopedLogCapture capture;
    switches.isEnabled = true;
    switches.enablesDirectedTargetActivation = true;
    open(5);
    struct Case {
        std::optional<std::int64_t> number;
        bool cancelled;
        std::vector<std::uint32_t> reached;
    };
    const std::vector<Case> cases{
        {std::nullopt, false, {}},
        {-1, false, {}},
        {std::int64_t{1} << 32, false, {}},
        {5, true, {}},
        {5, false, {5}},
        {std::numeric_limits<std::uint32_t>::max(), false, {std::numeric_limits<std::uint32_t>::max()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number.value_or(-999));
        activator->windows.clear();
        WindowItem item = target(5);
        item.identity.windowNumber = c.number;
        const auto request = requests.begin(item);
        if (c.cancelled) requests.cancelCurrent(WindowActivationCancellationReason::superseded);
        const auto operations = coordinator.activationOperations(request, nullptr, focusIdentities, {}, {}, {});
        EXPECT_TRUE(operations.allowsTargetActivation);
        EXPECT_EQ(operations.activateTarget(), !c.reached.empty());
        EXPECT_EQ(activator->windows, c.reached);
    }
    switches.enablesDirectedTargetActivation = false;
    EXPECT_FALSE(coordinator.activationOperations(requests.begin(target(5)), nullptr, {}, {}, {}, {}).allowsTargetActivation);
}

TEST_F(ActionCoordinatorTests, ARecoverySelectionNeedsALivePermitAndTheProvenWindowNumber) {
    const AXElement five = open(5);
    const AXElement six = open(6);
    desktop.focus(6);
    struct Case {
        std::string name;
        std::int64_t itemNumber;
        AXElement element;
        bool revoked;
        bool lookupFails;
        bool selects;
    };
    const std::vector<Case> cases{
        {"revoked permit", 5, five, true, false, false},
        {"failing lookup", 5, five, false, true, false},
        {"another window's number", 5, six, false, false, false},
        {"proven and live", 5, five, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        desktop.focus(6);
        const auto request = requests.begin(target(c.itemNumber));
        auto operations = coordinator.activationOperations(request, nullptr, focusIdentities, {}, {}, {});
        auto permit = std::make_shared<Permit>();
        if (c.revoked) permit->revoke();
        if (c.lookupFails) bendNumber(c.element.identifier, AXErrorCode::failure);
        clearLog();
        const auto prepared = run(operations.selectTarget(RegistryAXElement::make(c.element), permit));
        ASSERT_TRUE(prepared);
        if (c.selects) {
            EXPECT_TRUE(prepared->madeMain);
            EXPECT_TRUE(prepared->setFocused);
            EXPECT_EQ(desktop.focusedWindow(pid), 5u);
        } else {
            EXPECT_EQ(*prepared, Preparation{});
            EXPECT_EQ(count("setAttributeValue"), 0u);
        }
        desktop.clearFaults();
    }
}

// MARK: - Finalising

TEST(WindowRegistryActionCoordinatorFinalizeTests, WordsTheOutcomeForTheFrontmostStateAfterTheAttempt) {
    struct Case {
        std::string name;
        std::string bundle;
        bool focused, modal, fallback, accessibility;
        std::optional<Reason> reason;
        bool frontmost;
        bool success;
        std::optional<Reason> finalReason;
        std::string message;
    };
    const std::vector<Case> cases{
        {"focused with the application request", "org.example.Editor", true, false, true, true, std::nullopt, true, true,
         std::nullopt, "Activated window."},
        {"focused through Accessibility alone", "org.example.Editor", true, false, false, true, std::nullopt, true, true,
         std::nullopt, "Brought window forward with Accessibility."},
        {"its dialog focused", "org.example.Editor", false, true, true, true, std::nullopt, true, true, std::nullopt,
         "Activated app with its active dialog."},
        {"application only", "org.example.Editor", false, false, true, true, std::nullopt, true, false, std::nullopt,
         "Activated app; exact window was not available."},
        {"nothing", "org.example.Editor", false, false, false, false, std::nullopt, true, false, std::nullopt,
         "Could not activate the app."},
        {"matched, then no longer frontmost", "org.example.Editor", true, false, false, true, std::nullopt, false, false,
         std::nullopt, "Could not activate the app."},
        {"matched with the fallback, then no longer frontmost", "org.example.Editor", true, false, true, true,
         std::nullopt, false, false, std::nullopt, "Activated app; exact window was not available."},
        {"selection unconfirmed", "org.example.Editor", false, false, true, true, Reason::windowSelectionUnconfirmed,
         true, false, Reason::windowSelectionUnconfirmed,
         "Editor is active, but the selected window's keyboard focus could not be confirmed."},
        {"another failure keeps its message", "org.example.Editor", false, false, false, false,
         Reason::applicationUnavailable, true, false, Reason::applicationUnavailable, "kept"},
        {"Preview with nothing accepted", "com.apple.Preview", false, false, false, false, std::nullopt, false, false,
         Reason::windowSelectionUnconfirmed, "Could not focus the selected window in Editor."},
        {"Preview with Accessibility used", "com.apple.Preview", false, false, false, true, std::nullopt, true, false,
         std::nullopt, "Could not activate the app."},
        {"Preview focused", "com.apple.Preview", true, false, true, true, std::nullopt, true, true, std::nullopt,
         "Activated window."},
        {"Preview failure kept", "com.apple.Preview", false, false, false, false, Reason::targetClosed, true, false,
         Reason::targetClosed, "kept"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowActivationResult result;
        result.accessibilityTrusted = true;
        result.targetWindowFocused = c.focused;
        result.focusedModalWindow = c.modal;
        result.success = c.focused || c.modal;
        result.usedApplicationFallback = c.fallback;
        result.usedAccessibility = c.accessibility;
        result.failureReason = c.reason;
        result.message = "kept";
        result.item.identity.bundleIdentifier = c.bundle;
        result.item.applicationName = "Editor";
        const auto finalized = WindowRegistryActionCoordinator::finalize(result, c.frontmost);
        EXPECT_EQ(finalized.success, c.success);
        EXPECT_EQ(finalized.targetWindowFocused, c.focused && c.frontmost && !c.finalReason);
        EXPECT_EQ(finalized.failureReason, c.finalReason);
        EXPECT_EQ(finalized.message, c.message);
    }
}

// MARK: - The application's prepared activation

TEST_F(ActionCoordinatorTests, APreparedActivationOfACancelledRequestLeavesTheApplicationAlone) {
    open(5);
    desktop.focus(60);
    const auto request = requests.begin(target(5));
    requests.cancelCurrent(WindowActivationCancellationReason::superseded);
    const auto result = run(coordinator.activatePreparedApplication(request->item(), request,
                                                                    coordinator.activationTrace(*request), {}));
    ASSERT_TRUE(result);
    EXPECT_FALSE(*result);
    EXPECT_TRUE(calls({"activate", "unhide", "hide", "setAttributeValue"}).empty());
    EXPECT_EQ(desktop.frontmostProcess(), otherPid);
}

TEST_F(ActionCoordinatorTests, TheFirstActivationTimeOfARequestIsKept) {
    open(5);
    desktop.focus(60);
    const auto request = requests.begin(target(5));
    const TimeInterval first = world.clock().now();
    const auto activated = run(coordinator.activatePreparedApplication(request->item(), request,
                                                                       coordinator.activationTrace(*request), {}));
    ASSERT_TRUE(activated && *activated);
    EXPECT_TRUE((*activated)->activated);
    EXPECT_EQ(request->applicationActivationRequestedAt(), first);
    desktop.focus(60);
    const auto again = run(coordinator.activatePreparedApplication(request->item(), request,
                                                                   coordinator.activationTrace(*request), {}));
    ASSERT_TRUE(again && *again);
    EXPECT_EQ(calls({"activate"}).size(), 2u);
    EXPECT_EQ(request->applicationActivationRequestedAt(), first);
}

TEST_F(ActionCoordinatorTests, TheAccessibilityFallbackWritesOnlyWhatItsChecksAllow) {
    struct Case {
        std::string name;
        bool revoked;
        bool frontmostUnreadable;
        bool relaunched;
        bool unhides;
        bool makesFrontmost;
    };
    const std::vector<Case> cases{
        {"live permit", false, false, false, true, true},
        {"revoked permit", true, false, false, true, false},
        {"unreadable frontmost state", false, true, false, true, false},
        {"relaunched under the same pid", false, false, true, false, false},
    };
    open(5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        desktop.focus(60);
        system.workspace->hide(pid);
        const auto request = requests.begin(target(5));
        // The application refuses to unhide and activates too late for the budget.
        bend("unhide", "", pid, std::nullopt, -1);
        bend("activate", "", pid, std::nullopt, std::nullopt, 60);
        if (c.frontmostUnreadable) bendRead("AXFrontmost", 0, AXErrorCode::cannotComplete);
        auto permit = std::make_shared<Permit>();
        if (c.revoked) permit->revoke();
        std::function<void()> meanwhile;
        if (c.relaunched) {
            meanwhile = [this] {
                desktop.terminate(pid);
                desktop.launch(editor(true));
            };
        }
        const auto source = [permit, meanwhile] { return givePermit(permit, meanwhile); };
        clearLog();
        const auto result = run(coordinator.activatePreparedApplication(request->item(), request,
                                                                        coordinator.activationTrace(*request), source));
        ASSERT_TRUE(result && *result);
        EXPECT_EQ(logged("setAttributeValue pid=10 element=0 AXHidden"), c.unhides);
        EXPECT_EQ(logged("setAttributeValue pid=10 element=0 AXFrontmost"), c.makesFrontmost);
        EXPECT_EQ((*result)->restoredHidden, c.unhides);
        EXPECT_EQ(request->applicationFrontmostFallbackWrittenAt().has_value(), c.makesFrontmost);
        EXPECT_TRUE(permit->isFinished());
        desktop.clearFaults();
        if (c.relaunched) open(5);
    }
}

// MARK: - Window actions and the passive focus check

TEST_F(ActionCoordinatorTests, WindowActionOutcomes) {
    struct Case {
        std::string name;
        WindowAction action;
        bool trusted;
        std::function<WindowItem(ActionCoordinatorTests&)> arrange;
        bool success;
        bool reportsTrust;
        std::string message;
        std::function<void(ActionCoordinatorTests&)> check;
    };
    const auto window5 = [](ActionCoordinatorTests& t) { return t.target(5); };
    const std::vector<Case> cases{
        {"close by its action", WindowAction::close, true, window5, true, true, "Closed window.",
         [](ActionCoordinatorTests& t) { EXPECT_FALSE(t.desktop.hasWindow(5)); }},
        {"close by the close button", WindowAction::close, true,
         [](ActionCoordinatorTests& t) {
             t.bend("performAction", "AXClose", pid, 5, AXErrorCode::actionUnsupported);
             return t.target(5);
         },
         true, true, "Closed window.",
         [](ActionCoordinatorTests& t) {
             EXPECT_EQ(t.calls({"performAction"}).back(), "performAction pid=10 element=" +
                                                               std::to_string(5 | (std::uint64_t{1} << 40)) + " AXPress");
             EXPECT_FALSE(t.desktop.hasWindow(5));
         }},
        {"close without a close button", WindowAction::close, true,
         [](ActionCoordinatorTests& t) {
             t.bend("performAction", "AXClose", pid, 5, AXErrorCode::actionUnsupported);
             t.bendRead("AXCloseButton", 5, AXErrorCode::noValue);
             return t.target(5);
         },
         false, true, "Could not close window.", [](ActionCoordinatorTests& t) { EXPECT_TRUE(t.desktop.hasWindow(5)); }},
        {"close of a window that is gone", WindowAction::close, true,
         [](ActionCoordinatorTests& t) { return t.target(99); }, false, true, "That window is no longer available.", {}},
        {"minimise", WindowAction::minimize, true, window5, true, true, "Minimized window.",
         [](ActionCoordinatorTests& t) { EXPECT_TRUE(t.desktop.window(5)->minimized); }},
        {"close without trust", WindowAction::close, false, window5, false, false,
         "Enable Accessibility to close windows.", [](ActionCoordinatorTests& t) { EXPECT_EQ(t.accessibilityCalls(), 0u); }},
        {"minimise without trust", WindowAction::minimize, false, window5, false, false,
         "Enable Accessibility to minimize windows.", {}},
        {"close after the application quit", WindowAction::close, true,
         [](ActionCoordinatorTests& t) {
             WindowItem item = t.target(5);
             t.desktop.terminate(pid);
             return item;
         },
         false, true, "App is no longer running.", {}},
        {"hide", WindowAction::hideApplication, true, window5, true, true, "Hid app.",
         [](ActionCoordinatorTests& t) { EXPECT_EQ(t.count("setAttributeValue"), 0u); }},
        {"hide refused, with trust: the hidden attribute", WindowAction::hideApplication, true,
         [](ActionCoordinatorTests& t) {
             t.bend("hide", "", pid, std::nullopt, -1);
             return t.target(5);
         },
         true, true, "Hid app.",
         [](ActionCoordinatorTests& t) { EXPECT_TRUE(t.logged("setAttributeValue pid=10 element=0 AXHidden")); }},
        {"hide refused, without trust", WindowAction::hideApplication, false,
         [](ActionCoordinatorTests& t) {
             t.bend("hide", "", pid, std::nullopt, -1);
             return t.target(5);
         },
         false, false, "Could not hide app.", [](ActionCoordinatorTests& t) { EXPECT_EQ(t.count("setAttributeValue"), 0u); }},
        {"quit: the accepted request", WindowAction::quitApplication, true, window5, true, true, "Requested app quit.",
         [](ActionCoordinatorTests& t) { EXPECT_TRUE(t.logged("terminate pid=10")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!system.workspace->runningApplication(pid)) desktop.launch(editor());
        if (!desktop.hasWindow(5)) open(5);
        system.workspace->unhide(pid);
        trusted = c.trusted;
        const WindowItem item = c.arrange(*this);
        const auto result = run(coordinator.performWindowAction(c.action, item, nullptr));
        ASSERT_TRUE(result);
        EXPECT_EQ(result->action, c.action);
        EXPECT_EQ(result->success, c.success);
        EXPECT_EQ(result->accessibilityTrusted, c.reportsTrust);
        EXPECT_EQ(result->message, c.message);
        EXPECT_EQ(result->item, item);
        if (c.check) c.check(*this);
        desktop.clearFaults();
        clearLog();
    }
}

TEST_F(ActionCoordinatorTests, APassiveFocusCheckCancelledWhileReadingIsIndeterminateEvenWithAReading) {
    open(6);
    open(5);
    desktop.focus(5);
    const WindowItem item = target(5);
    const auto read = [this](const std::shared_ptr<WindowActivationRequest>& request, bool cancelDuring) {
        bend("copyAttributeValue", "AXFocusedWindow", pid, 0, std::nullopt, 0.05);
        auto task = spawn(world.executor(), coordinator.verifyFocusedWindow(request, focusIdentities, nullptr));
        world.settle();
        // The read has run by now; only its delivery is pending.
        EXPECT_TRUE(logged("copyAttributeValue pid=10 element=0 AXFocusedWindow"));
        if (cancelDuring) requests.cancelCurrent(WindowActivationCancellationReason::superseded);
        world.advance(1);
        desktop.clearFaults();
        return *task.value();
    };
    EXPECT_EQ(read(requests.begin(item), false),
              (WindowFocusVerificationResult{Status::matched, Evidence::accessibilityFocusedWindow}));
    EXPECT_EQ(read(requests.begin(item), true), (WindowFocusVerificationResult{Status::indeterminate, Evidence::none}));
}
