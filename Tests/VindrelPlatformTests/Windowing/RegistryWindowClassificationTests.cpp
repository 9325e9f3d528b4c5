/*
 * Checks small classification helpers against a simulated desktop: the window number lookup, the
 * split of roles into primary and other windows, the display list and the accessibility
 * permission. The fixture supplies the simulated interfaces, and a test bends them through faults
 * or changed settings before calling the helper. Several tests clear the call log first and
 * compare it afterwards, so they also fix which system calls a helper may make.
 */
#include <gtest/gtest.h>

#include "VindrelPlatform/Accessibility/AccessibilityPermission.hpp"
#include "VindrelPlatform/Windowing/AccessibilityWindowRoleClassifier.hpp"
#include "VindrelPlatform/Windowing/ActiveDisplayProvider.hpp"
#include "VindrelPlatform/Windowing/NativeWindowIDProvider.hpp"
#include "VindrelPlatformTests/Support/AccessibilityDesktopFixture.hpp"

using namespace vindrel;
using test_support::AccessibilityDesktopFixture;
using test_support::SimulatedDesktop;
using test_support::SimulatedFault;

namespace {

using ClassificationTests = AccessibilityDesktopFixture;

// Builds a fault for one named call. The default error serves tests in which only the failure
// itself matters.
SimulatedFault failing(std::string call, std::optional<std::int32_t> error = 1) {
    SimulatedFault fault;
    fault.call = std::move(call);
    fault.error = error;
    return fault;
}

}  // namespace

// The variable is compared as an exact string, without trimming or reading it as a truth value: "
// 1" and "true" both leave the lookup on. The constructor's flag turns it off even with no
// variable set.
TEST_F(ClassificationTests, OnlyTheExactValueOneTurnsTheWindowNumberLookupOff) {
    for (const char* value : {"true", " 1", "1 ", "0", ""}) {
        const NativeWindowIDProvider provider({{"VINDREL_DISABLE_PRIVATE_WINDOW_ID", value}}, false, ax);
        EXPECT_TRUE(provider.isAvailable()) << '"' << value << '"';
        EXPECT_FALSE(provider.isDisabled);
    }
    clearLog();
    const NativeWindowIDProvider off({{"VINDREL_DISABLE_PRIVATE_WINDOW_ID", "1"}}, false, ax);
    EXPECT_TRUE(off.isDisabled);
    EXPECT_FALSE(off.isAvailable());
    const NativeWindowIDProvider forced({}, true, ax);
    EXPECT_TRUE(forced.isDisabled);
    EXPECT_EQ(forced.windowID(open(5)), std::nullopt);
    // Turned off, the lookup is not even asked for.
    EXPECT_EQ(world.log(), std::vector<std::string>{});

    // A lookup function that cannot be found makes the provider unavailable but not disabled, so
    // callers can tell a missing function from a deliberate setting.
    desktop.addFault(failing("windowNumberFunction"));
    const NativeWindowIDProvider missing({}, false, ax);
    EXPECT_FALSE(missing.isAvailable());
    EXPECT_FALSE(missing.isDisabled);
}

// Element 77 was never opened, so its lookup yields no number. The bent lookup reports success and
// still gives none, so the success code alone does not make a number valid.
TEST_F(ClassificationTests, AFailedLookupOrNumberZeroGivesNone) {
    const AXElement window = open(5);
    EXPECT_EQ(numbers.windowID(window), 5u);
    EXPECT_EQ(numbers.windowID(AXElement{pid, 77}), std::nullopt);
    bendNumber(5, AXErrorCode::success);
    EXPECT_EQ(numbers.windowID(window), std::nullopt);
}

