/*
 * Times three pieces of window registry work on data prepared in memory: reading an application's
 * focus through the accessibility bridge, turning running applications into records and matching
 * them, and filtering a window list by process. The focus read gets a table-driven accessibility
 * interface and a fixed window list, which must agree on window numbers and process. The other two
 * call their functions directly on plain values. Inputs are built before each timing loop and this
 * code does not alter them inside it, so rounds can be compared.
 */
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>

#include "VindrelPlatform/Windowing/RegistryAccessibilityBridge.hpp"
#include "VindrelPlatform/Windowing/RegistryProcessAccess.hpp"
#include "VindrelPlatform/Windowing/RegistryProcessIdentityPolicy.hpp"
#include "VindrelPlatform/Windowing/RegistryRunningApplicationSource.hpp"
#include "VindrelPlatform/Windowing/RegistrySnapshotReader.hpp"

using namespace vindrel;

namespace {

// The elements, the list entries and the requested identity all use this process. The entries of
// other applications count up from it, from 503 to 552.
constexpr std::int32_t benchmarkPID = 501;

// An application that answers from prepared tables, so that only the bridge's own work is measured.
class PreparedAccessibility final : public AccessibilityInterface {
public:
    // Keyed by element, then by attribute name. The application's answers are stored under
    // AXElement::application(pid), the same call that createApplication makes, so a handle created
    // during the read can find them.
    std::unordered_map<AXElement, std::unordered_map<std::string, AXAttributeRead>> answers;

