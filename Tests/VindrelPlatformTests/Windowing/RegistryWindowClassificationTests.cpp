#include <gtest/gtest.h>

#include <cmath>

#include "VindrelPlatform/Accessibility/AccessibilityPermission.hpp"
#include "VindrelPlatform/Windowing/AccessibilityWindowRoleClassifier.hpp"
#include "VindrelPlatform/Windowing/ActiveDisplayProvider.hpp"
#include "VindrelPlatform/Windowing/NativeWindowIDProvider.hpp"
#include "VindrelPlatformTests/Support/FakeAccessibility.hpp"

using namespace vindrel;
using test_support::FakeAccessibility;

namespace {

class FakeDisplays final : public DisplayInterface {
public:
    ActiveDisplayList list;
    std::uint32_t mainID = 0;
    std::map<std::uint32_t, WindowFrame> bounds;

    ActiveDisplayList activeDisplayList() override { return list; }
    std::uint32_t mainDisplayID() override { return mainID; }
    WindowFrame displayBounds(std::uint32_t display) override { return bounds[display]; }
    ObservationToken addDisplayChangeObserver(std::function<void()>) override { return 1; }
    void removeObserver(ObservationToken) override {}
};

}  // namespace

TEST(NativeWindowIDProviderTests, OnlyTheExactValueOneTurnsTheLookupOff) {
    FakeAccessibility ax;
    for (const char* value : {"true", " 1", "1 ", "0", ""}) {
        const NativeWindowIDProvider provider({{"VINDREL_DISABLE_PRIVATE_WINDOW_ID", value}}, false, ax);
        EXPECT_TRUE(provider.isAvailable()) << '"' << value << '"';
        EXPECT_FALSE(provider.isDisabled);
    }
    const NativeWindowIDProvider off({{"VINDREL_DISABLE_PRIVATE_WINDOW_ID", "1"}}, false, ax);
    EXPECT_TRUE(off.isDisabled);
    EXPECT_FALSE(off.isAvailable());
    const NativeWindowIDProvider forced({}, true, ax);
    EXPECT_TRUE(forced.isDisabled);
    EXPECT_EQ(forced.windowID(FakeAccessibility::window(10, 5)), std::nullopt);
    EXPECT_EQ(ax.callCount(), 0u);

    ax.offersWindowNumbers = false;
    const NativeWindowIDProvider missing({}, false, ax);
    EXPECT_FALSE(missing.isAvailable());
    EXPECT_FALSE(missing.isDisabled);
}

TEST(NativeWindowIDProviderTests, AFailedLookupOrNumberZeroGivesNone) {
    FakeAccessibility ax;
    const NativeWindowIDProvider provider({}, false, ax);
    const AXElement window = FakeAccessibility::window(10, 5);
    EXPECT_EQ(provider.windowID(window), 5u);
    ax.numbers[window] = {AXErrorCode::success, 0};
    EXPECT_EQ(provider.windowID(window), std::nullopt);
    ax.numbers[window] = {AXErrorCode::failure, 5};
    EXPECT_EQ(provider.windowID(window), std::nullopt);
}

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

TEST(ActiveDisplayProviderTests, MarksExactlyTheMainDisplay) {
    FakeDisplays displays;
    displays.list = {0, {7}};
    displays.mainID = 7;
    displays.bounds[7] = {0, 0, 1920, 1080};
    EXPECT_EQ(ActiveDisplayProvider::activeDisplays(displays),
              (std::vector<DisplayInfo>{{7, {0, 0, 1920, 1080}, true}}));

    displays.list = {0, {9, 7}};
    displays.bounds[9] = {1920, -200, -2560, 1440};
    EXPECT_EQ(ActiveDisplayProvider::activeDisplays(displays),
              (std::vector<DisplayInfo>{{9, {1920, -200, 2560, 1440}, false}, {7, {0, 0, 1920, 1080}, true}}));
}

TEST(ActiveDisplayProviderTests, AnErrorOrNoDisplayGivesTheEmptyList) {
    FakeDisplays displays;
    displays.list = {1001, {7}};
    displays.mainID = 7;
    EXPECT_TRUE(ActiveDisplayProvider::activeDisplays(displays).empty());
    displays.list = {0, {}};
    EXPECT_TRUE(ActiveDisplayProvider::activeDisplays(displays).empty());
}

TEST(AccessibilityPermissionTests, AsksTheInterfaceAndPassesThePromptThrough) {
    FakeAccessibility ax;
    ax.trusted = false;
    EXPECT_FALSE(AccessibilityPermission::isTrusted(ax));
    EXPECT_FALSE(AccessibilityPermission::requestIfNeeded(ax, false));
    ax.trusted = true;
    EXPECT_TRUE(AccessibilityPermission::requestIfNeeded(ax, true));
    EXPECT_EQ(ax.prompts, (std::vector<bool>{false, true}));
}
