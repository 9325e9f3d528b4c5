/*
 * Checks how a snapshot of window focus is turned into a status and the evidence behind it. Tests
 * start from the snapshot made by read(), fill in the focused, main, modal or primary windows, and
 * pass it to the policy's static functions. The first test covers the order of the rules by window
 * number alone. The next two add maps from window numbers to identities, taken before and after
 * the read, and the last covers the skip rule and the comparison of identities.
 */
#include <gtest/gtest.h>

#include "Support/WindowRegistryFixtures.hpp"
#include "VindrelCore/Domain/Windowing/RegistryWindowFocusVerificationPolicy.hpp"
#include "VindrelCore/Support/Logger.hpp"

using namespace vindrel;
using Policy = RegistryWindowFocusVerificationPolicy;
using Status = WindowFocusVerificationStatus;
using Evidence = WindowFocusVerificationEvidence;
using Result = WindowFocusVerificationResult;

namespace vindrel {
// Declared in the namespace of the result type, because GoogleTest finds PrintTo by
// argument-dependent lookup. Failed comparisons then show the status and evidence as text instead
// of raw bytes.
void PrintTo(const WindowFocusVerificationResult& result, std::ostream* out) {
    *out << "(" << toString(result.status) << ", " << toString(result.evidence) << ")";
}
}  // namespace vindrel

namespace {

// A candidate from a number (or none) and flags: P primary, M blocking modal, F reports focused,
// m reports main, T is the target's element, C classified.
RegistryWindowFocusCandidate window(std::optional<std::int64_t> number, std::string_view flags = "PC") {
    RegistryWindowFocusCandidate c;
    c.nativeWindowNumber = number;
    // The flags are case-sensitive, so 'M' and 'm' set different fields. A flag that is left out
    // sets its field to false, which makes window(20, "M") a modal that is neither primary nor
    // classified.
    c.isPrimary = flags.find('P') != flags.npos;
    c.isBlockingModal = flags.find('M') != flags.npos;
    c.reportsFocused = flags.find('F') != flags.npos;
    c.reportsMain = flags.find('m') != flags.npos;
    c.matchesTargetElement = flags.find('T') != flags.npos;
    c.classificationAvailable = flags.find('C') != flags.npos;
    return c;
}

// The target is window 10 unless a case says otherwise.
RegistryWindowFocusSnapshot read() {
    // No focused, main or modal window and no primary windows are filled in, so each case adds
    // just the facts its rule needs. Complete classification has to be switched on by the case as
    // well.
    RegistryWindowFocusSnapshot s;
    s.expectedWindowNumber = 10;
    s.targetAvailable = true;
    return s;
}

WindowIdentity identity(std::int64_t number, std::uint64_t node, std::int32_t pid = 42) {
    WindowIdentity id;
    // Node and process ids come from small integers, so two calls with the same arguments describe
    // the same registered window. Changing the node while keeping the number gives a different
    // window that reuses that number.
    id.nodeID = test_support::testNode(node);
    id.processInstanceID = test_support::testProcess(pid);
    id.bundleIdentifier = "org.example.app";
    id.processIdentifier = pid;
    id.windowNumber = number;
    return id;
}

}  // namespace

