#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "VindrelCore/Support/Clock.hpp"
#include "VindrelPlatform/Windowing/WindowActivationRegistry.hpp"

namespace vindrel::test_support {

// A registry whose answers a test scripts. It keeps a real request book, records every call by name, and runs
// `onCall` at each call before answering, so a test can supersede or cancel the request between calls. An
// activation answering that the target closed or is unavailable cancels the current request so, as the
// registry service does. Each answer list repeats its last entry once the others are used up.
class ScriptedActivationRegistry final : public WindowActivationRegistry,
                                         public std::enable_shared_from_this<ScriptedActivationRegistry> {
public:
    struct RecordedFocus {
        std::string title;
        Date at;
        TimeInterval uptime;
    };

    explicit ScriptedActivationRegistry(const Clock& clock);

    RequestPointer beginActivationRequest(const WindowItem& item) override;
    RequestPointer continueActivationRequest(const RequestPointer& previous, const WindowItem& item) override;
    void cancelActivationRequest() override;
    void finishActivationRequest(const RequestPointer& request) override;
    void recordVerifiedFocus(const RequestPointer& request, Date at, TimeInterval uptime) override;
    Task<WindowActivationResult> activateWindow(RequestPointer request) override;
    Task<WindowFocusVerificationResult> verifyFocusedWindowWithoutBlocking(RequestPointer request) override;
    Task<WindowActivationResult> finalizeActivationFailure(RequestPointer request, WindowActivationResult result) override;

    // How many calls of that name were made.
    std::size_t count(const std::string& call) const;

    WindowActivationRequests book;
    std::vector<std::string> calls;
    std::function<void(const std::string& call, const RequestPointer& request)> onCall;
    std::deque<WindowActivationResult> activations;
    std::deque<WindowFocusVerificationResult> verifications{{}};
    // The failed result as it comes back from settling; unchanged unless a test says otherwise.
    std::function<WindowActivationResult(WindowActivationResult)> finalize;
    bool refusesContinuation = false;
    std::vector<RecordedFocus> recordedFocus;
    std::vector<std::string> finishedTitles;
    // When the activation answers, whether the request then was the current one of the book.
    std::vector<bool> activationWasCurrent;

private:
    void note(const std::string& call, const RequestPointer& request);
    WindowActivationResult nextActivation(const RequestPointer& request);
    WindowFocusVerificationResult nextVerification();
    static Task<WindowActivationResult> answerActivation(std::shared_ptr<ScriptedActivationRegistry> self,
                                                         RequestPointer request);
    static Task<WindowFocusVerificationResult> answerVerification(std::shared_ptr<ScriptedActivationRegistry> self,
                                                                  RequestPointer request);
    static Task<WindowActivationResult> answerFinalization(std::shared_ptr<ScriptedActivationRegistry> self,
                                                           RequestPointer request, WindowActivationResult result);
};

}  // namespace vindrel::test_support