    bool isProcessTrusted() override { return true; }
    bool isProcessTrustedWithOptions(bool) override { return true; }
    AXElement createApplication(std::int32_t pid) override { return AXElement::application(pid); }
    // The two failures stay distinct: an element without a table gives invalidUIElement, a known
    // element without the attribute gives attributeUnsupported. A window asked for AXTitle gets
    // the second, since only its role, subrole, modal and minimized state are prepared.
    AXAttributeRead copyAttributeValue(const AXElement& element, const std::string& attribute) override {
        const auto byElement = answers.find(element);
        if (byElement == answers.end()) return {AXErrorCode::invalidUIElement, std::nullopt};
        const auto found = byElement->second.find(attribute);
        if (found == byElement->second.end()) return {AXErrorCode::attributeUnsupported, std::nullopt};
        return found->second;
    }
    // Writes and actions report success but change no table, so a later read still gives the
    // prepared answer.
    AXError setAttributeValue(const AXElement&, const std::string&, const AXValue&) override { return AXErrorCode::success; }
    AXError performAction(const AXElement&, const std::string&) override { return AXErrorCode::success; }
    AXError setMessagingTimeout(const AXElement&, float) override { return AXErrorCode::success; }
    // The number is the element's identifier narrowed to 32 bits. The list entries are numbered
    // from the same identifiers, 1001 to 1050, which is what ties an element to its entry.
    std::optional<AXWindowNumberFunction> windowNumberFunction() override {
        return AXWindowNumberFunction([](const AXElement& element) {
            return AXWindowNumberRead{AXErrorCode::success, static_cast<std::uint32_t>(element.identifier)};
        });
    }
    // The callback is dropped and adding a notification fails, so nothing is ever delivered
    // through this interface.
    AXObserverCreation createObserver(std::int32_t, AXObserverCallback) override { return {}; }
    AXError addObserverNotification(AXObserverID, const AXElement&, const std::string&) override { return AXErrorCode::failure; }
    void addObserverToRunLoop(AXObserverID) override {}
    void removeObserverFromRunLoop(AXObserverID) override {}
    void releaseObserver(AXObserverID) override {}
};

class PreparedWindowList final : public WindowListInterface {
public:
    // Starts as an empty array and not as null. Each call returns a deep copy whatever the
    // options, so copying the entries counts in the measured time.
    nlohmann::json list = nlohmann::json::array();
    std::optional<nlohmann::json> copyWindowInfo(std::uint32_t, std::uint32_t) override { return list; }
};

nlohmann::json windowEntry(std::int32_t pid, std::int64_t number, std::int64_t layer) {
    return {{"kCGWindowNumber", number}, {"kCGWindowOwnerPID", pid}, {"kCGWindowLayer", layer},
            {"kCGWindowName", "Window " + std::to_string(number)}};
}

// Fifty document windows of one application, every one on screen; the focused one is behind another, so
// the read takes the full path and classifies every window.
void BM_FullFocusReadOfFiftyWindows(benchmark::State& state) {
    PreparedAccessibility ax;
    PreparedWindowList windowList;
    const AXElement application = AXElement::application(benchmarkPID);
    std::vector<AXElement> windows;
    for (std::uint64_t number = 1; number <= 50; ++number) {
        const AXElement window{benchmarkPID, 1000 + number};
        windows.push_back(window);
        auto& answers = ax.answers[window];
        answers["AXRole"] = {AXErrorCode::success, AXValue(std::string("AXWindow"))};
        answers["AXSubrole"] = {AXErrorCode::success, AXValue(std::string("AXStandardWindow"))};
        answers["AXModal"] = {AXErrorCode::success, AXValue(false)};
        answers["AXMinimized"] = {AXErrorCode::success, AXValue(false)};
        windowList.list.push_back(windowEntry(benchmarkPID, static_cast<std::int64_t>(window.identifier), 0));
        // After each window comes one of another process, numbered 5001 to 5050. The list thus has
        // 100 entries, and half of them must be passed over.
        windowList.list.push_back(windowEntry(benchmarkPID + 1 + static_cast<std::int32_t>(number), 5000 + number, 0));
    }
    ax.answers[application]["AXWindows"] = {AXErrorCode::success, AXValue(windows)};
    // windows[1] has identifier 1002, so 1001 and 5001 stand before it in the list. This answer,
    // the requested window number and the target must all name the same window; change them
    // together.
    ax.answers[application]["AXFocusedWindow"] = {AXErrorCode::success, AXValue(windows[1])};
    ax.answers[application]["AXMainWindow"] = {AXErrorCode::success, AXValue(windows[1])};
    const NativeWindowIDProvider provider({}, false, ax);
    WindowItem requested;
    requested.identity.processIdentifier = benchmarkPID;
    requested.identity.windowNumber = 1002;
    const auto target = RegistryAXElement::make(windows[1]);
    // Never asks the read to stop, so no round is cut short.
    const RegistryAXShouldContinue shouldContinue = [] { return true; };
    for (auto _ : state) {
        auto read = RegistryAccessibilityBridge::readFocusSnapshot(ax, windowList, benchmarkPID, requested, target, provider,
                                                                   shouldContinue);
        benchmark::DoNotOptimize(read);
    }
}
BENCHMARK(BM_FullFocusReadOfFiftyWindows)->Unit(benchmark::kMicrosecond);

// Two hundred running applications turned into records and matched against remembered identities.
void BM_RecordsAndMatchingOfTwoHundredApplications(benchmark::State& state) {
    std::vector<RunningApplicationInfo> applications;
    std::vector<WindowIdentity> remembered;
    for (std::int32_t index = 0; index < 200; ++index) {
        RunningApplicationInfo info;
        info.processIdentifier = 2000 + index;
        info.bundleIdentifier = "org.example.Application" + std::to_string(index);
        // Leaves 67 of the 200 applications (0, 3, up to 198) without a localized name.
        if (index % 3 != 0) info.localizedName = "Application " + std::to_string(index);
        info.activationPolicy = index % 10 == 0 ? ApplicationActivationPolicy::accessory : ApplicationActivationPolicy::regular;
        info.launchDate = Date::fromSecondsSince1970(1.7e9 + index);
        applications.push_back(info);
        WindowIdentity identity;
        identity.processIdentifier = info.processIdentifier;
        // Odd entries differ from the application's identifier in letter case:
        // ORG.EXAMPLE.APPLICATION1 is compared with org.example.Application1. The dereference
        // relies on the identifier having been set above.
        identity.bundleIdentifier = index % 2 ? "ORG.EXAMPLE.APPLICATION" + std::to_string(index) : *info.bundleIdentifier;
        // Only 50 entries carry an instance ID, made from the same identifier, process and launch
        // date as the application.
        if (index % 4 == 0)
            identity.processInstanceID = ProcessInstanceID(*info.bundleIdentifier, info.processIdentifier, info.launchDate);
        remembered.push_back(identity);
    }
    for (auto _ : state) {
        std::size_t matched = 0;
        for (std::size_t index = 0; index < applications.size(); ++index) {
            const auto snapshot = RegistryRunningApplicationSource::snapshot(applications[index]);
            if (!snapshot) continue;
            const ApplicationRecord& record = snapshot->record;
            // With a snapshot for every application, a round makes 450 comparisons: 200 with the
            // remembered identity, 200 of a record with itself and 50 by instance ID.
            matched += RegistryProcessIdentityPolicy::matches(remembered[index], record);
            matched += RegistryProcessIdentityPolicy::matches(record, record);
            if (remembered[index].processInstanceID)
                matched += RegistryProcessIdentityPolicy::matches(*remembered[index].processInstanceID, record);
        }
        benchmark::DoNotOptimize(matched);
    }
}
BENCHMARK(BM_RecordsAndMatchingOfTwoHundredApplications)->Unit(benchmark::kMicrosecond);

// The on-screen filter over a list of 1,000 windows of 40 processes at three layers.
void BM_OnScreenOrderOverThousandEntries(benchmark::State& state) {
    nlohmann::json list = nlohmann::json::array();
    // Process IDs run from 600 to 639 with 25 windows each. The test for 7 comes first, so window
    // 77 gets layer 25 and not 3; in all 142 windows are at layer 25, 78 at layer 3 and 780 at
    // layer 0.
    for (std::int64_t number = 1; number <= 1000; ++number)
        list.push_back(windowEntry(static_cast<std::int32_t>(600 + number % 40), number, number % 7 == 0 ? 25 : (number % 11 == 0 ? 3 : 0)));
    for (auto _ : state) {
        // Process 601 owns windows 1, 41, 81 and so on to 961. Of these 25, three are at layer 25,
        // two at layer 3 and twenty at layer 0.
        auto numbers = RegistrySnapshotReader::frontToBackOnScreenWindowNumbers(list, 601);
        benchmark::DoNotOptimize(numbers);
    }
}
BENCHMARK(BM_OnScreenOrderOverThousandEntries)->Unit(benchmark::kMicrosecond);

}  // namespace