// Role and subrole must both be acceptable: a sheet is refused even with the standard subrole.
// Names are compared exactly, so "axwindow" and a subrole with a trailing space are refused as
// well.
TEST(AccessibilityWindowRoleClassifierTests, PrimaryRolesAndSubroles) {
    struct Case {
        const char* role;
        const char* subrole;
        bool primary;
    };
    for (const Case& c : std::initializer_list<Case>{{"AXWindow", "AXStandardWindow", true},
                                                     {"AXWindow", "AXUnknown", true},
                                                     {"AXWindow", "", true},
                                                     {"", "", true},
                                                     {"", "AXStandardWindow", true},
                                                     {"AXWindow", "AXSystemDialog", false},
                                                     {"AXWindow", "AXDialog", false},
                                                     {"AXWindow", "AXFloatingWindow", false},
                                                     {"AXSheet", "", false},
                                                     {"AXSheet", "AXStandardWindow", false},
                                                     {"axwindow", "AXStandardWindow", false},
                                                     {"AXWindow", "AXStandardWindow ", false}}) {
        EXPECT_EQ(AccessibilityWindowRoleClassifier::isPrimaryWindow(c.role, c.subrole), c.primary)
            << '"' << c.role << "\" \"" << c.subrole << '"';
    }
}

TEST_F(ClassificationTests, DisplaysMarkExactlyTheMainOne) {
    EXPECT_EQ(ActiveDisplayProvider::activeDisplays(*system.displays),
              (std::vector<DisplayInfo>{{1, {0, 0, 1920, 1080}, true}}));
    // Display 4 is the main one but is listed second. The result keeps the given order and marks
    // it by identifier, not by position.
    desktop.setDisplays({{9, {1920, -200, 2560, 1440}, {{1, 0}}, 1}, {4, {0, 0, 1920, 1080}, {{2, 0}}, 2}}, 4);
    EXPECT_EQ(ActiveDisplayProvider::activeDisplays(*system.displays),
              (std::vector<DisplayInfo>{{9, {1920, -200, 2560, 1440}, false}, {4, {0, 0, 1920, 1080}, true}}));
    // A rectangle written with a negative extent still has a positive width.
    desktop.setDisplays({{9, {1920, 0, -2560, 1440}, {{1, 0}}, 1}}, 9);
    // Only the extent changes sign and the origin stays at 1920. Normalising the whole rectangle
    // would have moved its left edge to 1920 - 2560 = -640.
    EXPECT_EQ(ActiveDisplayProvider::activeDisplays(*system.displays),
              (std::vector<DisplayInfo>{{9, {1920, 0, 2560, 1440}, true}}));
}

// The log shows that a failed list call is the last one made: no display is queried afterwards. An
// empty list gives the same answer without any error, so callers cannot tell the two apart.
TEST_F(ClassificationTests, ADisplayErrorOrNoDisplayGivesTheEmptyList) {
    desktop.addFault(failing("activeDisplayList", 1001));
    clearLog();
    EXPECT_TRUE(ActiveDisplayProvider::activeDisplays(*system.displays).empty());
    EXPECT_EQ(world.log(), std::vector<std::string>{"activeDisplayList"});
    desktop.clearFaults();
    desktop.setDisplays({}, 1);
    EXPECT_TRUE(ActiveDisplayProvider::activeDisplays(*system.displays).empty());
}

// The plain check uses the call without options, while the request passes its prompt flag on
// unchanged. The request also reaches the system when trust is already granted, and its answer is
// not taken from an earlier check.
TEST_F(ClassificationTests, TrustComesFromTheInterfaceAndThePromptIsPassedThrough) {
    desktop.setTrusted(false);
    clearLog();
    EXPECT_FALSE(AccessibilityPermission::isTrusted(ax));
    EXPECT_FALSE(AccessibilityPermission::requestIfNeeded(ax, false));
    desktop.setTrusted(true);
    EXPECT_TRUE(AccessibilityPermission::requestIfNeeded(ax, true));
    EXPECT_EQ(world.log(), (std::vector<std::string>{"isProcessTrusted", "isProcessTrustedWithOptions prompt=false",
                                                     "isProcessTrustedWithOptions prompt=true"}));
}
