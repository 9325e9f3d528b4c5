#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "VindrelPlatform/Windowing/WindowListRegistry.hpp"

using namespace vindrel;

namespace {

// The least a fake of the window-list registry has to write: every member, nothing more.
class InertWindowListRegistry final : public WindowListRegistry {
public:
    int leasesHeld = 0;

    RequestPointer beginActivationRequest(const WindowItem& item) override { return requests_.begin(item); }
    RequestPointer continueActivationRequest(const RequestPointer&, const WindowItem&) override { return nullptr; }
    void cancelActivationRequest() override {}
    void finishActivationRequest(const RequestPointer& request) override { requests_.finish(request); }
    void recordVerifiedFocus(const RequestPointer&, Date, TimeInterval) override {}
    Task<WindowActivationResult> activateWindow(RequestPointer request) override {
        WindowActivationResult result;
        result.item = request->item();
        return answer(std::move(result));
    }
    Task<WindowFocusVerificationResult> verifyFocusedWindowWithoutBlocking(RequestPointer) override {
        return answer(WindowFocusVerificationResult{});
    }
    Task<WindowActivationResult> finalizeActivationFailure(RequestPointer, WindowActivationResult result) override {
        return answer(std::move(result));
    }

    WindowIndexSnapshot currentSnapshot() const override { return {}; }
    bool hasLoadedSnapshot() const override { return false; }
    WindowEngineStatus windowEngineStatus() const override { return {}; }
    std::optional<WindowIdentity> currentFocusedWindowIdentity() const override { return std::nullopt; }
    Uuid observe(SnapshotObserver) override { return Uuid::fromInteger(1); }
    void removeObserver(const std::optional<Uuid>&) override {}
    Task<std::optional<WindowSwitcherPreparationResult>> prepareForSwitcher(PreparationProgress) override {
        return answer(std::optional<WindowSwitcherPreparationResult>{});
    }
    Task<std::optional<WindowSwitcherPreparationResult>> revalidateSwitcherPreparation(WindowSwitcherPreparationResult) override {
        return answer(std::optional<WindowSwitcherPreparationResult>{});
    }
    bool isSwitcherPreparationCurrent(const WindowSwitcherPreparationResult&) override { return false; }
    WindowIndexSnapshot beginSwitcherSession() override { return {}; }
    void endSwitcherSession() override {}
    void requestRefresh(RefreshReason, TimeInterval) override {}
    void retryWindowEngine() override {}
    WindowServerQueryDeferralLease deferQueriesForAnimation() override {
        ++leasesHeld;
        return WindowServerQueryDeferralLease([this] { --leasesHeld; });
    }
    bool isApplicationAvailable(const ApplicationRecord&) override { return false; }
    bool removeUnavailableApplication(const ApplicationRecord&) override { return false; }
    Task<WindowActionResult> performWindowAction(WindowAction action, WindowItem item) override {
        return answer(WindowActionResult{action, false, false, "", std::move(item)});
    }

private:
    template <class T>
    static Task<T> answer(T value) {
        co_return value;
    }
    ManualClock clock_;
    WindowActivationRequests requests_{clock_};
};

}  // namespace

TEST(WindowListRegistryTests, AFakeImplementsEveryMemberAndServesAsTheActivationRegistry) {
    auto registry = std::make_shared<InertWindowListRegistry>();
    std::shared_ptr<WindowActivationRegistry> activation = registry;
    auto request = activation->beginActivationRequest(WindowItem{});
    ASSERT_TRUE(request);
    activation->finishActivationRequest(request);
    EXPECT_TRUE(request->isFinished());
}

TEST(WindowListRegistryTests, RefreshReasonsAreBuiltFromTheirExactNames) {
    using Reason = WindowListRegistry::RefreshReason;
    for (const auto& [reason, name] : EnumNames<Reason>::table) EXPECT_EQ(parseEnum<Reason>(name), reason);
    EXPECT_FALSE(parseEnum<Reason>("Manual").has_value());
    EXPECT_FALSE(parseEnum<Reason>("").has_value());
}

TEST(WindowListRegistryTests, ADeferralLeaseEndsExactlyOnceWhenItsLastOwnerLetsGo) {
    InertWindowListRegistry registry;
    {
        auto lease = registry.deferQueriesForAnimation();
        EXPECT_EQ(registry.leasesHeld, 1);
        WindowServerQueryDeferralLease moved = std::move(lease);
        EXPECT_EQ(registry.leasesHeld, 1);
        auto other = registry.deferQueriesForAnimation();
        EXPECT_EQ(registry.leasesHeld, 2);
        other = std::move(moved);  // the lease `other` held ends; the moved one lives on in it
        EXPECT_EQ(registry.leasesHeld, 1);
    }
    EXPECT_EQ(registry.leasesHeld, 0);
}
