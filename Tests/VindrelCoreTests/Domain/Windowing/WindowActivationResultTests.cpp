/*
 * Checks the rules that decide whether an activation counts as successful, and how long to wait
 * between attempts. A focus verification pairs a status with its evidence; the activation result
 * stores both and derives from them whether to show feedback or record the window. The retry
 * policy then turns elapsed time and the last verification into delays. Expected times follow from
 * the values of the standard policy, so changing one of those values changes several numbers here.
 */
#include <gtest/gtest.h>

#include <limits>

#include "VindrelCore/Domain/Windowing/WindowActivationResult.hpp"
#include "VindrelCore/Domain/Windowing/WindowActivationRetryPolicy.hpp"
#include "VindrelCore/Domain/Windowing/WindowFocusVerification.hpp"

using namespace vindrel;
using namespace std::chrono_literals;
using Status = WindowFocusVerificationStatus;
using Evidence = WindowFocusVerificationEvidence;
using Reason = WindowActivationFailureReason;

namespace {

WindowItem itemOf(std::string bundle, std::string applicationName = "Notes") {
    // The process id is fixed, so items differ by bundle and application name alone.
    WindowItem item;
    item.identity.bundleIdentifier = std::move(bundle);
    item.identity.processIdentifier = 42;
    item.applicationName = std::move(applicationName);
    return item;
}

WindowActivationResult result(std::string bundle = "org.example.notes") {
    // Flags and optional fields keep their defaults, which describe an attempt that has not
    // succeeded and gives no reason. Tests switch on just what they need.
    WindowActivationResult r;
    r.item = itemOf(std::move(bundle));
    r.message = "Activated window.";
    return r;
}

}  // namespace

TEST(WindowFocusVerificationResultTests, PredicatesAndTheKeyboardFocusRule) {
    const WindowItem ordinary = itemOf("org.example.notes");
    const WindowItem preview = itemOf("com.apple.Preview");
    // A sole primary window is an indirect sign, so the match counts as inferred. That is enough
    // for an ordinary application but not for Preview, where a match must come from the focused
    // window; even main-window evidence is refused below.
    const WindowFocusVerificationResult inferred{Status::matched, Evidence::solePrimaryWindow};
    EXPECT_TRUE(inferred.matchesTarget());
    EXPECT_TRUE(inferred.isInferredMatch());
    EXPECT_TRUE(inferred.confirmsTarget(ordinary));
    EXPECT_FALSE(inferred.confirmsTarget(preview));
    EXPECT_FALSE((WindowFocusVerificationResult{Status::matched, Evidence::accessibilityMainWindow}.confirmsTarget(preview)));
    EXPECT_TRUE((WindowFocusVerificationResult{Status::matched, Evidence::accessibilityFocusedWindow}.confirmsTarget(preview)));
    // The bundle identifier is compared exactly, including case, so neither a longer identifier
    // nor another spelling gets the stricter rule.
    for (const char* bundle : {"com.apple.preview", "com.apple.Preview.helper", "COM.APPLE.PREVIEW"})
        EXPECT_FALSE(requiresKeyboardFocusEvidence(itemOf(bundle))) << bundle;

    // The status decides here, not the evidence: the frontmost-window evidence gives true with an
    // unavailable focused window and false with a match two checks further down.
    EXPECT_TRUE((WindowFocusVerificationResult{Status::focusedWindowUnavailable, Evidence::coreGraphicsFrontmostWindow}
                     .isApplicationOnlyEvidence()));
    EXPECT_TRUE((WindowFocusVerificationResult{Status::indeterminate, Evidence::none}.isApplicationOnlyEvidence()));
    EXPECT_FALSE((WindowFocusVerificationResult{Status::matched, Evidence::coreGraphicsFrontmostWindow}
                      .isApplicationOnlyEvidence()));
    EXPECT_FALSE((WindowFocusVerificationResult{Status::differentWindow, Evidence::solePrimaryWindow}
                      .isApplicationOnlyEvidence()));
    // A blocking modal is neither a match nor a confirmation, even though its evidence is the
    // focused window, the kind that confirms Preview.
    const WindowFocusVerificationResult modal{Status::blockedByModalWindow, Evidence::accessibilityFocusedWindow};
    EXPECT_TRUE(modal.isBlockedByModalWindow());
    EXPECT_FALSE(modal.matchesTarget());
    EXPECT_FALSE(modal.confirmsTarget(ordinary));
}