// Each case is built so that the named rule decides, often with facts present that a later rule
// would read differently. The position of a case in the list matters, because the end of the test
// picks some of them by index.
TEST(RegistryWindowFocusVerificationPolicyTests, ResolveRulesWinInOrderAndFallBack) {
    struct Case {
        const char* name;
        RegistryWindowFocusSnapshot snapshot;
        Result expected;
    };
    std::vector<Case> cases;
    auto add = [&](const char* name, auto build, Result expected) {
        // Every case gets a fresh snapshot, so nothing set by one builder reaches the next. The
        // builder parameter is auto because each lambda has its own type.
        RegistryWindowFocusSnapshot s = read();
        build(s);
        cases.push_back({name, s, expected});
    };
    // 1-3: modal windows come first, the focused one before any separately reported one.
    add("focused modal", [](auto& s) { s.focusedWindow = window(20, "M"); s.blockingModalWindow = window(30, "M"); },
        {Status::blockedByModalWindow, Evidence::accessibilityFocusedWindow});
    add("reported modal", [](auto& s) { s.focusedWindow = window(10); s.blockingModalWindow = window(30, "M"); },
        {Status::blockedByModalWindow, Evidence::none});
    add("main modal", [](auto& s) { s.focusedWindow = window(10); s.mainWindow = window(30, "M"); },
        {Status::blockedByModalWindow, Evidence::accessibilityMainWindow});
    // 4: the frontmost on-screen primary window.
    add("front primary is target", [](auto& s) {
        // Window 20 has the focus, yet the target is matched: the front-to-back order is consulted
        // before the focused window.
        s.primaryWindows = {window(10), window(20)};
        s.frontToBackOnScreenWindowNumbers = {10, 20};
        s.focusedWindow = window(20);
    }, {Status::matched, Evidence::coreGraphicsFrontmostWindow});
    add("front primary is the focused other", [](auto& s) {
        // Here 20 is in front and the target is 10, so the answer is a different window. The
        // focused window is also 20, and the evidence names that instead of the window order.
        s.primaryWindows = {window(10), window(20)};
        s.frontToBackOnScreenWindowNumbers = {20, 10};
        s.focusedWindow = window(20);
    }, {Status::differentWindow, Evidence::accessibilityFocusedWindow});
    add("front walk skips non-primary numbers", [](auto& s) {
        // Window 99 is classified but not primary, so the walk passes over it and stops at 10, the
        // expected number.
        s.primaryWindows = {window(99, "C"), window(10)};
        s.frontToBackOnScreenWindowNumbers = {99, 10};
    }, {Status::matched, Evidence::coreGraphicsFrontmostWindow});
    // 5: the focused primary window, by number or by element.
    add("focused primary", [](auto& s) { s.focusedWindow = window(10); s.mainWindow = window(20); },
        {Status::matched, Evidence::accessibilityFocusedWindow});
    // Without a number there is nothing to compare with 10, so the element flag T makes the match.
    // The candidate also lacks C, which does not stop this rule.
    add("focused element without number", [](auto& s) { s.focusedWindow = window(std::nullopt, "PT"); },
        {Status::matched, Evidence::accessibilityFocusedWindow});
    // 6: exactly one primary window reporting focus.
    add("one reports focus", [](auto& s) {
        // The focused window has neither a number nor the element flag, so it cannot decide. Of
        // the two primary windows just 10 carries F, and that single report settles the match.
        s.primaryWindows = {window(20), window(10, "PF")};
        s.focusedWindow = window(std::nullopt, "P");
    }, {Status::matched, Evidence::targetWindowState});
    add("two report focus: the main window decides", [](auto& s) {
        // With F on both 10 and 20 the reports cancel out, even though one of them is the target.
        // The main window is 20, not 10, hence a different window.
        s.primaryWindows = {window(10, "PF"), window(20, "PF")};
        s.mainWindow = window(20);
    }, {Status::differentWindow, Evidence::accessibilityMainWindow});
    // 7-8: the main window, then exactly one primary reporting main.
    add("main primary", [](auto& s) { s.mainWindow = window(10); },
        {Status::matched, Evidence::accessibilityMainWindow});
    add("one reports main", [](auto& s) {
        // The same idea as for focus, one step later: 10 alone carries m, and the focused window
        // is not primary and has no number.
        s.primaryWindows = {window(10, "Pm"), window(20)};
        s.focusedWindow = window(std::nullopt, "C");
    }, {Status::matched, Evidence::targetWindowState});
    // 9: a sole primary window, only with complete classification and only as a match.
    add("sole primary is target", [](auto& s) {
        s.primaryWindows = {window(10)};
        s.hasCompleteWindowClassification = true;
    }, {Status::matched, Evidence::solePrimaryWindow});
    add("sole primary of another number", [](auto& s) {
        // A sole primary window can confirm the target but cannot rule it out. Window 20 is not
        // 10, and still the answer is indeterminate, not a different window.
        s.primaryWindows = {window(20)};
        s.hasCompleteWindowClassification = true;
        s.focusedWindow = window(std::nullopt, "C");
    }, {Status::indeterminate, Evidence::none});
    // The same single window 10 as in the matching case, but without complete classification it
    // proves nothing, as another primary window might exist.
    add("incomplete classification", [](auto& s) { s.primaryWindows = {window(10)}; },
        {Status::focusedWindowUnavailable, Evidence::none});
    // Fallbacks.
    add("target gone", [](auto& s) { s.targetAvailable = false; s.focusedWindow = window(10, "C"); },
        {Status::targetUnavailable, Evidence::none});
    // A focused primary window normally decides, but with no expected number there is nothing to
    // compare 20 with.
    add("no expected number", [](auto& s) { s.expectedWindowNumber.reset(); s.focusedWindow = window(20); },
        {Status::indeterminate, Evidence::none});

    for (const Case& c : cases) EXPECT_EQ(Policy::evaluate(c.snapshot), c.expected) << c.name;

    // The main-window rule wins when nothing else applies, and is named as such in the observed focus.
    RegistryWindowFocusSnapshot mainOnly = read();
    mainOnly.mainWindow = window(10);
    // A focused window that is present but has no number and is not primary must not hide the main
    // window.
    mainOnly.focusedWindow = window(std::nullopt, "C");
    EXPECT_EQ(Policy::evaluate(mainOnly), (Result{Status::matched, Evidence::accessibilityMainWindow}));
    EXPECT_EQ(Policy::observedFocus(mainOnly), (RegistryObservedWindowFocus{10, Evidence::accessibilityMainWindow}));
    // Inferred or modal-report evidence, or a window without number, observes nothing.
    EXPECT_EQ(Policy::observedFocus(cases[1].snapshot), std::nullopt);
    // Case 12 is the sole primary window and case 7 the focused element without a number; case 1
    // above is the reported modal. Inserting a case earlier in the list shifts these indices.
    EXPECT_EQ(Policy::observedFocus(cases[12].snapshot), std::nullopt);
    EXPECT_EQ(Policy::observedFocus(cases[7].snapshot), std::nullopt);
}

