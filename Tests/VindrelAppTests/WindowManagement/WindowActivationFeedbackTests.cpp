/*
 * Checks which activation outcomes produce a message for the user, and with what kind, title and
 * text. The first test runs a table of hand-built outcomes through WindowActivationFeedback::make,
 * together with the interaction and a request that is either current or superseded, and compares
 * the whole optional result. The second checks how feedback kinds map to the kinds used for
 * diagnostics.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "VindrelApp/WindowManagement/WindowActivationFeedback.hpp"
#include "VindrelCore/Support/Clock.hpp"

using namespace vindrel;

namespace {

using Resolution = WindowActivationResolution;
using Reason = WindowActivationFailureReason;
using Kind = WindowActivationFeedback::Kind;

// The message is filled in for every outcome, so a row that expects no feedback or other wording
// shows that make decides this itself. Success is set apart from the resolution, which lets a row
// combine a failed resolution with a successful result.
CoordinatedWindowActivation activation(Resolution resolution, std::optional<Reason> reason, bool success = false) {
    CoordinatedWindowActivation activation;
    activation.resolution = resolution;
    activation.result.success = success;
    activation.result.failureReason = reason;
    activation.result.message = "The result's own message.";
    return activation;
}

}  // namespace

TEST(WindowActivationFeedbackTests, OnlyFailuresTheUserShouldSeeGiveFeedback) {
    struct Case {
        const char* name;
        CoordinatedWindowActivation activation;
        WindowActivationInteraction interaction;
        // When true, a second request begins before make is called, so the one passed in is no
        // longer the latest.
        bool requestSuperseded;
        std::optional<WindowActivationFeedback> feedback;
    };
    using enum WindowActivationInteraction;
    const WindowActivationFeedback couldNotSwitch{Kind::couldNotSwitch, "Could Not Switch Window", "The result's own message."};
    const WindowActivationFeedback unavailable{Kind::windowUnavailable, "Window Unavailable", "The result's own message."};
    // Closed windows get fixed wording, while the two kinds above carry the result's own message
    // through.
    const WindowActivationFeedback closed{Kind::windowClosed, "Window Closed", "This window has closed."};
    // Several rows differ in one input only, so a failure points at that input. A failure without
    // a reason gives couldNotSwitch for a current request and nothing for a superseded one; a
    // closed target gives a message for singleTarget and none for closedWindowRecovery.
    const std::vector<Case> cases{
        {"superseded", activation(Resolution::superseded, Reason::superseded), singleTarget, false, std::nullopt},
        {"failed, request superseded", activation(Resolution::failed, std::nullopt), singleTarget, true, std::nullopt},
        {"closed, request superseded", activation(Resolution::targetClosed, Reason::targetClosed), singleTarget, true,
         std::nullopt},
        {"failed, unconfirmed selection", activation(Resolution::failed, Reason::windowSelectionUnconfirmed), singleTarget,
         false, couldNotSwitch},
        {"failed, no reason", activation(Resolution::failed, std::nullopt), closedWindowRecovery, false, couldNotSwitch},
        {"failed, unavailable", activation(Resolution::failed, Reason::targetUnavailable), singleTarget, false, unavailable},
        {"failed, application gone", activation(Resolution::failed, Reason::applicationUnavailable), singleTarget, false,
         std::nullopt},
        {"failed but successful", activation(Resolution::failed, std::nullopt, true), singleTarget, false, std::nullopt},
        {"closed, single target", activation(Resolution::targetClosed, Reason::targetClosed), singleTarget, false, closed},
        {"closed, recovering", activation(Resolution::targetClosed, Reason::targetClosed), closedWindowRecovery, false,
         std::nullopt},
        {"exact", activation(Resolution::exactWindow, std::nullopt, true), singleTarget, false, std::nullopt},
        {"inferred", activation(Resolution::inferredWindow, std::nullopt, true), singleTarget, false, std::nullopt},
        {"modal", activation(Resolution::modalWindow, std::nullopt, true), singleTarget, false, std::nullopt},
        {"application fallback", activation(Resolution::applicationFallback, std::nullopt, true), singleTarget, false,
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock clock;
        // Built anew for each row, so a request superseded in one row cannot affect the next.
        WindowActivationRequests requests(clock);
        auto request = requests.begin(WindowItem{});
        if (c.requestSuperseded) requests.begin(WindowItem{});
        EXPECT_EQ(WindowActivationFeedback::make(c.activation, c.interaction, *request), c.feedback);
    }
}

TEST(WindowActivationFeedbackTests, EveryKindIsCountedUnderItsDiagnosticsKind) {
    EXPECT_EQ(feedbackKind(Kind::windowClosed), WindowSwitchFeedbackKind::windowClosed);
    EXPECT_EQ(feedbackKind(Kind::windowUnavailable), WindowSwitchFeedbackKind::windowUnavailable);
    EXPECT_EQ(feedbackKind(Kind::couldNotSwitch), WindowSwitchFeedbackKind::couldNotSwitch);
}