TEST(WindowFocusVerificationResultTests, JsonRefusesWhatNamesNoCase) {
    const Json valid = {{"status", "matched"}, {"evidence", "accessibilityMainWindow"}};
    EXPECT_EQ(decodeJson<WindowFocusVerificationResult>(valid),
              (WindowFocusVerificationResult{Status::matched, Evidence::accessibilityMainWindow}));
    EXPECT_EQ((WindowFocusVerificationResult{Status::indeterminate, Evidence::none}.toJson({})),
              (Json{{"status", "indeterminate"}, {"evidence", "none"}}));

    // Optional fields that are not set leave their keys out altogether, and decoding accepts their
    // absence. The required keys are different, as the cases below show.
    Json activation = result().toJson({});
    EXPECT_FALSE(activation.contains("focusVerificationStatus"));
    EXPECT_FALSE(activation.contains("failureReason"));
    EXPECT_EQ(decodeJson<WindowActivationResult>(activation), result());

    struct Case {
        const char* name;
        Json document;
        // Selects the type to decode, so both kinds of document can share one table.
        bool isActivationResult;
    };
    // Each broken document is a copy of a valid one with a single change, so the exception can be
    // traced to that change.
    Json missingActivationKey = activation;
    missingActivationKey.erase("raisedWindow");
    Json unknownReason = activation;
    unknownReason["failureReason"] = "quit";
    const std::vector<Case> failures{
        {"missing evidence", {{"status", "matched"}}, false},
        {"status in the wrong case", {{"status", "Matched"}, {"evidence", "none"}}, false},
        {"unknown evidence", {{"status", "matched"}, {"evidence", "quit"}}, false},
        {"missing required key", missingActivationKey, true},
        {"unknown failure reason", unknownReason, true},
    };
    for (const Case& c : failures) {
        if (c.isActivationResult) {
            EXPECT_THROW(decodeJson<WindowActivationResult>(c.document), JsonDecodeError) << c.name;
        } else {
            EXPECT_THROW(decodeJson<WindowFocusVerificationResult>(c.document), JsonDecodeError) << c.name;
        }
    }
}

TEST(WindowActivationResultTests, AcceptanceRecordingAndFeedback) {
    // A request can be accepted even though the selection was never confirmed. Being superseded
    // overrides that, and adding the application fallback as a second sign of acceptance does not
    // bring it back.
    WindowActivationResult unconfirmed = result();
    unconfirmed.usedAccessibility = true;
    unconfirmed.failureReason = Reason::windowSelectionUnconfirmed;
    EXPECT_TRUE(unconfirmed.activationRequestAccepted());
    unconfirmed.failureReason = Reason::superseded;
    unconfirmed.usedApplicationFallback = true;
    EXPECT_FALSE(unconfirmed.activationRequestAccepted());

    WindowActivationResult failed = result();
    // A failure without a reason is shown to the user. A closed target or an unavailable
    // application stays silent, an unavailable target is shown, and success ends the feedback even
    // while a reason is still set.
    EXPECT_TRUE(failed.shouldPresentFailureFeedback());
    failed.failureReason = Reason::targetClosed;
    EXPECT_FALSE(failed.shouldPresentFailureFeedback());
    failed.failureReason = Reason::applicationUnavailable;
    EXPECT_FALSE(failed.shouldPresentFailureFeedback());
    failed.failureReason = Reason::targetUnavailable;
    EXPECT_TRUE(failed.shouldPresentFailureFeedback());
    failed.success = true;
    EXPECT_FALSE(failed.shouldPresentFailureFeedback());

    for (const char* bundle : {"com.apple.Preview", "org.example.notes"}) {
        WindowActivationResult focused = result(bundle);
        focused.success = true;
        focused.targetWindowFocused = true;
        focused.focusVerificationEvidence = Evidence::accessibilityMainWindow;
        // The expected value depends on the bundle: main-window evidence is enough to record the
        // window for the example application but not for Preview. With focused-window evidence,
        // both are recorded.
        EXPECT_EQ(focused.canRecordRequestedWindow(), std::string(bundle) != "com.apple.Preview") << bundle;
        focused.focusVerificationEvidence = Evidence::accessibilityFocusedWindow;
        EXPECT_TRUE(focused.canRecordRequestedWindow()) << bundle;
    }

    // The fallback cannot tell which window came to the front. It may be recorded while
    // accessibility is not trusted, and no longer once it is.
    WindowActivationResult fallback = result();
    fallback.usedApplicationFallback = true;
    EXPECT_TRUE(fallback.canRecordRequestedWindow());
    fallback.accessibilityTrusted = true;
    EXPECT_FALSE(fallback.canRecordRequestedWindow());
}

