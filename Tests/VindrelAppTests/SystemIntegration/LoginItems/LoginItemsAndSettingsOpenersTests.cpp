/*
 * Checks how settings pages are opened and how launch at login is switched, using fakes that
 * record what they are asked to do. The openers pass candidate addresses to a URL opener until one
 * succeeds. The controller reads the service's raw status first and registers or unregisters only
 * where that status calls for it.
 */
#include <gtest/gtest.h>

#include "Support/SimulatedSystem/SimulatedSystemServices.hpp"
#include "VindrelApp/SystemIntegration/Accessibility/AccessibilitySettingsOpener.hpp"
#include "VindrelApp/SystemIntegration/LoginItems/LoginItemController.hpp"
#include "VindrelApp/SystemIntegration/LoginItems/LoginItemsSettingsOpener.hpp"
#include "VindrelApp/SystemIntegration/SystemSettingsLinks.hpp"

using namespace vindrel;
using test_support::RecordingUrlOpener;
using test_support::SimulatedLoginItemService;

namespace {

TEST(SystemSettingsLinksTests, StopsAtTheFirstAddressThatOpensAndSkipsNonAddresses) {
    RecordingUrlOpener opener;
    opener.opens = {"b:second", "c:third"};
    // "a:first" is tried and refused, the next two never reach the opener, and "b:second" opens,
    // so "c:third" is not tried.
    EXPECT_TRUE(SystemSettingsLinks::openFirst(opener, {"a:first", "not an address", "-x:y", "b:second", "c:third"}));
    EXPECT_EQ(opener.attempts, (std::vector<std::string>{"a:first", "b:second"}));
    // A scheme has to be present and begin with a letter; none of these qualifies, so the attempt
    // count stays at 2.
    EXPECT_FALSE(SystemSettingsLinks::openFirst(opener, {"", ":x", "1a:x"}));
    EXPECT_EQ(opener.attempts.size(), 2u);
}

TEST(SystemSettingsLinksTests, OpenersUseTheLinuxPages) {
    RecordingUrlOpener opener;
    opener.opensEverything = true;
    // There is no Accessibility permission to grant on X11.
    EXPECT_FALSE(AccessibilitySettingsOpener::openPrivacySettings(opener));
    EXPECT_TRUE(opener.attempts.empty());

    EXPECT_TRUE(LoginItemsSettingsOpener::openLoginItemsSettings(opener, {{"XDG_CONFIG_HOME", "/home/a b/.config"}}));
    EXPECT_EQ(opener.attempts, std::vector<std::string>{"file:///home/a%20b/.config/autostart"});
    // The opener would accept any address, so the failure comes from the relative HOME, which
    // gives no absolute path to build on.
    EXPECT_FALSE(LoginItemsSettingsOpener::openLoginItemsSettings(opener, {{"HOME", "relative"}}));
}

TEST(LoginItemControllerTests, ChangesOnlyWhatTheStatusCallsFor) {
    struct Case {
        std::int64_t raw;
        LaunchAtLoginSystemStatus status;
        std::vector<std::string> whenOn;
        std::vector<std::string> whenOff;
    };
    // An item awaiting approval needs no second registration but can be withdrawn, and a service
    // that is not found gets no call at all. For an unknown status, including an unrecognised
    // value such as 7, the request is sent in both directions.
    const std::vector<Case> cases = {
        {LoginItemServiceStatus::enabled, LaunchAtLoginSystemStatus::enabled, {}, {"unregister"}},
        {LoginItemServiceStatus::notRegistered, LaunchAtLoginSystemStatus::notRegistered, {"register"}, {}},
        {LoginItemServiceStatus::requiresApproval, LaunchAtLoginSystemStatus::requiresApproval, {}, {"unregister"}},
        {LoginItemServiceStatus::notFound, LaunchAtLoginSystemStatus::unavailable, {}, {}},
        {LoginItemServiceStatus::unreadable, LaunchAtLoginSystemStatus::unknown, {"register"}, {"unregister"}},
        {7, LaunchAtLoginSystemStatus::unknown, {"register"}, {"unregister"}},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.raw);
        SimulatedLoginItemService service;
        service.rawStatus = entry.raw;
        EXPECT_EQ(LoginItemController::status(service), entry.status);
        LoginItemController::setEnabled(true, service);
        EXPECT_EQ(service.calls, entry.whenOn);
        // Leaves only the calls of the switch-off to compare. The fake's status must still be the
        // raw value set above: the notRegistered row expects no unregister even though register
        // was just called.
        service.calls.clear();
        LoginItemController::setEnabled(false, service);
        EXPECT_EQ(service.calls, entry.whenOff);
    }
}

TEST(LoginItemControllerTests, TheServiceErrorReachesTheCaller) {
    SimulatedLoginItemService service;
    service.fails = true;
    // setEnabled() must let the service's exception through, so the caller can tell that the
    // change did not happen.
    EXPECT_THROW(LoginItemController::setEnabled(true, service), LoginItemServiceError);
}

}  // namespace
