/*
 * Answers Accessibility calls from in-memory tables that a test fills beforehand. Reads, writes
 * and actions first pass through call(), which logs them and charges the process's latency, and
 * only then look up or store a result. A successful write lands in the same table that reads use,
 * so a later read returns it. One non-recursive mutex guards the log and the answers, so no method
 * may call another locking method while holding it.
 */
#pragma once

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "VindrelCore/Support/SimulatedCallCost.hpp"
#include "VindrelPlatform/System/AccessibilityInterface.hpp"

namespace vindrel::test_support {

// Applications that answer Accessibility calls from tables, until the simulated desktop takes over. A
// window's element is its window number (as on X11); an attribute nobody set is unsupported (-25205).
// Every call is logged ("get 10/3 AXRole", "set 10/3 AXMain", "number 10/3") and, for a slow process,
// costs its latency on the metered clock, or the element's messaging timeout and -25204 when that is
// shorter.
class FakeAccessibility final : public AccessibilityInterface {
public:
    bool trusted = true;
    std::vector<bool> prompts;
    // When false, windowNumberFunction() returns nullopt, so the caller gets no lookup at all.
    bool offersWindowNumbers = true;
    // Cost of one call by pid. A process that is missing here, or has a cost of zero or less,
    // answers at once.
    std::map<std::int32_t, TimeInterval> latency;
    // Set results other than success, by element and attribute.
    std::unordered_map<AXElement, std::map<std::string, AXError>> setFailures;
    // Window-number answers other than the element's own number.
    std::unordered_map<AXElement, AXWindowNumberRead> numbers;

    static AXElement window(std::int32_t pid, std::uint64_t number) { return AXElement{pid, number}; }
    static AXElement app(std::int32_t pid) { return AXElement::application(pid); }

    // The later answer for an element and attribute replaces the earlier one. value() and fail()
    // both end here, and it takes the lock, so it cannot be called with the lock held.
    void answer(const AXElement& element, const std::string& attribute, AXAttributeRead read) {
        std::lock_guard guard(lock_);
        answers_[element][attribute] = std::move(read);
    }
    void value(const AXElement& element, const std::string& attribute, AXValue value) {
        answer(element, attribute, AXAttributeRead{AXErrorCode::success, std::move(value)});
    }
    void fail(const AXElement& element, const std::string& attribute, AXError error) {
        answer(element, attribute, AXAttributeRead{error, std::nullopt});
    }
    // A window with its role and subrole, appended to its application's window list.
    AXElement addWindow(std::int32_t pid, std::uint64_t number, std::string role = "AXWindow",
                        std::string subrole = "AXStandardWindow") {
        const AXElement element = window(pid, number);
        value(element, "AXRole", role);
        value(element, "AXSubrole", subrole);
        // The whole list is published again after each addition: once windows 3 and 4 are added,
        // AXWindows answers both in that order. This also overwrites an AXWindows answer the test
        // set by hand, and adding a number twice lists it twice.
        windowLists_[pid].push_back(element);
        value(app(pid), "AXWindows", windowLists_[pid]);
        return element;
    }
    // Changes only what the application reports; attributes of the window itself stay as they
    // were.
    void focus(const AXElement& element) { value(app(element.processIdentifier), "AXFocusedWindow", element); }
    void makeMain(const AXElement& element) { value(app(element.processIdentifier), "AXMainWindow", element); }

    std::vector<std::string> calls() const {
        std::lock_guard guard(lock_);
        return calls_;
    }
    // An empty prefix counts every call. The match is on text alone, so "get 10/3" also counts
    // "get 10/30"; add the following space to select one element.
    std::size_t callCount(const std::string& prefix = "") const {
        std::lock_guard guard(lock_);
        return static_cast<std::size_t>(std::count_if(calls_.begin(), calls_.end(), [&](const std::string& call) {
            return call.starts_with(prefix);
        }));
    }
    void clearCalls() {
        std::lock_guard guard(lock_);
        calls_.clear();
    }
    // The last timeout set on exactly this element, or nullopt if none was set.
    std::optional<float> timeout(const AXElement& element) const {
        std::lock_guard guard(lock_);
        const auto found = timeouts_.find(element);
        return found == timeouts_.end() ? std::nullopt : std::optional<float>(found->second);
    }

