#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VindrelApp/WindowManagement/WindowActivationCoordinator.hpp"
#include "VindrelApp/WindowManagement/WindowActivationFeedback.hpp"
#include "VindrelCore/Persistence/NotificationNames.hpp"
#include "VindrelPlatformTests/Support/ForwardingRegistryCoordinator.hpp"
#include "VindrelPlatformTests/Support/RegistryServiceHarness.hpp"

using namespace vindrel;
using test_support::RegistryServiceHarness;
using test_support::SimulatedDesktop;
using test_support::SimulatedFault;

namespace {

constexpr std::int32_t editor = RegistryServiceHarness::editor;
constexpr std::int32_t viewer = RegistryServiceHarness::viewer;

// The choices a system reports apart from focus changes, made by the test.
class ScriptedChoices final : public ChoiceMonitorInterface {
public:
    ObservationToken addChoiceMonitor(std::function<void(const ObservedChoice&)> handler) override {
        handlers_[next_] = std::move(handler);
        return next_++;
    }
    void removeMonitor(ObservationToken token) override { handlers_.erase(token); }
    void report(const ObservedChoice& choice) {
        for (const auto& [token, handler] : handlers_) handler(choice);
    }

private:
    std::map<ObservationToken, std::function<void(const ObservedChoice&)>> handlers_;
    ObservationToken next_ = 1;
};

// A user's choice carried from the registry service's request through the application's activation
// coordinator to a verified outcome, with nothing substituted but the desktop and the clock: the registry's
// own target checks, the directed activator, the retry policy's real delays.
struct EndToEnd {
    std::shared_ptr<NotificationCenter> notifications = NotificationCenter::create();
    // Set: the desktop reports choices, so focus changes alone are no choice.
    std::shared_ptr<ScriptedChoices> choices;
    RegistryServiceHarness harness;
    SimulatedDesktop& desktop = harness.desktop;
    std::uint32_t draft = harness.open(editor, "Draft");
    std::uint32_t photo = harness.open(viewer, "Photo");
    std::uint32_t sketch = harness.open(viewer, "Sketch");
    WindowActivationCoordinator coordinator{
        harness.service,
        WindowActivationCoordinator::Operations::live(harness.world.interfaces().workspace, harness.world.clock(), nullptr)};
    std::vector<std::string> confirmed;
    std::optional<TimeInterval> confirmedAt;
    std::shared_ptr<WindowActivationRequest> request;
    int historyNotices = 0;
    NotificationObserverToken historyObserver = notifications->addObserver(
        std::string(NotificationName::vindrelHistoryDidChange), nullptr, [this](const Notification&) { ++historyNotices; });

    explicit EndToEnd(RegistryServiceHarness::Substitute substitute = {}, std::shared_ptr<ScriptedChoices> reported = nullptr)
        : choices(std::move(reported)),
          harness(
              [this](WindowRegistryService::Dependencies& d) {
                  // The window-number lookup is on so that the registry binds elements to windows.
                  d.nativeWindowIDProvider = NativeWindowIDProvider({}, false, *d.interfaces.accessibility);
                  d.notificationCenter = notifications;
                  d.interfaces.choiceMonitor = choices;
              },
              std::move(substitute)) {}

    void ready() {
        harness.startReady();
        desktop.focus(draft);
        harness.advance(1.0);
    }

    // Chooses the window as the switcher does and runs the activation to its end; `eachStep` runs before
    // every 10 ms of the clock.
    CoordinatedWindowActivation choose(std::uint32_t number, std::vector<WindowItem> fallbacks = {},
                                       const std::function<void()>& eachStep = {}) {
        const auto item = harness.item(number);
        if (!item) {
            ADD_FAILURE() << "window " << number << " is not listed";
            return {};
        }
        request = harness.service->beginActivationRequest(*item);
        auto onConfirmed = [this](const WindowItem& reached) {
            confirmed.push_back(reached.title);
            confirmedAt = harness.world.clock().now();
        };
        auto handle = spawn(harness.world.executor(), coordinator.activate(request, std::move(fallbacks), onConfirmed));
        for (TimeInterval spent = 0; !handle.isFinished() && spent < 20.0; spent += 0.01) {
            if (eachStep) eachStep();
            harness.advance(0.01);
        }
        EXPECT_TRUE(handle.isFinished());
        return handle.isFinished() ? *handle.value() : CoordinatedWindowActivation{};
    }