// A window can show up under a new number while it is still the same registered window. The
// snapshot expects 10 and sees 11, and the identity maps decide whether 11 may stand for 10.
TEST(RegistryWindowFocusVerificationPolicyTests, IdentityAwareEvaluationAcceptsOnlyAStableRenumbering) {
    ScopedLogCapture log;
    const WindowIdentity target = identity(10, 1);
    const WindowIdentity other = identity(20, 2);
    RegistryWindowFocusSnapshot renumbered = read();
    renumbered.focusedWindow = window(11);

    // Both maps name the new number as the target, whose own number maps back to it.
    const RegistryFocusIdentities agreeing{{10, target}, {11, target}, {20, other}};
    // The same map is passed as the state before and after the read, so nothing changed in
    // between. Both 10 and 11 lead to the target, which turns a plain mismatch of numbers into a
    // match.
    EXPECT_EQ(Policy::evaluate(renumbered, target, agreeing, agreeing),
              (Result{Status::matched, Evidence::accessibilityFocusedWindow}));
    // The assertion stops the test here if nothing was logged, since the lines below read the
    // first entry.
    ASSERT_EQ(log.sink().entries().size(), 1u);
    EXPECT_EQ(log.sink().entries()[0].category, "WindowFocusIdentity");
    EXPECT_EQ(log.sink().entries()[0].level, LogLevel::info);
    EXPECT_EQ(log.sink().messages()[0],
              "Focus identity matched pid=42 observed=11 canonical=10 evidence=accessibilityFocusedWindow");
    // Clearing the log lets the last check of this test speak for the refused cases alone.
    log.sink().clear();

    struct Case {
        const char* name;
        RegistryWindowFocusSnapshot snapshot;
        WindowIdentity target;
        RegistryFocusIdentities before, after;
        Result expected;
    };
    RegistryWindowFocusSnapshot otherFocused = read();
    otherFocused.focusedWindow = window(20);
    RegistryWindowFocusSnapshot unknownFocused = read();
    unknownFocused.focusedWindow = window(77);
    // The evidence shows how far a refusal got. When 11 belongs to the target before the read and
    // to another window after it, the result is indeterminate but keeps the focused-window
    // evidence. When the target itself does not fit, being number 12 where 10 is expected, or
    // registered under node 9 in the first map, the evidence is none. Numbers 20 and 77 stay a
    // different window, whether or not the maps know them.
    const std::vector<Case> cases{
        {"maps disagree after the read", renumbered, target, agreeing, {{10, target}, {11, other}, {20, other}},
         {Status::indeterminate, Evidence::accessibilityFocusedWindow}},
        {"another registered window", otherFocused, target, agreeing, agreeing,
         {Status::differentWindow, Evidence::accessibilityFocusedWindow}},
        {"a number neither map knows", unknownFocused, target, agreeing, agreeing,
         {Status::differentWindow, Evidence::accessibilityFocusedWindow}},
        {"target is not the expected window", renumbered, identity(12, 1), agreeing, agreeing,
         {Status::indeterminate, Evidence::none}},
        {"target not registered the same way", renumbered, target, {{10, identity(10, 9)}}, agreeing,
         {Status::indeterminate, Evidence::none}},
    };
    for (const Case& c : cases) EXPECT_EQ(Policy::evaluate(c.snapshot, c.target, c.before, c.after), c.expected) << c.name;
    // An accepted renumbering writes a log entry, and none of the cases above may do so.
    EXPECT_TRUE(log.sink().entries().empty());
}