    bool isProcessTrusted() override { return trusted; }
    // Records whether a prompt was requested; the request does not change the answer.
    bool isProcessTrustedWithOptions(bool prompt) override {
        prompts.push_back(prompt);
        return trusted;
    }
    AXElement createApplication(std::int32_t pid) override { return app(pid); }
    AXAttributeRead copyAttributeValue(const AXElement& element, const std::string& attribute) override {
        // The cost comes before the lookup, so a process that is too slow gives cannotComplete
        // even for an attribute nobody set. call() has released the lock by the time it is taken
        // below.
        if (const auto late = call("get", element, attribute)) return AXAttributeRead{*late, std::nullopt};
        std::lock_guard guard(lock_);
        const auto byElement = answers_.find(element);
        if (byElement == answers_.end()) return AXAttributeRead{AXErrorCode::attributeUnsupported, std::nullopt};
        const auto found = byElement->second.find(attribute);
        if (found == byElement->second.end()) return AXAttributeRead{AXErrorCode::attributeUnsupported, std::nullopt};
        return found->second;
    }
    AXError setAttributeValue(const AXElement& element, const std::string& attribute, const AXValue& newValue) override {
        // A write that times out returns here and leaves the stored value unchanged.
        if (const auto late = call("set", element, attribute)) return *late;
        {
            // This inner scope ends before value() is called, because value() takes the same mutex
            // and would deadlock. A scripted failure likewise returns without storing anything.
            std::lock_guard guard(lock_);
            const auto byElement = setFailures.find(element);
            if (byElement != setFailures.end() && byElement->second.contains(attribute))
                return byElement->second.at(attribute);
        }
        value(element, attribute, newValue);
        return AXErrorCode::success;
    }
    AXError performAction(const AXElement& element, const std::string& action) override {
        // Actions have no effect beyond the log and the cost; they succeed unless the process is
        // too slow.
        return call("perform", element, action).value_or(AXErrorCode::success);
    }
    AXError setMessagingTimeout(const AXElement& element, float seconds) override {
        std::lock_guard guard(lock_);
        // Timeouts belong to single elements: one set on the application element does not limit
        // calls on its windows.
        timeouts_[element] = seconds;
        return AXErrorCode::success;
    }
    std::optional<AXWindowNumberFunction> windowNumberFunction() override {
        if (!offersWindowNumbers) return std::nullopt;
        // The returned function captures this object, so it must not be used after the fake is
        // destroyed. It logs each lookup but bypasses call(), so latency and timeouts do not apply
        // to it.
        return AXWindowNumberFunction([this](const AXElement& element) {
            std::lock_guard guard(lock_);
            calls_.push_back("number " + name(element));
            const auto found = numbers.find(element);
            if (found != numbers.end()) return found->second;
            return AXWindowNumberRead{AXErrorCode::success, static_cast<std::uint32_t>(element.identifier)};
        });
    }
    // Observers are not simulated: creation returns an empty result and adding a notification
    // fails.
    AXObserverCreation createObserver(std::int32_t, AXObserverCallback) override { return {}; }
    AXError addObserverNotification(AXObserverID, const AXElement&, const std::string&) override {
        return AXErrorCode::failure;
    }
    void addObserverToRunLoop(AXObserverID) override {}
    void removeObserverFromRunLoop(AXObserverID) override {}
    void releaseObserver(AXObserverID) override {}

private:
    static std::string name(const AXElement& element) {
        return std::to_string(element.processIdentifier) + "/" + std::to_string(element.identifier);
    }
    // Logs the call and charges its cost; the timeout error when the application answers too late.
    std::optional<AXError> call(const char* kind, const AXElement& element, const std::string& what) {
        TimeInterval cost = 0;
        std::optional<float> limit;
        {
            // Cost and limit are copied under the lock, and the clock is charged only after it is
            // released.
            std::lock_guard guard(lock_);
            calls_.push_back(std::string(kind) + " " + name(element) + " " + what);
            if (const auto found = latency.find(element.processIdentifier); found != latency.end()) cost = found->second;
            if (const auto found = timeouts_.find(element); found != timeouts_.end()) limit = found->second;
        }
        if (cost <= 0) return std::nullopt;
        // With a cost of 2 and a timeout of 0.5, the clock is charged 0.5 and the call fails; with
        // a timeout of 3 it is charged 2 and goes on. A cost equal to the timeout still succeeds,
        // and a timeout of zero or less sets no limit.
        if (limit && *limit > 0 && cost > *limit) {
            SimulatedCallCost::charge(*limit);
            return AXErrorCode::cannotComplete;
        }
        SimulatedCallCost::charge(cost);
        return std::nullopt;
    }

    mutable std::mutex lock_;
    std::unordered_map<AXElement, std::map<std::string, AXAttributeRead>> answers_;
    // Windows by pid in the order they were added, kept so that addWindow() can publish the full
    // list.
    std::map<std::int32_t, std::vector<AXElement>> windowLists_;
    std::unordered_map<AXElement, float> timeouts_;
    std::vector<std::string> calls_;
};

}  // namespace vindrel::test_support