    std::vector<std::string> ledgerTitlesOnDisk() {
        const auto reloaded = WindowRegistryStateStore::create(
            {harness.service->stateStore().paths(), RegistryServiceHarness::borrowed<MainExecutor>(harness.world.executor()),
             &harness.writer, NotificationCenter::create(), sequentialUuidGenerator(1)});
        std::vector<std::string> titles;
        for (const auto& entry : reloaded->state().activityLedger().entries) titles.push_back(entry.title);
        return titles;
    }
};

TEST(WindowActivationEndToEnd, AChosenWindowIsVerifiedAndReachesTheHistoryFileLater) {
    EndToEnd fixture;
    fixture.ready();
    const auto outcome = fixture.choose(fixture.photo);
    EXPECT_EQ(outcome.resolution, WindowActivationResolution::exactWindow) << outcome.result.message;
    EXPECT_EQ(outcome.activationAttempts, 1);
    EXPECT_EQ(fixture.confirmed, std::vector<std::string>{"Photo"});
    EXPECT_TRUE(fixture.request->hasConfirmedFocus);
    EXPECT_EQ(fixture.desktop.frontmostProcess(), viewer);
    EXPECT_EQ(fixture.desktop.focusedWindow(viewer), fixture.photo);
    EXPECT_FALSE(WindowActivationFeedback::make(outcome, WindowActivationInteraction::singleTarget, *fixture.request));

    // The ledger is written 0.4 s after its last change, the verified focus, and the history hears of it.
    const int notices = fixture.historyNotices;
    fixture.harness.advance(*fixture.confirmedAt + 0.39 - fixture.harness.world.clock().now());
    EXPECT_EQ(fixture.historyNotices, notices);
    fixture.harness.advance(0.02);
    EXPECT_EQ(fixture.historyNotices, notices + 1);
    const auto titles = fixture.ledgerTitlesOnDisk();
    ASSERT_FALSE(titles.empty());
    EXPECT_EQ(titles.front(), "Photo");

    // After stop the file holds the newest ledger, written at once.
    fixture.choose(fixture.sketch);
    fixture.harness.service->stop();
    EXPECT_EQ(fixture.ledgerTitlesOnDisk().front(), "Sketch");
}

TEST(WindowActivationEndToEnd, AClosedTargetMovesOnToTheNextCandidate) {
    EndToEnd fixture;
    fixture.ready();
    const WindowItem next = *fixture.harness.item(fixture.sketch);
    // Closed under the registry: the window server has not told it yet.
    fixture.desktop.closeWindow(fixture.photo);
    const auto outcome = fixture.choose(fixture.photo, {next});
    EXPECT_EQ(outcome.resolution, WindowActivationResolution::exactWindow) << outcome.result.message;
    EXPECT_EQ(outcome.result.item.title, "Sketch");
    EXPECT_EQ(fixture.confirmed, std::vector<std::string>{"Sketch"});
    EXPECT_EQ(fixture.desktop.focusedWindow(viewer), fixture.sketch);
    EXPECT_EQ(fixture.request->cancellationReason(), WindowActivationCancellationReason::targetClosed);
    EXPECT_FALSE(fixture.harness.item(fixture.photo)) << "the closed window left the list";
}

TEST(WindowActivationEndToEnd, AnApplicationKeepingFocusElsewhereGetsTwoReactivationsThenAFailure) {
    EndToEnd fixture;
    fixture.ready();
    // Whatever is asked of it, the application reports its other window as the focused one: the selection
    // never holds and the verification always finds that other window.
    fixture.desktop.addFault(SimulatedFault{.call = "copyAttributeValue",
                                            .argument = "AXFocusedWindow",
                                            .processIdentifier = viewer,
                                            .value = AXValue{AXElement{viewer, fixture.sketch}}});
    const auto outcome = fixture.choose(fixture.photo);
    EXPECT_EQ(outcome.resolution, WindowActivationResolution::failed) << outcome.result.message;
    EXPECT_EQ(outcome.activationAttempts, 3) << "the first activation and two re-activations";
    EXPECT_TRUE(fixture.confirmed.empty());
    EXPECT_FALSE(fixture.request->hasConfirmedFocus);
    const auto feedback = WindowActivationFeedback::make(outcome, WindowActivationInteraction::singleTarget, *fixture.request);
    ASSERT_TRUE(feedback);
    EXPECT_EQ(feedback->title, "Could Not Switch Window");
    EXPECT_FALSE(feedback->message.empty());
    EXPECT_EQ(feedback->message, outcome.result.message);
}

// The target has just come forward when focus moves to another window. Where the desktop reports choices, that
// move alone is the window manager's (refocusing what it remembers after our desktop switch): the verification
// activates the target again and it holds. After the user's key press or click, or at another program's request,
// it is a choice: the activation stops there and nothing takes the window back.
TEST(WindowActivationEndToEnd, FocusTakenFromTheTargetIsRetriedUnlessSomeoneChoseIt) {
    enum class Before { nothing, keyPress, click, otherProgramsRequest };
    struct Row {
        const char* name;
        bool reportsChoices;
        Before before;
        bool sameApplication;  // the window focused instead is the target's application's other window
        WindowActivationResolution resolution;
        int attempts;
    };
    const Row rows[] = {
        {"manager refocus, another application", true, Before::nothing, false, WindowActivationResolution::exactWindow, 2},
        {"manager refocus, the same application", true, Before::nothing, true, WindowActivationResolution::exactWindow, 2},
        {"key press, then focus elsewhere", true, Before::keyPress, false, WindowActivationResolution::superseded, 1},
        {"key press, then the application's other window", true, Before::keyPress, true, WindowActivationResolution::superseded, 1},
        {"click elsewhere", true, Before::click, false, WindowActivationResolution::superseded, 1},
        {"another program's activation request", true, Before::otherProgramsRequest, false, WindowActivationResolution::superseded, 1},
        {"another program's request, the same application", true, Before::otherProgramsRequest, true, WindowActivationResolution::superseded, 1},
        {"a desktop without reported choices: any focus change", false, Before::nothing, false, WindowActivationResolution::superseded, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EndToEnd fixture({}, row.reportsChoices ? std::make_shared<ScriptedChoices>() : nullptr);
        fixture.ready();
        const std::uint32_t elsewhere = row.sameApplication ? fixture.sketch : fixture.draft;
        const std::int32_t elsewhereApplication = row.sameApplication ? viewer : editor;
        bool taken = false;
        const auto outcome = fixture.choose(fixture.photo, {}, [&] {
            if (taken || fixture.desktop.frontmostProcess() != viewer || fixture.desktop.focusedWindow(viewer) != fixture.photo)
                return;
            taken = true;
            const TimeInterval now = fixture.harness.world.clock().now();
            switch (row.before) {
                case Before::nothing: break;
                case Before::keyPress: fixture.choices->report({ObservedChoice::Kind::keyPress, now, 0}); break;
                case Before::click: fixture.desktop.mouseDown(MouseButton::left, now); break;
                case Before::otherProgramsRequest:
                    fixture.choices->report({ObservedChoice::Kind::activationRequest, now, elsewhere});
                    break;
            }
            fixture.desktop.focus(elsewhere);
        });
        ASSERT_TRUE(taken) << "the target never came forward";
        EXPECT_EQ(outcome.resolution, row.resolution) << outcome.result.message;
        EXPECT_EQ(outcome.activationAttempts, row.attempts);
        // What the activation left stays put a while later.
        fixture.harness.advance(2.0);
        if (row.resolution == WindowActivationResolution::exactWindow) {
            EXPECT_EQ(fixture.desktop.frontmostProcess(), viewer);
            EXPECT_EQ(fixture.desktop.focusedWindow(viewer), fixture.photo);
        } else {
            EXPECT_EQ(fixture.request->cancellationReason(), WindowActivationCancellationReason::superseded);
            EXPECT_EQ(fixture.desktop.frontmostProcess(), elsewhereApplication);
            EXPECT_EQ(fixture.desktop.focusedWindow(elsewhereApplication), elsewhere);
        }
    }
}

// A key press while the target holds focus, or another program asking for that very window, changes nothing.
TEST(WindowActivationEndToEnd, AKeyPressOrARequestForTheTargetItselfLeavesTheActivationBe) {
    for (const auto kind : {ObservedChoice::Kind::keyPress, ObservedChoice::Kind::activationRequest}) {
        SCOPED_TRACE(kind == ObservedChoice::Kind::keyPress ? "key press" : "request for the target");
        EndToEnd fixture({}, std::make_shared<ScriptedChoices>());
        fixture.ready();
        bool reported = false;
        const auto outcome = fixture.choose(fixture.photo, {}, [&] {
            if (reported || fixture.desktop.frontmostProcess() != viewer) return;
            reported = true;
            fixture.choices->report({kind, fixture.harness.world.clock().now(), fixture.photo});
        });
        EXPECT_EQ(outcome.resolution, WindowActivationResolution::exactWindow) << outcome.result.message;
        EXPECT_EQ(outcome.activationAttempts, 1);
        EXPECT_FALSE(fixture.request->cancellationReason());
    }
}

TEST(WindowActivationEndToEnd, ALockWhileLoadingRecoversAfterTheUnlock) {
    EndToEnd fixture;
    auto& harness = fixture.harness;
    harness.holdWorker = true;
    harness.service->start();
    harness.settle();
    ASSERT_EQ(harness.lifecycle(), "loading");
    fixture.desktop.postSessionNotice(SessionNotice::screenLocked);
    harness.settle();
    EXPECT_EQ(harness.lifecycle(), "waitingForSession");
    EXPECT_TRUE(harness.service->currentSnapshot().windows.empty());
    harness.holdWorker = false;
    fixture.desktop.postSessionNotice(SessionNotice::screenUnlocked);
    harness.advance(1.0);
    ASSERT_EQ(harness.lifecycle(), "ready");
    fixture.desktop.focus(fixture.draft);
    harness.advance(1.0);
    const auto outcome = fixture.choose(fixture.photo);
    EXPECT_EQ(outcome.resolution, WindowActivationResolution::exactWindow) << outcome.result.message;
}

// The registry's own permit, handed over only after `meanwhile` ran and the main thread had 0.1 s to take in
// its consequences: what a desktop change arriving while the permit travels to the Accessibility worker does.
class SlowPermitHandOver final : public test_support::ForwardingRegistryCoordinator {
public:
    SlowPermitHandOver(std::shared_ptr<WindowServerRegistryCoordinator> real, std::function<void()> meanwhile)
        : ForwardingRegistryCoordinator(std::move(real)), meanwhile_(std::move(meanwhile)) {}

    std::shared_ptr<std::vector<PermitPointer>> issued = std::make_shared<std::vector<PermitPointer>>();

    Task<PermitPointer> prepareFrontmostFallbackPermit(RequestPointer request) override {
        return handOver(ForwardingRegistryCoordinator::prepareFrontmostFallbackPermit(std::move(request)), meanwhile_,
                        issued);
    }

private:
    static Task<PermitPointer> handOver(Task<PermitPointer> preparing, std::function<void()> meanwhile,
                                        std::shared_ptr<std::vector<PermitPointer>> issued) {
        auto permit = co_await std::move(preparing);
        if (!permit) co_return permit;
        issued->push_back(permit);
        if (meanwhile) meanwhile();
        co_await sleepFor(0.1);
        co_return permit;
    }

    std::function<void()> meanwhile_;
};

TEST(WindowActivationEndToEnd, ADesktopChangeMidActivationRevokesThePermitAndNothingIsWrittenFrontmost) {
    for (const bool desktopChanges : {false, true}) {
        SCOPED_TRACE(desktopChanges ? "the desktop changes" : "the desktop stays");
        std::shared_ptr<SlowPermitHandOver> coordinator;
        SimulatedDesktop* desktop = nullptr;
        EndToEnd fixture([&](std::shared_ptr<WindowServerRegistryCoordinator> real) {
            coordinator = std::make_shared<SlowPermitHandOver>(std::move(real), [&desktop, desktopChanges] {
                if (desktopChanges) desktop->switchToSpace(2);
            });
            return coordinator;
        });
        desktop = &fixture.desktop;
        fixture.ready();
        // The application takes far longer to come forward than activation waits, so the Accessibility
        // fallback is asked to make it frontmost.
        fixture.desktop.addFault(SimulatedFault{.call = "activate", .processIdentifier = viewer, .latency = 60});
        fixture.choose(fixture.photo);
        ASSERT_EQ(coordinator->issued->size(), 1u) << "one permit for the request";
        const auto& permit = coordinator->issued->front();
        EXPECT_EQ(permit->isRevoked(), desktopChanges);
        const auto lines = fixture.desktop.log();
        const bool written = std::find(lines.begin(), lines.end(), "setAttributeValue pid=20 element=0 AXFrontmost") != lines.end();
        EXPECT_EQ(written, !desktopChanges);
        EXPECT_EQ(fixture.request->applicationFrontmostFallbackWrittenAt().has_value(), !desktopChanges);
    }
}

}  // namespace