// Selection looks at the main and the focused window together, and a doubt about either one
// prevents a match. The same maps serve as before and after, so these cases test the windows and
// not a change of registration.
TEST(RegistryWindowFocusVerificationPolicyTests, SelectionCheckIsStrict) {
    const WindowIdentity target = identity(10, 1);
    const RegistryFocusIdentities maps{{10, target}, {20, identity(20, 2)}};
    struct Case {
        const char* name;
        std::optional<RegistryWindowFocusCandidate> main, focused;
        Result expected;
    };
    // Several results differ from plain evaluation. A focused modal still blocks but gives no
    // evidence. Number 30, which the maps lack, is indeterminate here, while 20 is known to be
    // another window. An unnumbered focused window matches with the element flag T and is
    // indeterminate without it. A main window that lacks C spoils the result even when the focused
    // window is the target.
    const std::vector<Case> cases{
        {"both the target", window(10), window(10), {Status::matched, Evidence::accessibilityFocusedWindow}},
        {"main only", window(10), std::nullopt, {Status::matched, Evidence::accessibilityMainWindow}},
        {"neither", std::nullopt, std::nullopt, {Status::focusedWindowUnavailable, Evidence::none}},
        {"unclassified main", window(10, "P"), window(10), {Status::indeterminate, Evidence::none}},
        {"modal focused", window(10), window(20, "MC"), {Status::blockedByModalWindow, Evidence::none}},
        {"focused element without number", window(10), window(std::nullopt, "PCT"),
         {Status::matched, Evidence::accessibilityFocusedWindow}},
        {"unnumbered other element", window(10), window(std::nullopt, "PC"), {Status::indeterminate, Evidence::none}},
        {"other registered window", window(10), window(20), {Status::differentWindow, Evidence::none}},
        {"number the maps lack", window(10), window(30), {Status::indeterminate, Evidence::none}},
    };
    for (const Case& c : cases) {
        RegistryWindowFocusSnapshot s = read();
        // An empty optional in the case leaves that window absent from the snapshot.
        s.mainWindow = c.main;
        s.focusedWindow = c.focused;
        EXPECT_EQ(Policy::evaluateSelection(s, target, maps, maps), c.expected) << c.name;
    }
}

TEST(RegistryWindowFocusVerificationPolicyTests, SkipRuleAndSameRegisteredWindow) {
    // A match through the focused window allows the skip, and passing true as the second argument
    // takes it away again. Matches through the main window or the frontmost window are not enough,
    // even with false.
    EXPECT_TRUE(Policy::canSkipWindowActions({Status::matched, Evidence::accessibilityFocusedWindow}, false));
    EXPECT_FALSE(Policy::canSkipWindowActions({Status::matched, Evidence::accessibilityFocusedWindow}, true));
    EXPECT_FALSE(Policy::canSkipWindowActions({Status::matched, Evidence::accessibilityMainWindow}, false));
    EXPECT_FALSE(Policy::canSkipWindowActions({Status::matched, Evidence::coreGraphicsFrontmostWindow}, false));

    const WindowIdentity a = identity(10, 1);
    WindowIdentity b = a;
    // The element token and the title can change during a window's life, so they do not take part
    // in the comparison.
    b.accessibilityElementToken = 99;
    b.fallbackTitle = "Another title";
    EXPECT_TRUE(Policy::sameRegisteredWindow(a, b));
    // Losing the number on one side is enough to make the two differ, although node and process
    // still agree.
    b.windowNumber.reset();
    EXPECT_FALSE(Policy::sameRegisteredWindow(a, b));
    WindowIdentity noNode = a;
    noNode.nodeID.reset();
    EXPECT_FALSE(Policy::sameRegisteredWindow(a, noNode));
    // A missing node id equals another missing one, so an identity without a node still matches
    // itself, while the line above shows it does not match one that has a node.
    EXPECT_TRUE(Policy::sameRegisteredWindow(noNode, noNode));
}
