#include <gtest/gtest.h>

#include "Support/SimulatedSystem/SimulatedScreens.hpp"
#include "VindrelApp/SystemIntegration/Windowing/CurrentDisplayContext.hpp"

using namespace vindrel;
using test_support::SimulatedScreens;

namespace {

// Screen space: the main display at the origin, a second one above-right of it, sharing the border x = 1440.
const WindowFrame mainScreenFrame{0, 0, 1440, 900};
const WindowFrame secondScreenFrame{1440, 300, 1920, 1080};
// The same displays as the registry lists them, in window space (y down from the main display's top).
const WindowFrame mainDisplayFrame{0, 0, 1440, 900};
const WindowFrame secondDisplayFrame{1440, -480, 1920, 1080};

class CurrentDisplayContextTests : public ::testing::Test {
protected:
    void SetUp() override {
        screens_.setScreens({SimulatedScreens::screen(mainScreenFrame, 11, true), SimulatedScreens::screen(secondScreenFrame, 22)});
    }
    ManualExecutor executor_;
    SimulatedScreens screens_{executor_};
};

TEST_F(CurrentDisplayContextTests, PointerDisplayIsTheFirstScreenHoldingIt) {
    screens_.movePointer(100, 100);
    EXPECT_EQ(CurrentDisplayContext::mouseDisplayID(screens_), 11u);
    screens_.movePointer(2000, 1000);
    EXPECT_EQ(CurrentDisplayContext::mouseDisplayID(screens_), 22u);
    // On the shared border the first listed screen that holds it wins; outside every screen, the main one.
    screens_.setScreens({SimulatedScreens::screen(secondScreenFrame, 22), SimulatedScreens::screen({1440, 0, 100, 900}, 33),
                         SimulatedScreens::screen(mainScreenFrame, 11, true)});
    screens_.movePointer(1440, 600);
    EXPECT_EQ(CurrentDisplayContext::mouseDisplayID(screens_), 22u);
    screens_.movePointer(-50, -50);
    EXPECT_EQ(CurrentDisplayContext::mouseDisplayID(screens_), 11u);
    screens_.setScreens({});
    EXPECT_EQ(CurrentDisplayContext::mouseDisplayID(screens_), std::nullopt);
}

TEST_F(CurrentDisplayContextTests, PointerDisplayWithinTheRegistryList) {
    const DisplayInfo main{11, mainDisplayFrame, true};
    const DisplayInfo second{22, secondDisplayFrame, false};
    screens_.movePointer(2000, 1000);

    EXPECT_EQ(CurrentDisplayContext::mouseDisplayID(screens_, {}), std::nullopt);
    EXPECT_EQ(CurrentDisplayContext::mouseDisplayID(screens_, {main, second}), 22u);
    // No match by identifier: the registry frame, converted to the screen's space, finds the second display.
    EXPECT_EQ(CurrentDisplayContext::mouseDisplayID(screens_, {main, DisplayInfo{99, secondDisplayFrame, false}}), 99u);
    // No match at all: the main entry, else the first.
    EXPECT_EQ(CurrentDisplayContext::mouseDisplayID(screens_, {DisplayInfo{7, {0, 0, 10, 10}, false}, main}), 11u);
    EXPECT_EQ(CurrentDisplayContext::mouseDisplayID(screens_, {DisplayInfo{7, {0, 0, 10, 10}, false},
                                                              DisplayInfo{8, {5, 5, 10, 10}, false}}),
              7u);
    // A screen without an identifier is matched by its frame.
    screens_.setScreens({SimulatedScreens::screen(mainScreenFrame, 11, true), SimulatedScreens::screen(secondScreenFrame)});
    EXPECT_EQ(CurrentDisplayContext::mouseDisplayID(screens_, {main, second}), 22u);
}

TEST_F(CurrentDisplayContextTests, ScreenForAnIdentifier) {
    EXPECT_EQ(CurrentDisplayContext::screen(screens_, 22u)->frame, secondScreenFrame);
    EXPECT_EQ(CurrentDisplayContext::screen(screens_, std::nullopt), std::nullopt);
    // Detached.
    screens_.setScreens({SimulatedScreens::screen(mainScreenFrame, 11, true)});
    EXPECT_EQ(CurrentDisplayContext::screen(screens_, 22u), std::nullopt);
}

}  // namespace
