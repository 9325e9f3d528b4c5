#include <gtest/gtest.h>

#include <QtGui/QKeyEvent>
#include <QtGui/QPaintEvent>
#include <QtTest/QTest>

#include "Support/SimulatedSystem/SimulatedScreens.hpp"
#include "VindrelAppQtTests/Panels/WindowSwitcher/SwitcherControllerHarness.hpp"
#include "VindrelAppQtTests/Panels/WindowSwitcher/SwitcherViewFixtures.hpp"
#include "VindrelApp/Diagnostics/WindowSwitchFeedbackDiagnostics.hpp"
#include "VindrelApp/Panels/Shared/PanelShortcutWindow.hpp"
#include "VindrelApp/Panels/WindowSwitcher/WindowSwitcherContentView.hpp"
#include "VindrelApp/Panels/WindowSwitcher/SwitcherPerformanceTelemetry.hpp"
#include "VindrelApp/Panels/WindowSwitcher/WindowResultTableView.hpp"
#include "VindrelApp/Panels/WindowSwitcher/WindowSwitcherPanelController.hpp"
#include "VindrelApp/Panels/WindowSwitcher/WindowSwitcherTableAdapter.hpp"
#include "VindrelCore/Domain/Shortcuts/KeyboardModifierFlags.hpp"
#include "VindrelCore/Support/Logger.hpp"

namespace vindrel {
namespace {

using qt_test_support::numberedWindows;
using qt_test_support::SwitcherControllerHarness;
using test_support::SimulatedScreens;

// Carries no display. Tests in which the display matters build their own scope with a display
// number as the last argument.
const RecentPanelScope allWindows = RecentPanelScope::allWindows(std::nullopt);

// This program's windows as the window manager would bring them forward.
class RecordingOwnApplication final : public OwnApplicationInterface {
public:
    // Window numbers in the order the panel asked to bring them forward with the keyboard. An
    // empty list therefore proves that a panel was shown without asking for the focus.
    std::vector<std::uint32_t> keyRequests;
    std::int32_t processIdentifier() override { return SwitcherControllerHarness::ownPid; }
    std::vector<OwnWindowInfo> windows() override { return {}; }
    bool isHidden() override { return false; }
    void unhideWithoutActivation() override {}
    void setActivationPolicy(ApplicationActivationPolicy) override {}
    void activateIgnoringOtherApps() override {}
    void deminiaturize(std::uint32_t) override {}
    void makeKeyAndOrderFront(std::uint32_t windowNumber) override { keyRequests.push_back(windowNumber); }
};

// Windows and screens are in place before the controller is built, so a test body starts with
// three listed windows, one 1440 by 900 screen and a hidden panel at generation 0.
struct PanelControllerTests : ::testing::Test {
    PanelControllerTests() {
        world.publish(numberedWindows(3));
        screens->setScreens({SimulatedScreens::screen({0, 0, 1440, 900}, 1, true)});
        WindowSwitcherPanelController::Dependencies dependencies;
        dependencies.viewController = world.makeDependencies();
        dependencies.screens = screens;
        // Stays at 1440 by 900 even when a test replaces the screens, so only the screen list
        // changes in those tests.
        dependencies.coordinates = [] { return ScreenCoordinates(QRectF(0, 0, 1440, 900)); };
        dependencies.ownApplication = ownApplication;
        // Reads the field at the moment of the call, so a test chooses the held keys by setting
        // heldFlags before it starts an inline search.
        dependencies.sessionModifierFlags = [this] { return heldFlags; };
        dependencies.feedbackDiagnostics = &feedbackDiagnostics;
        // The callback receives the message first, but the pair stores the title first.
        // Expectations on feedback must use the order title, message.
        dependencies.showFeedback = [this](const std::string& message, const std::string& title) {
            feedback.emplace_back(title, message);
        };
        // The dependencies are moved away here, so each of them has to be filled in above this
        // call.
        panel = std::make_unique<WindowSwitcherPanelController>(
            world.settings, world.registry, [] {}, [this] { ++sessionCancels; }, std::move(dependencies));
    }
    ~PanelControllerTests() override {
        // The panel goes first, then the harness settles while the fixture's members still exist.
        // Work left queued by the panel thus runs with the panel already gone but with the state
        // captured by the fixture's lambdas still valid.
        panel.reset();
        world.settle();
    }