TEST(WindowActivationResultTests, UnconfirmedSelectionRewritesOnlyItsFields) {
    // Fields that the call must clear start out true, and so do some that it must leave alone;
    // otherwise a missing or an unwanted write would go unnoticed.
    WindowActivationResult original = result();
    original.success = true;
    original.targetWindowFocused = true;
    original.focusedModalWindow = true;
    original.usedAccessibility = true;
    original.raisedWindow = true;
    original.focusVerificationStatus = Status::indeterminate;
    original.focusVerificationEvidence = Evidence::coreGraphicsFrontmostWindow;

    WindowActivationResult notFrontmost = original;
    // Set to true so that passing false is seen to clear it, not merely to leave it unset.
    notFrontmost.usedApplicationFallback = true;
    notFrontmost.markWindowSelectionUnconfirmed(false);
    // Starting from the original means that the accessibility flag, the raised flag and the
    // verification fields must come through unchanged.
    WindowActivationResult expected = original;
    expected.success = false;
    expected.targetWindowFocused = false;
    expected.focusedModalWindow = false;
    expected.usedApplicationFallback = false;
    expected.failureReason = Reason::windowSelectionUnconfirmed;
    expected.message = "Could not focus the selected window in Notes.";
    EXPECT_EQ(notFrontmost, expected);

    WindowActivationResult frontmost = original;
    // The argument says whether the application is in front. It sets the fallback flag and chooses
    // between the two messages.
    frontmost.markWindowSelectionUnconfirmed(true);
    EXPECT_TRUE(frontmost.usedApplicationFallback);
    EXPECT_EQ(frontmost.message, "Notes is active, but the selected window's keyboard focus could not be confirmed.");

    // An empty application name goes in unchanged.
    WindowActivationResult unnamed = original;
    unnamed.item.applicationName.clear();
    unnamed.markWindowSelectionUnconfirmed(true);
    EXPECT_EQ(unnamed.message, " is active, but the selected window's keyboard focus could not be confirmed.");
    // A second call on the same result replaces the message, so the method can be applied again
    // when the situation changes.
    unnamed.markWindowSelectionUnconfirmed(false);
    EXPECT_EQ(unnamed.message, "Could not focus the selected window in .");
}

// The bounds are computed from the policy's fields, so each part below changes one field of a copy
// and looks at which bounds move.
TEST(WindowActivationRetryPolicyTests, StandardValuesAndDerivedBounds) {
    const auto& standard = WindowActivationRetryPolicy::standard();
    EXPECT_EQ(standard.verificationCount(), 3);
    EXPECT_EQ(standard.maximumActivationCalls(), 3);
    EXPECT_EQ(standard.maximumWaitPerActivationCall(), 440ms);
    EXPECT_EQ(standard.maximumScheduledWait(), 2850ms);
    // The argument is the number of reactivations already made. The limit is 2, so 0, 1 and 2 pass
    // and 3 does not, which agrees with one first call plus two more in the maximum of 3.
    for (int calls : {0, 1, 2}) EXPECT_TRUE(standard.allowsReactivation(calls));
    EXPECT_FALSE(standard.allowsReactivation(3));

    WindowActivationRetryPolicy noPassiveDelays = standard;
    // There is one verification before the passive delays and one after each of them. Removing the
    // two delays of 180 and 250 ms brings the count from 3 to 1 and the scheduled wait from 2850
    // to 2420 ms.
    noPassiveDelays.passiveVerificationDelays.clear();
    EXPECT_EQ(noPassiveDelays.verificationCount(), 1);
    EXPECT_EQ(noPassiveDelays.maximumScheduledWait(), 2420ms);

    WindowActivationRetryPolicy noReactivation = standard;
    // Even with no reactivations allowed, a count of 0 passes, because the first activation is not
    // a reactivation.
    noReactivation.maximumReactivations = 0;
    EXPECT_TRUE(noReactivation.allowsReactivation(0));
    EXPECT_FALSE(noReactivation.allowsReactivation(1));

    WindowActivationRetryPolicy otherInterval = standard;
    // A field that affects none of the bounds checked here still takes part in equality.
    otherInterval.closedTargetEvidenceInterval = 50ms;
    EXPECT_NE(otherInterval, standard);

    // The constructor refuses bad values at once. These two calls differ in the sixth and the last
    // argument: 0 with 2 here, then 3 with -1.
    EXPECT_THROW(WindowActivationRetryPolicy(120ms, 800ms, 20ms, 40ms, 2, 0, 4, 4, 60ms, 60ms, {}, 2),
                 std::invalid_argument);
    EXPECT_THROW(WindowActivationRetryPolicy(120ms, 800ms, 20ms, 40ms, 2, 3, 4, 4, 60ms, 60ms, {}, -1),
                 std::invalid_argument);
}

