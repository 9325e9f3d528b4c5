/*
 * Checks what the launch-at-login setting shows and does for each registration status the system
 * can report. One test covers the decisions: whether a register or unregister call is needed, and
 * which value the control should take. Another covers the texts and flags for each status combined
 * with the saved and the selected preference. A last, separate test covers the fixed texts for
 * window rules, which are handed out by reference.
 */
#include <gtest/gtest.h>

#include "VindrelCore/Presentation/LaunchAtLoginPresentation.hpp"
#include "VindrelCore/Presentation/WindowRulesPresentation.hpp"

using namespace vindrel;
using Status = LaunchAtLoginSystemStatus;
using Change = LaunchAtLoginSystemChange;

namespace {
constexpr const char* os = "Debian GNU/Linux";
// Only the size of this list is used, to work out how many rows the presentation table needs. A
// new status has to be added here by hand, along with its four rows.
const std::vector<Status> allStatuses{Status::enabled, Status::notRegistered, Status::requiresApproval,
                                      Status::unavailable, Status::unknown};
}  // namespace

TEST(LaunchAtLoginPresentationTests, RegistrationChangeAndControlValuePerStatus) {
    struct Case {
        Status status;
        Change wantedOn, wantedOff;
        std::optional<bool> controlValue;
    };
    // A change is requested only when the system does not already match the wish. A status waiting
    // for approval counts as on, so wanting it on asks for nothing. With an unknown status both
    // wishes lead to a call, since neither can be taken as already met, while an unavailable one
    // never does.
    const std::vector<Case> cases{
        {Status::enabled, Change::none, Change::unregisterItem, true},
        {Status::notRegistered, Change::registerItem, Change::none, false},
        {Status::requiresApproval, Change::none, Change::unregisterItem, true},
        {Status::unavailable, Change::none, Change::none, std::nullopt},
        {Status::unknown, Change::registerItem, Change::unregisterItem, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(launchAtLoginSystemChangeNeeded(true, c.status), c.wantedOn);
        EXPECT_EQ(launchAtLoginSystemChangeNeeded(false, c.status), c.wantedOff);
        EXPECT_EQ(preferredControlValue(c.status), c.controlValue);
        // A status that tells on from off overrides the saved preference. For unavailable and
        // unknown there is no control value, so the saved preference is kept; hence both saved
        // values are tried.
        for (bool saved : {false, true})
            EXPECT_EQ(LaunchAtLoginPresentation::selectedPreference(saved, c.status), c.controlValue.value_or(saved));
    }
}

TEST(LaunchAtLoginPresentationTests, PresentationForEveryStatusAndPreferencePair) {
    // Marks rows whose help text repeats the status text, so the long string is not written twice.
    // The comparison below replaces it with the row's text.
    const std::string sameAsText = "<same>";
    struct Case {
        Status status;
        bool saved, selected;
        std::string text, help;
        bool attention, action;
    };
    const std::string turnOff = "Will turn off after automatic saving.";
    const std::string stopHelp = "The preference will be saved automatically to stop Vindrel from launching at login.";
    const std::string turnOn = "Will turn on after automatic saving. Debian GNU/Linux may ask for approval in Login Items.";
    const std::string registerHelp =
        "The preference will be saved automatically to register Vindrel with Debian GNU/Linux Login Items.";
    const std::string stillRegistered = "The preference is saved, but Debian GNU/Linux still has a Login Item registered.";
    const std::string syncTail = " The preference will be saved automatically to keep Vindrel's setting in sync.";
    const std::string moveText = "Move Vindrel to Applications before Debian GNU/Linux can register it.";
    const std::string moveHelp =
        "You can choose the preference now. Registration becomes available when Vindrel is in Applications.";
    const std::string unknownHelp =
        "Open Login Items settings or refresh status to check whether Vindrel can launch at login.";
    // Equal flags describe how the system stands against the saved preference; different flags
    // describe a pending save. Apart from unavailable, a pending save that needs a system change
    // says "Will turn on" or "Will turn off", while one the system already satisfies ends in
    // syncTail. For example, enabled with saved false and selected true needs no registration, so
    // only the setting is brought in line. Attention is set for every pending save, and the
    // settings action is never offered when going from on to off.
    const std::vector<Case> cases{
        {Status::unavailable, true, true, moveText, moveHelp, false, false},
        {Status::unavailable, false, false, moveText, moveHelp, false, false},
        {Status::unavailable, false, true, "Will turn on after automatic saving when Vindrel is in Applications.",
         "Move Vindrel to Applications so Debian GNU/Linux can register it.", true, false},
        {Status::unavailable, true, false, turnOff,
         "The preference will be saved automatically to keep Vindrel from launching at login.", true, false},
        {Status::enabled, true, true, "Enabled in Debian GNU/Linux Login Items.",
         "Vindrel is set to launch automatically when you sign in.", false, false},
        {Status::enabled, false, false, stillRegistered, sameAsText, true, true},
        {Status::enabled, false, true, "Enabled in Debian GNU/Linux Login Items." + syncTail, sameAsText, true, false},
        {Status::enabled, true, false, turnOff, stopHelp, true, false},
        {Status::requiresApproval, true, true, "Needs approval in System Settings before it can launch at login.",
         "Approve Vindrel in Debian GNU/Linux Login Items to allow launch at login.", true, true},
        {Status::requiresApproval, false, false, stillRegistered, sameAsText, true, true},
        {Status::requiresApproval, false, true, "Needs approval in System Settings." + syncTail, sameAsText, true, true},
        {Status::requiresApproval, true, false, turnOff, stopHelp, true, false},
        {Status::notRegistered, true, true, "The preference is saved, but Debian GNU/Linux Launch at Login is off.",
         sameAsText, true, true},
        {Status::notRegistered, false, false, "Launch at Login is off.",
         "Vindrel will not launch automatically when you sign in.", false, false},
        {Status::notRegistered, false, true, turnOn, registerHelp, true, true},
        {Status::notRegistered, true, false, "Off in Debian GNU/Linux Login Items." + syncTail, sameAsText, true, false},
        {Status::unknown, true, true, "Launch at Login status is unknown.", unknownHelp, true, true},
        {Status::unknown, false, false, "Launch at Login status is unknown.", unknownHelp, true, true},
        {Status::unknown, false, true, turnOn, registerHelp, true, true},
        {Status::unknown, true, false, turnOff, stopHelp, true, false},
    };
    for (const auto& c : cases) {
        const auto p = LaunchAtLoginPresentation::current(c.saved, c.selected, c.status, os);
        const auto label = c.text + " saved=" + std::to_string(c.saved);
        EXPECT_EQ(p.statusText, c.text) << label;
        EXPECT_EQ(p.statusHelp, c.help == sameAsText ? c.text : c.help) << label;
        EXPECT_EQ(p.showsAttention, c.attention) << label;
        EXPECT_EQ(p.showsSystemSettingsAction, c.action) << label;
        // The control stays enabled even when registration is unavailable, because the preference
        // can be chosen ahead of time.
        EXPECT_TRUE(p.controlEnabled) << label;
        EXPECT_EQ(p.statusAccessibilityLabel, "Launch at Login status");
        EXPECT_EQ(p.controlHelp, "Start Vindrel automatically when you sign in.");
        EXPECT_EQ(p.openSystemSettingsHelp, "Open Debian GNU/Linux Login Items settings to approve or review Vindrel.");
    }
    // Five statuses times two saved and two selected values make 20 rows. This catches a missing
    // row by count, so a row replaced by a duplicate would still add up.
    EXPECT_EQ(cases.size(), 4 * allStatuses.size());
}

TEST(LaunchAtLoginPresentationTests, WindowRulesTextsAreOneSharedValue) {
    // The reference is essential: a plain auto would copy the value, and the address comparison on
    // the next line would then fail.
    const auto& rules = WindowRulesPresentation::current();
    EXPECT_EQ(&rules, &WindowRulesPresentation::current());
    EXPECT_EQ(rules, (WindowRulesPresentation{
                         "Ignored Windows", "Ignored applications",
                         "Applications in this list are hidden from all Vindrel lists.", "Ignored window titles",
                         "Add title text or wildcard patterns. Matching windows are hidden from Vindrel lists."}));
}