    WindowSwitcherViewController& view() const { return panel->switcherViewController(); }
    SearchCommandField& field() const { return view().contentView().searchField(); }
    // Delivers one press straight to the search field, with the text chosen by the caller.
    // sendEvent is synchronous and passes through event filters, so the field's text can be
    // checked on the next line, and no release event follows as it would with QTest::keyClick.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers, const QString& text) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(&field(), &event);
    }

    // Must stay ahead of the screens, whose initializer dereferences this harness's executor.
    SwitcherControllerHarness world{false};
    std::shared_ptr<SimulatedScreens> screens = std::make_shared<SimulatedScreens>(*world.executor);
    std::shared_ptr<RecordingOwnApplication> ownApplication = std::make_shared<RecordingOwnApplication>();
    // The controller gets a plain pointer to this object, so it has to outlive the panel. Being
    // declared before the panel ensures that even without the explicit reset in the destructor.
    WindowSwitchFeedbackDiagnostics feedbackDiagnostics{nullptr};
    std::vector<std::pair<std::string, std::string>> feedback;
    std::uint64_t heldFlags = 0;
    int sessionCancels = 0;
    std::unique_ptr<WindowSwitcherPanelController> panel;
};

// Walks one panel through its operations without resetting it, so each expected generation builds
// on the previous step. Preparing a hold adds nothing; hide, search, recent, window close and
// cancel add one each, which takes the counter from 0 to 5.
TEST_F(PanelControllerTests, EachOperationMovesTheSessionStateAsItsRowSays) {
    EXPECT_EQ(panel->presentationGeneration(), 0U);
    // A hide while hidden still ends a hold being prepared.
    panel->prepareRecentHold(allWindows);
    EXPECT_EQ(panel->preparedRecentHoldScope(), allWindows);
    EXPECT_EQ(panel->presentationGeneration(), 0U);
    EXPECT_FALSE(panel->isPanelVisible());
    panel->hidePanel();
    EXPECT_EQ(panel->presentationGeneration(), 1U);
    EXPECT_FALSE(panel->preparedRecentHoldScope());

    panel->showSearch();
    EXPECT_EQ(panel->presentationGeneration(), 2U);
    EXPECT_TRUE(panel->searchOwnsKeyboard());
    EXPECT_FALSE(panel->searchAwaitingModifierRelease());
    EXPECT_TRUE(panel->pendingKeyPresentationStartedAt());
    EXPECT_TRUE(panel->isPanelVisible());
    EXPECT_EQ(panel->window().windowTitle(), QStringLiteral("Vindrel Search Windows"));
    // Search takes the keyboard through the window manager.
    EXPECT_EQ(ownApplication->keyRequests.size(), 1U);

    panel->showRecent(RecentPanelScope::frontmostApplication(100, "Editor", std::nullopt));
    EXPECT_EQ(panel->presentationGeneration(), 3U);
    EXPECT_FALSE(panel->searchOwnsKeyboard());
    EXPECT_EQ(panel->window().windowTitle(), QStringLiteral("Vindrel Current App Windows"));

    // Closing the window advances the generation but leaves the pending start time set. The cancel
    // further down is the step that clears it.
    panel->windowWillClose();
    EXPECT_EQ(panel->presentationGeneration(), 4U);
    EXPECT_TRUE(panel->pendingKeyPresentationStartedAt());

    // Earlier steps may already have cancelled work in the registry, so the count is taken just
    // before the cancel and only its growth is checked.
    const std::size_t cancels = world.registry->count("cancel");
    panel->cancelSwitcherSession();
    EXPECT_EQ(panel->presentationGeneration(), 5U);
    EXPECT_EQ(sessionCancels, 1);
    EXPECT_GT(world.registry->count("cancel"), cancels);
    EXPECT_FALSE(panel->isPanelVisible());
    EXPECT_FALSE(panel->pendingKeyPresentationStartedAt());
}

// Presenting a prepared hold leaves the generation at 0, unlike showSearch and showRecent, because
// it continues what prepareRecentHold began. The application that had the focus must keep it,
// hence the show-without-activating attribute and the empty request list.
TEST_F(PanelControllerTests, AHoldShowsWithoutTakingTheKeyboard) {
    panel->prepareRecentHold(allWindows);
    panel->presentPreparedRecentHold();
    EXPECT_TRUE(panel->isPanelVisible());
    EXPECT_EQ(panel->window().windowTitle(), QStringLiteral("Vindrel Recent Windows"));
    EXPECT_TRUE(panel->window().testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(ownApplication->keyRequests.empty());
    EXPECT_EQ(panel->presentationGeneration(), 0U);
}

// Escape has two outcomes depending on the mode. In a search, typed into the field, it hides the
// panel once, so the generation rises by exactly one and the session callback stays silent. In a
// recent list, sent to the window, it runs the session cancel callback as well as hiding.
TEST_F(PanelControllerTests, EscapeClosesASearchAndCancelsARecentSession) {
    panel->showSearch();
    const std::uint64_t generation = panel->presentationGeneration();
    QTest::keyClick(&field(), Qt::Key_Escape);
    EXPECT_FALSE(panel->isPanelVisible());
    EXPECT_FALSE(panel->searchOwnsKeyboard());
    EXPECT_EQ(panel->presentationGeneration(), generation + 1);
    EXPECT_EQ(sessionCancels, 0);

    panel->showRecent(allWindows);
    QTest::keyClick(&panel->window(), Qt::Key_Escape);
    EXPECT_EQ(sessionCancels, 1);
    EXPECT_FALSE(panel->isPanelVisible());
}

TEST_F(PanelControllerTests, CompletingAHoldActivatesOnlyWhatAHoldPrepared) {
    panel->prepareRecentHold(allWindows);
    // Starting a search replaces the hold prepared above, so the completion below has nothing to
    // activate.
    panel->showSearch();
    std::vector<bool> answers;
    // The answer is checked before the harness settles, so an absent outcome must be reported
    // within the call itself. Settling afterwards shows that no activation was queued either.
    panel->completeRecentHold([&](auto outcome) { answers.push_back(outcome.has_value()); });
    EXPECT_EQ(answers, std::vector<bool>{false});
    world.settle();
    EXPECT_EQ(world.registry->count("begin"), 0U);
    panel->hidePanel();

    // In hold mode without a prepared scope (it was already taken) the selection is still activated.
    panel->prepareRecentHold(allWindows);
    panel->presentPreparedRecentHold();
    // No completion callback is given here; the activation has to go ahead without one.
    panel->completeRecentHold({});
    EXPECT_FALSE(panel->preparedRecentHoldScope());
    world.settle();
    EXPECT_EQ(world.registry->count("begin"), 1U);
}

// Rebasing moves a prepared hold onto fresh data only while the panel is hidden and the requested
// scope equals the prepared one in kind, process and display. Each row changes one of these
// conditions, and a rebase is recognised by a further ended session in the registry.
TEST_F(PanelControllerTests, ARebaseNeedsTheSameHiddenScope) {
    const RecentPanelScope application = RecentPanelScope::frontmostApplication(100, "Editor", 1);
    struct Case {
        const char* name;
        RecentPanelScope asked;
        bool visible;
        bool rebased;
    };
    const std::vector<Case> cases{
        {"same", application, false, true},
        {"another case", RecentPanelScope::allWindows(1), false, false},
        {"another display", RecentPanelScope::frontmostApplication(100, "Editor", 2), false, false},
        {"another process", RecentPanelScope::frontmostApplication(101, "Editor", 1), false, false},
        {"visible", application, true, false},
    };
    for (const Case& test : cases) {
        panel->prepareRecentHold(application);
        if (test.visible) panel->presentPreparedRecentHold();
        // Taken after preparing and presenting, so that sessions ended by those steps are not
        // mistaken for the rebase.
        const std::size_t ended = world.registry->count("endSession");
        panel->rebasePreparedRecentHold(test.asked);
        EXPECT_EQ(world.registry->count("endSession") > ended, test.rebased) << test.name;
        // Drops the prepared scope and any visible panel, so the next row starts from a hidden
        // panel.
        panel->hidePanel();
    }
}

// The user still holds command when the search begins, so letters arrive with the Meta modifier
// and would not count as plain typing. The controller takes such presses over and types them,
// until a press without the modifier shows that it has been released.
TEST_F(PanelControllerTests, InlineSearchTypesWithTheHoldModifierDownUntilItIsReleased) {
    // Has to be set before beginInlineSearch, which waits for a release only if the modifiers it
    // is given are actually held.
    heldFlags = KeyboardModifierFlags::command;
    panel->prepareRecentHold(allWindows);
    panel->presentPreparedRecentHold();
    panel->beginInlineSearch({HotkeyModifier::command}, "");
    EXPECT_TRUE(panel->searchOwnsKeyboard());
    EXPECT_TRUE(panel->searchAwaitingModifierRelease());
    EXPECT_FALSE(panel->preparedRecentHoldScope());
    // A shown panel asks for the keyboard on the turn after the letters that began the search.
    EXPECT_TRUE(ownApplication->keyRequests.empty());
    world.settle();
    EXPECT_EQ(ownApplication->keyRequests.size(), 1U);
    // A second start only types its letters into the search under way.
    const std::uint64_t generation = panel->presentationGeneration();
    // The empty modifier list does not end the wait begun by the first call, and the unchanged
    // generation shows that no new presentation started.
    panel->beginInlineSearch({}, "z");
    EXPECT_TRUE(panel->searchAwaitingModifierRelease());
    EXPECT_EQ(panel->presentationGeneration(), generation);
    EXPECT_EQ(field().text(), QStringLiteral("z"));

    press(Qt::Key_A, Qt::MetaModifier, QStringLiteral("a"));
    EXPECT_EQ(field().text(), QStringLiteral("za"));
    // Option was not part of the hold, so this is left alone as a possible shortcut. It does not
    // count as a release either: command is still down and the wait goes on.
    QKeyEvent optionToo(QEvent::KeyPress, Qt::Key_B, Qt::MetaModifier | Qt::AltModifier, QStringLiteral("b"));
    EXPECT_FALSE(panel->interceptSearchEvent(optionToo));
    EXPECT_TRUE(panel->searchAwaitingModifierRelease());
    // Shift is allowed beside the held modifier.
    press(Qt::Key_C, Qt::MetaModifier | Qt::ShiftModifier, QStringLiteral("C"));
    EXPECT_EQ(field().text(), QStringLiteral("zaC"));

    // Release is read from the event's own modifiers, since heldFlags still reports command here.
    // The press that reveals it is not intercepted, so it can reach the field as ordinary typing,
    // and from then on a Meta press is left alone too.
    QKeyEvent released(QEvent::KeyPress, Qt::Key_D, Qt::NoModifier, QStringLiteral("d"));
    EXPECT_FALSE(panel->interceptSearchEvent(released));
    EXPECT_FALSE(panel->searchAwaitingModifierRelease());
    QKeyEvent later(QEvent::KeyPress, Qt::Key_E, Qt::MetaModifier, QStringLiteral("e"));
    EXPECT_FALSE(panel->interceptSearchEvent(later));
}

// Waiting needs a non-empty set of modifiers, all of them held. The first case names none although
// command is down; the second names command and option while only command is down. Both still
// start a search that owns the keyboard.
TEST_F(PanelControllerTests, InlineSearchInterceptsNothingWithoutHeldModifiers) {
    struct Case {
        std::vector<HotkeyModifier> modifiers;
        std::uint64_t held;
    };
    for (const Case& test : {Case{{}, KeyboardModifierFlags::command},
                             Case{{HotkeyModifier::command, HotkeyModifier::option}, KeyboardModifierFlags::command}}) {
        heldFlags = test.held;
        panel->prepareRecentHold(allWindows);
        panel->beginInlineSearch(test.modifiers, "");
        EXPECT_TRUE(panel->searchOwnsKeyboard());
        EXPECT_FALSE(panel->searchAwaitingModifierRelease());
        QKeyEvent typed(QEvent::KeyPress, Qt::Key_A, Qt::MetaModifier, QStringLiteral("a"));
        EXPECT_FALSE(panel->interceptSearchEvent(typed));
        panel->hidePanel();
    }
}

TEST_F(PanelControllerTests, ThePanelIsCentredAtItsPreferredSizeInsideTheMargin) {
    // An empty list has no application column: 420 wide.
    world.publish({});
    panel->showRecent(allWindows);
    // The 420 expected below holds only without an application column, so the test stops here if
    // there is one.
    ASSERT_EQ(view().tableAdapter().applicationColumnWidth(), 0);
    const double height = view().preferredSwitcherContentHeight();
    WindowFrame frame = panel->windowFrame();
    EXPECT_EQ(frame.width, 420);
    // The preferred content height counts only above a floor of 44. The tolerance of 1 leaves room
    // for rounding to whole pixels.
    EXPECT_NEAR(frame.height, std::max(44.0, height), 1);
    // Centring gives x = (1440 - 420) / 2 = 510.
    EXPECT_NEAR(frame.x, (1440 - 420) / 2.0, 1);
    EXPECT_NEAR(frame.y, (900 - frame.height) / 2.0, 1);

    // With the column the panel widens by it and its spacing.
    panel->hidePanel();
    world.publish(numberedWindows(3));
    panel->showRecent(allWindows);
    const double column = view().tableAdapter().applicationColumnWidth();
    ASSERT_GT(column, 0);
    // The column is added to the base width together with 6 points of spacing; a column of 80
    // would give 80 + 6 + 420 = 506.
    EXPECT_NEAR(panel->windowFrame().width, column + 6 + 420, 1);

    // A screen too narrow for the margin: the minimum width wins over the margin.
    screens->setScreens({SimulatedScreens::screen({0, 0, 400, 300}, 1, true)});
    world.publish({});
    panel->showRecent(allWindows);
    // Of the 400 points of screen width the panel takes 360, leaving 40 beside it.
    EXPECT_EQ(panel->windowFrame().width, 360);
    EXPECT_GE(panel->windowFrame().height, 44);
}

// Coordinates run upwards, so a frame's top is y + height and growing downwards means lowering y.
// The visible frame is inset by 24 on each side, leaving x from 24 to 1416 and y from 24 to 876.
// The function is static and works on its arguments alone, so no panel needs to be shown.
TEST_F(PanelControllerTests, SearchFramesGrowDownFromAFixedTop) {
    const WindowFrame visible{0, 0, 1440, 900};
    struct Case {
        WindowFrame current;
        double requested;
        WindowFrame expected;
    };
    // In the third row the top is 600, so at most 600 - 24 = 576 of the requested 2000 fits. In
    // the fourth the top of 1000 drops to 876 and y becomes 876 - 300 = 576, while the width is
    // cut to 1440 - 48 = 1392. In the last the top of 40 rises to 24 + 99 = 123.
    const std::vector<Case> cases{
        // Grows downwards: the top edge (y + height) stays at 600.
        {{500, 400, 420, 200}, 400, {500, 200, 420, 400}},
        // Shrinks to the 99-point floor under the same top.
        {{500, 400, 420, 200}, 10, {500, 501, 420, 99}},
        // Never below the inset bottom edge.
        {{500, 400, 420, 200}, 2000, {500, 24, 420, 576}},
        // A top above the inset area comes down to it; too far right moves left; wider than the area narrows.
        {{1300, 800, 2000, 200}, 300, {24, 576, 1392, 300}},
        // A top too low for the floor rises to the floor.
        {{500, 0, 420, 40}, 50, {500, 24, 420, 99}},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(WindowSwitcherPanelController::searchResizeFrame(test.current, test.requested, visible), test.expected);
    }
}

TEST_F(PanelControllerTests, AResizeWithTheSameSizeOnTheSameScreenSetsNoFrame) {
    panel->showRecent(allWindows);
    // The view asks for its size through this callback, which the controller installs. The test
    // stops here if it is empty rather than calling it.
    ASSERT_TRUE(view().requestResizeRecentPanel);
    view().requestResizeRecentPanel(QSizeF(500, 300));
    // Read after the first resize, so the following checks count only the repeats of the same
    // size.
    const std::size_t changes = panel->frameChangeCount();
    const WindowFrame frame = panel->windowFrame();
    EXPECT_EQ(frame.width, 500);
    EXPECT_EQ(frame.height, 300);
    view().requestResizeRecentPanel(QSizeF(500, 300));
    EXPECT_EQ(panel->frameChangeCount(), changes);

    // The same size after the screen's visible frame changed is applied again.
    ScreenInfo smaller = SimulatedScreens::screen({0, 0, 1440, 900}, 1, true);
    // Only the visible part shrinks, not the screen itself. A height of 300 centred in 600 puts y
    // at 150 instead of 300, so the frame must be set again although the size is unchanged.
    smaller.visibleFrame = {0, 0, 1440, 600};
    screens->setScreens({smaller});
    view().requestResizeRecentPanel(QSizeF(500, 300));
    EXPECT_EQ(panel->frameChangeCount(), changes + 1);
    EXPECT_NEAR(panel->windowFrame().y, 150, 1);
}

// A letter that narrows the search's list shrinks the panel once the letter's repaint is out (the shrink uncovers the
// windows behind, which the display repaints first); a panel that grows does so at once; a panel hidden meanwhile
// keeps no shrink.
TEST_F(PanelControllerTests, ASearchShrinksOnlyOnceTheRepaintOfWhatNarrowedItIsOut) {
    panel->showSearch();
    ASSERT_TRUE(view().requestResizeRecentPanel);
    view().requestResizeRecentPanel(QSizeF(500, 400));
    const double tall = panel->windowFrame().height;
    ASSERT_NEAR(tall, 400, 1);
    view().requestResizeRecentPanel(QSizeF(500, 150));
    EXPECT_EQ(panel->windowFrame().height, tall) << "before the repaint";
    // The window paints (offscreen, Qt paints only what it shows, so the paint is sent as the display would ask).
    const auto paint = [&] {
        QPaintEvent event(panel->window().rect());
        QApplication::sendEvent(&panel->window(), &event);
    };
    // The paint only releases the shrink; it is applied by the executor afterwards, so the window
    // is not resized while its paint event is being handled.
    paint();
    EXPECT_EQ(panel->windowFrame().height, tall) << "inside the repaint";
    world.executor->runUntilIdle();
    EXPECT_NEAR(panel->windowFrame().height, 150, 1);

    view().requestResizeRecentPanel(QSizeF(500, 400));
    EXPECT_NEAR(panel->windowFrame().height, 400, 1) << "growing waits for nothing";

    // No paint comes: applied a moment later all the same.
    view().requestResizeRecentPanel(QSizeF(500, 200));
    // Without a paint a timer applies the shrink, and 0.06 seconds must be enough for it to fire.
    world.executor->advance(0.06);
    EXPECT_NEAR(panel->windowFrame().height, 200, 1);

    view().requestResizeRecentPanel(QSizeF(500, 400));
    view().requestResizeRecentPanel(QSizeF(500, 150));
    // Hiding has to drop the waiting shrink. Both routes that could still apply it, a paint and
    // the timer, are tried below, and the height stays at the 400 set before.
    panel->hidePanel();
    paint();
    world.executor->advance(0.06);
    EXPECT_NEAR(panel->windowFrame().height, 400, 1) << "a hidden panel's shrink is dropped";
}

TEST_F(PanelControllerTests, LosingTheKeyboardHidesOnlyASearchButResigningHidesAll) {
    panel->showRecent(allWindows);
    // The panel must have been given the focus first; a resign is ignored by a panel that never
    // had it, as the next test shows.
    panel->windowDidBecomeKey();
    panel->windowDidResignKey();
    EXPECT_TRUE(panel->isPanelVisible());
    panel->applicationDidResignActive();
    EXPECT_FALSE(panel->isPanelVisible());

    panel->showSearch();
    panel->windowDidResignKey();
    EXPECT_FALSE(panel->isPanelVisible());

    // The application active through another of its windows: a hold shown meanwhile closes with it.
    panel->applicationDidBecomeActive();
    panel->prepareRecentHold(allWindows);
    panel->presentPreparedRecentHold();
    panel->applicationDidResignActive();
    EXPECT_FALSE(panel->isPanelVisible());
    EXPECT_FALSE(panel->preparedRecentHoldScope());
}

// The window system reports the application's loss of focus late: after the search panel that had it closed,
// while a hold shown without the focus is under way. That hold stays.
TEST_F(PanelControllerTests, AResignFromAnEarlierPresentationLeavesTheHold) {
    for (const bool holdShown : {false, true}) {
        SCOPED_TRACE(holdShown ? "hold shown" : "hold prepared");
        // Gives the focus to a search and closes it with Escape, without yet reporting the resign.
        // The hide has to forget that focus, otherwise the late resign would be charged to the
        // hold that follows.
        panel->showSearch();
        panel->applicationDidBecomeActive();
        panel->windowDidBecomeKey();
        QTest::keyClick(&field(), Qt::Key_Escape);
        ASSERT_FALSE(panel->isPanelVisible());

        panel->prepareRecentHold(allWindows);
        if (holdShown) panel->presentPreparedRecentHold();
        // An unchanged generation proves that the resign did not hide anything, which matters for
        // the hold that is only prepared and so has no visible panel to check.
        const std::uint64_t generation = panel->presentationGeneration();
        panel->applicationDidResignActive();
        EXPECT_EQ(panel->presentationGeneration(), generation);
        EXPECT_EQ(panel->isPanelVisible(), holdShown);
        EXPECT_EQ(panel->preparedRecentHoldScope(), allWindows);
        panel->hidePanel();
    }

    // Nor does a panel that never had the focus close on a resign.
    panel->prepareRecentHold(allWindows);
    panel->presentPreparedRecentHold();
    panel->applicationDidResignActive();
    EXPECT_TRUE(panel->isPanelVisible());
}

// Both calls hand their text to the feedback callback at once, without the harness being settled.
// The changed source is also counted in the diagnostics object, under its own kind.
TEST_F(PanelControllerTests, SourceProblemsAreTalliedAndShown) {
    panel->showSourceChangedFeedback(WindowSwitcherPreparationPhase::readingFocus, -1);
    panel->showSourceVerificationTimeout(WindowSwitcherPreparationPhase::readingFocus, 0.4);
    ASSERT_EQ(feedback.size(), 2U);
    EXPECT_EQ(feedback[0], std::make_pair(std::string("Switching Interrupted"),
                                          std::string("The active window changed. Please try switching again.")));
    EXPECT_EQ(feedback[1],
              std::make_pair(std::string("Switching Took Too Long"), std::string("Please try switching again.")));
    EXPECT_EQ(feedbackDiagnostics.tally().counts.at(WindowSwitchFeedbackKind::sourceChanged), 1);
}

// The switcher's timing lines of a test, whatever the environment says.
std::vector<std::string> performanceLines(ScopedLogCapture& log, const std::string& event) {
    std::vector<std::string> lines;
    for (const std::string& message : log.sink().messages())
        if (message.starts_with("event=" + event + " ")) lines.push_back(message);
    return lines;
}

// Forces verbose timing for the life of the object. The channel is shared between tests, so the
// destructor clears the override even when a failed ASSERT leaves the test early.
struct VerbosePerformanceLog {
    VerbosePerformanceLog() { SwitcherPerformanceTelemetry::channel().setVerboseForTesting(true); }
    ~VerbosePerformanceLog() { SwitcherPerformanceTelemetry::channel().setVerboseForTesting(std::nullopt); }
};

// Both durations start at the moment the content was ready, not at each other: the key window
// comes at 0.0625 and the first draw at 0.0625 + 0.0625 = 0.125. These steps are exact binary
// fractions, so the logged text can be compared literally.
TEST_F(PanelControllerTests, TheFirstTableDrawAndTheKeyWindowAreTimedFromTheReadyContentOnce) {
    const VerbosePerformanceLog verbose;
    ScopedLogCapture log;
    panel->showSearch();
    const double ready = *panel->pendingKeyPresentationStartedAt();
    world.executor->advance(0.0625);
    panel->windowDidBecomeKey();
    WindowResultTableView& table = view().contentView().tableView();
    ASSERT_TRUE(table.hasNextDraw());
    world.executor->advance(0.0625);
    table.grab();
    EXPECT_FALSE(table.hasNextDraw());
    // A second draw must not add a line, since the hook was used up by the first.
    table.grab();

    EXPECT_EQ(performanceLines(log, "window-key"), std::vector<std::string>{"event=window-key duration=0.0625"});
    EXPECT_EQ(performanceLines(log, "first-table-draw"),
              std::vector<std::string>{"event=first-table-draw duration=0.125"});
    // Becoming key does not restart the clock.
    EXPECT_EQ(panel->pendingKeyPresentationStartedAt(), ready);
    EXPECT_EQ(performanceLines(log, "present-return").size(), 1U);
    EXPECT_EQ(performanceLines(log, "next-main-turn").size(), 1U);

    // After a hide nothing is pending: neither a key window nor a late first draw is timed.
    panel->showRecent(allWindows);
    panel->hidePanel();
    panel->windowDidBecomeKey();
    // The hook of the hidden presentation is still set in the table and runs on the next draw, but
    // it must find its presentation over and log nothing.
    ASSERT_TRUE(table.hasNextDraw());
    table.grab();
    EXPECT_EQ(performanceLines(log, "window-key").size(), 1U);
    EXPECT_EQ(performanceLines(log, "first-table-draw").size(), 1U);
}

// With verbose output off, the key window after 0.015625 seconds goes unlogged, while the first
// draw at 0.015625 + 0.046875 = 0.0625 is slow enough to be written.
TEST_F(PanelControllerTests, QuietTimingLinesOnlyForSlowSteps) {
    SwitcherPerformanceTelemetry::channel().setVerboseForTesting(false);
    ScopedLogCapture log;
    panel->showSearch();
    world.executor->advance(0.015625);
    panel->windowDidBecomeKey();
    world.executor->advance(0.046875);
    view().contentView().tableView().grab();
    // No ASSERT stands between the override and this reset, so it is reached without a guard
    // object. The lines checked below are already captured.
    SwitcherPerformanceTelemetry::channel().setVerboseForTesting(std::nullopt);
    EXPECT_TRUE(performanceLines(log, "window-key").empty());
    EXPECT_EQ(performanceLines(log, "first-table-draw"), std::vector<std::string>{"event=first-table-draw duration=0.0625"});
}

// The desktop scope is saved without notice, so the number of listed windows reveals whether a
// refresh took place: two for the current desktop, three for all desktops.
TEST_F(PanelControllerTests, AHistoryChangeRefreshesLoadedListsButNotAHoldInProgress) {
    // One window on another desktop: whether it is listed follows the desktop scope the lists last read.
    std::vector<WindowItem> windows = numberedWindows(3);
    windows[2].isOnCurrentSpace = false;
    world.publish(windows);
    const auto listed = [&] { return view().resultsModel().results().size(); };
    const auto saveQuietly = [&](SwitcherDesktopScope scope) {
        AppSettings settings = world.settings->current();
        settings.switcherDesktopScope = scope;
        // Nobody is told: only a refresh reads it.
        world.settings->save(settings, false);
    };
    ASSERT_EQ(view().resultsModel().settings().switcherDesktopScope, SwitcherDesktopScope::currentDesktop);
    saveQuietly(SwitcherDesktopScope::allDesktops);

    // Before any list was loaded there is nothing to refresh.
    panel->historyDidChange();
    EXPECT_EQ(view().resultsModel().settings().switcherDesktopScope, SwitcherDesktopScope::currentDesktop);

    panel->showRecent(allWindows);
    // Showing the list does not read the saved scope by itself, so the window on the other desktop
    // is still missing until the history change below.
    ASSERT_EQ(listed(), 2U);
    panel->historyDidChange();
    EXPECT_EQ(listed(), 3U);
    panel->hidePanel();

    // A hold keeps its list while the gesture runs, and refreshes once it is completing.
    saveQuietly(SwitcherDesktopScope::currentDesktop);
    panel->prepareRecentHold(allWindows);
    panel->presentPreparedRecentHold();
    ASSERT_FALSE(view().isCompletingRecentHold);
    ASSERT_EQ(listed(), 3U);
    panel->historyDidChange();
    EXPECT_EQ(listed(), 3U);
    // Set by hand to stand for the end of the gesture. The same call that was held back above now
    // refreshes the list, and the count falls from three to two.
    view().isCompletingRecentHold = true;
    panel->historyDidChange();
    EXPECT_EQ(listed(), 2U);
}

}  // namespace
}  // namespace vindrel