TEST(WindowActivationRetryPolicyTests, DelaysCountElapsedTimeInWholeMilliseconds) {
    const auto& policy = WindowActivationRetryPolicy::standard();
    struct Case {
        bool frontmost;
        std::optional<double> settleStart;
        double now;
        WindowActivationRetryPolicy::Duration expected;
    };
    // For an application that is not yet frontmost, the delay is what remains of a 120 ms budget:
    // 50 ms after the start leaves 70, and 200 ms leaves nothing, not a negative value. Without a
    // usable start time the full budget applies. A frontmost application gets 60 ms even though 50
    // ms have passed, so elapsed time is not taken off there.
    const std::vector<Case> cases{
        {false, 10.0, 10.05, 70ms},
        {false, 10.0, 10.0504, 70ms},  // 50.4 ms counts as 50
        {false, 10.0, 10.0506, 69ms},  // 50.6 ms counts as 51
        {false, 10.0, 9.0, 120ms},     // a clock behind the start counts no time
        {false, 10.0, 10.2, 0ms},
        {false, std::nullopt, 10.2, 120ms},
        {false, std::nan(""), 10.2, 120ms},
        {true, 10.0, 10.05, 60ms},
    };
    for (const Case& c : cases)
        EXPECT_EQ(policy.initialVerificationDelay(c.frontmost, c.settleStart, c.now), c.expected)
            << c.frontmost << " " << c.now;

    using R = WindowFocusVerificationResult;
    // The first verification uses the initial delay passed in, here 33 ms, whatever the last
    // result was. Later ones ignore it. Without a result, or after a match, they wait 60 ms; after
    // a result that says nothing about the window, they take the passive delays in turn, 180 ms
    // for index 1 and 250 ms for index 2.
    EXPECT_EQ(policy.verificationDelay(0, 33ms, R{Status::indeterminate, Evidence::none}), 33ms);
    EXPECT_EQ(policy.verificationDelay(1, 33ms, std::nullopt), 60ms);
    EXPECT_EQ(policy.verificationDelay(1, 33ms, R{Status::matched, Evidence::none}), 60ms);
    EXPECT_EQ(policy.verificationDelay(1, 33ms, R{Status::indeterminate, Evidence::none}), 180ms);
    EXPECT_EQ(policy.verificationDelay(2, 33ms, R{Status::focusedWindowUnavailable, Evidence::none}), 250ms);
    // Budgets are whole durations, while clock readings are seconds as double, so 120 ms becomes
    // 0.12.
    EXPECT_DOUBLE_EQ(WindowActivationRetryPolicy::seconds(policy.newlyActivatedSettleBudget), 0.12);
}

// Clock readings are doubles and can be huge, infinite or NaN, while a duration is a whole count
// with a fixed range. Converting a double outside that range is undefined behaviour in C++, so the
// results at these limits need pinning.
TEST(WindowActivationRetryPolicyTests, RemainingHoldsAtTheLimitsOfTheDurationType) {
    using Duration = WindowActivationRetryPolicy::Duration;
    constexpr Duration longest = Duration::max();
    struct Case {
        Duration budget;
        double since;
        double now;
        Duration expected;
    };
    // The first budget is one nanosecond more than 9.0e9 seconds, and exactly 1 must remain. A
    // double cannot hold that count, so the subtraction has to be done on whole numbers. With a
    // start at infinity, the elapsed time is minus infinity or NaN; both count as no time passed
    // and leave the full budget. Too much elapsed time gives zero.
    const std::vector<Case> cases{
        {Duration(9'000'000'000'000'000'001), 0.0, 9.0e9, Duration(1)},
        {Duration(9'000'000'000'000'000'001), 0.0, 9.1e9, Duration::zero()},
        {longest, 0.0, 9.1e9, Duration(123'372'036'854'775'807)},
        {longest, 0.0, 9223372036.854, Duration(775'807)},  // the longest span in whole milliseconds
        {longest, 0.0, 9223372036.855, Duration::zero()},   // past the type's range: saturates
        {longest, 0.0, 1.0e300, Duration::zero()},
        {longest, -1.0e300, 1.0e300, Duration::zero()},     // the difference is infinite
        {longest, 0.0, std::numeric_limits<double>::infinity(), Duration::zero()},
        {longest, std::numeric_limits<double>::infinity(), 0.0, longest},
        {longest, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(), longest},
        {Duration::zero(), 0.0, 9.1e9, Duration::zero()},
    };
    // The raw count is printed next to both times, because the cases have no names.
    for (const Case& c : cases)
        EXPECT_EQ(WindowActivationRetryPolicy::remaining(c.budget, c.since, c.now), c.expected)
            << c.budget.count() << " since " << c.since << " now " << c.now;
}
