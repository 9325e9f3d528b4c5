/*
 * Checks that an updater is created only when the bundle information holds a usable feed and key,
 * and that preview updates follow a stored preference. Each controller test overrides the bundle
 * information, then builds a controller with a factory that records how it was called and returns
 * an updater that counts its checks. The override must be in place before the controller is built,
 * since the factory runs during construction. The last test exercises the preference functions
 * without a controller.
 */
#include <gtest/gtest.h>

#include "Support/SimulatedSystem/SimulatedSystemServices.hpp"
#include "VindrelApp/Updates/SoftwareUpdateChannelPreference.hpp"
#include "VindrelApp/Updates/SoftwareUpdateController.hpp"
#include "VindrelCore/Domain/Models/MainBundle.hpp"

using namespace vindrel;
using test_support::InMemoryUserDefaults;

namespace {

// Counts into an integer of the fixture, because the updater itself is handed over by unique
// pointer. The integer must outlive the updater.
class CountingUpdater final : public SoftwareUpdater {
public:
    explicit CountingUpdater(int& checks) : checks_(checks) {}
    void checkForUpdates() override { ++checks_; }

private:
    int& checks_;
};

class SoftwareUpdateControllerTests : public ::testing::Test {
protected:
    // The override is static and would otherwise carry over into whichever test runs next in this
    // process.
    void TearDown() override { MainBundle::setOverride(std::nullopt); }

    void useInfo(Json info) { MainBundle::setOverride(BundleInfo{"dev.vindrel.test", std::move(info)}); }
    SoftwareUpdaterFactory factory() {
        // Captures the fixture, which outlives the controllers because they are locals of the test
        // bodies.
        return [this](bool starting, std::shared_ptr<SoftwareUpdateDelegate> delegate) -> std::unique_ptr<SoftwareUpdater> {
            ++made_;
            startedAtOnce_ = starting;
            delegate_ = std::move(delegate);
            return std::make_unique<CountingUpdater>(checks_);
        };
    }

    std::shared_ptr<InMemoryUserDefaults> defaults_ = std::make_shared<InMemoryUserDefaults>();
    int made_ = 0;
    int checks_ = 0;
    bool startedAtOnce_ = false;
    std::shared_ptr<SoftwareUpdateDelegate> delegate_;
};

TEST_F(SoftwareUpdateControllerTests, AnUnconfiguredBuildHasNoUpdater) {
    // The rows are unusable in different ways: both entries missing, the key missing, the key only
    // whitespace, "Replace me" as the feed, "REPLACE_WITH_KEY" as the key, and a feed that is a
    // number rather than a string.
    const std::vector<Json> infos = {
        Json::object(),
        Json{{"VDUpdateFeedURL", "https://updates.example/feed.xml"}},
        Json{{"VDUpdateFeedURL", "https://updates.example/feed.xml"}, {"VDUpdatePublicKey", " \n"}},
        Json{{"VDUpdateFeedURL", "Replace me"}, {"VDUpdatePublicKey", "key"}},
        Json{{"VDUpdateFeedURL", "https://updates.example/feed.xml"}, {"VDUpdatePublicKey", "REPLACE_WITH_KEY"}},
        Json{{"VDUpdateFeedURL", 3}, {"VDUpdatePublicKey", "key"}},
    };
    for (const auto& info : infos) {
        SCOPED_TRACE(info.dump());
        useInfo(info);
        SoftwareUpdateController controller(defaults_, factory());
        EXPECT_FALSE(SoftwareUpdateController::isConfigured());
        EXPECT_EQ(controller.updaterController(), nullptr);
        // Without an updater the call must simply do nothing; made_ stays 0 over all rows.
        controller.checkForUpdates();
    }
    EXPECT_EQ(made_, 0);
    // This build names neither.
    MainBundle::setOverride(std::nullopt);
    EXPECT_FALSE(SoftwareUpdateController::isConfigured());
}

TEST_F(SoftwareUpdateControllerTests, AConfiguredBuildStartsOneUpdaterAtOnce) {
    useInfo(Json{{"VDUpdateFeedURL", "https://updates.example/feed.xml"}, {"VDUpdatePublicKey", "c2lnbmluZyBrZXk="}});
    SoftwareUpdateController controller(defaults_, factory());
    EXPECT_EQ(made_, 1);
    EXPECT_TRUE(startedAtOnce_);
    // The delegate given to the factory and the one the controller exposes are the same object.
    EXPECT_EQ(delegate_, controller.updaterDelegate());
    controller.checkForUpdates();
    EXPECT_EQ(checks_, 1);
    // The delegate reads the preference at each check.
    EXPECT_TRUE(delegate_->allowedChannels().empty());
    // Changed after the controller was built, and the same delegate then answers with the new
    // channel.
    SoftwareUpdateChannelPreference::setReceivesPreviewUpdates(true, *defaults_);
    EXPECT_EQ(delegate_->allowedChannels(), std::set<std::string>{"canary"});
}

TEST(SoftwareUpdateChannelPreferenceTests, OnlyTheExactWordEnablesPreviews) {
    using SoftwareUpdateChannelPreference::allowedChannels;
    // Surrounding whitespace is dropped before comparing, but letter case counts, so " canary\n"
    // passes and "Canary" does not.
    EXPECT_EQ(allowedChannels(std::string(" canary\n")), std::set<std::string>{"canary"});
    EXPECT_TRUE(allowedChannels(std::string("Canary")).empty());
    EXPECT_TRUE(allowedChannels(std::string("")).empty());
    EXPECT_TRUE(allowedChannels(std::nullopt).empty());

    InMemoryUserDefaults defaults;
    SoftwareUpdateChannelPreference::setReceivesPreviewUpdates(true, defaults);
    EXPECT_EQ(defaults.values.at("VDUpdateChannel"), "canary");
    EXPECT_TRUE(SoftwareUpdateChannelPreference::receivesPreviewUpdates(defaults));
    // Turning previews off removes the entry instead of storing another word, which leaves the
    // defaults empty.
    SoftwareUpdateChannelPreference::setReceivesPreviewUpdates(false, defaults);
    EXPECT_TRUE(defaults.values.empty());
    EXPECT_FALSE(SoftwareUpdateChannelPreference::receivesPreviewUpdates(defaults));
}

}  // namespace
