/*
 * Joins the windows of each request to the Accessibility windows of its process by window number,
 * then reads title, role and subrole of the direct matches. The coroutine sends one blocking read
 * per request to the executor and merges the answers, while the synchronous path gathers several
 * requests into one shared result. A process counts as verified only when its window list was
 * readable, every listed window was matched and no requested window failed.
 */
#include "VindrelPlatform/Windowing/WindowServerMetadataEnrichmentWorker.hpp"

#include <utility>

#include "VindrelPlatform/Windowing/RegistryAccessibilityBridge.hpp"
#include "VindrelPlatform/Windowing/WindowServerPresentationPolicy.hpp"

namespace vindrel {
namespace {

using Result = WindowServerMetadataEnrichmentResult;
using Request = WindowServerMetadataRequest;

// Built once, on first use through the function below, so the reads share these strings instead of
// making new ones for each window.
struct Attributes {
    const std::string title = "AXTitle";
    const std::string role = "AXRole";
    const std::string subrole = "AXSubrole";
};
const Attributes& attributes() {
    static const Attributes names;
    return names;
}

// The requested window an Accessibility window numbered `number` stands for, and whether it stands for it
// as the parent of its own number.
struct Match {
    std::int64_t windowID = 0;
    bool throughParent = false;
};
// A direct match wins over a parent match, and only one parent step is taken. With window 42
// requested and child 43 mapped to 42, number 42 gives {42, false} and 43 gives {42, true}; if 42
// is not requested, 43 gives nothing.
std::optional<Match> match(const Request& request, std::int64_t number) {
    if (request.windowIDs.contains(number)) return Match{number, false};
    const auto parent = request.parentWindowIDsByChildID.find(number);
    if (parent != request.parentWindowIDsByChildID.end() && request.windowIDs.contains(parent->second))
        return Match{parent->second, true};
    return std::nullopt;
}

// The read of one request; gathers into `result`.
void enrichRequest(AccessibilityInterface& accessibility, const Request& request, const NativeWindowIDProvider& provider,
                   const RegistryAXCancellation& cancellation, Result& result) {
    const AXElement application = accessibility.createApplication(request.processIdentifier);
    accessibility.setMessagingTimeout(application, RegistryAccessibilityBridge::messagingTimeout);
    const auto windows = RegistryAccessibilityBridge::currentWindowsResult(accessibility, application);
    // An unreadable list says nothing of the process: neither verified nor failed.
    if (!windows) return;

    // These two counts decide verification after the loop: a window without a number stays out of
    // the first, and one that matches no request stays out of the second.
    std::size_t numbered = 0;
    std::size_t matched = 0;
    for (const AXElement& window : *windows) {
        if (cancellation.isCancelled()) break;
        accessibility.setMessagingTimeout(window, RegistryAccessibilityBridge::messagingTimeout);
        if (cancellation.isCancelled()) continue;
        const auto number = provider.windowID(window);
        if (!number) continue;
        ++numbered;
        const auto found = match(request, static_cast<std::int64_t>(*number));
        if (!found) continue;
        ++matched;
        result.representedWindowIDs.insert(found->windowID);
        // A child accounts for its parent but its title and role are its own, so no record is made
        // from it; the parent's record has to come from the parent's own Accessibility window.
        if (found->throughParent) continue;

        // One attribute copy each, whatever the cancellation says in between.
        const RegistryAXStringRead titleRead =
            RegistryAccessibilityBridge::readStringAttribute(accessibility, attributes().title, window, {});
        // Null when the title has no value or its read failed. That only leaves the title empty in
        // the record, whereas a failed role or subrole read fails the window.
        const auto* title = std::get_if<RegistryAXStringRead::Value>(&titleRead.value);
        if (cancellation.isCancelled()) break;
        const RegistryAXStringRead role =
            RegistryAccessibilityBridge::readStringAttribute(accessibility, attributes().role, window, {});
        if (cancellation.isCancelled()) break;
        const RegistryAXStringRead subrole =
            RegistryAccessibilityBridge::readStringAttribute(accessibility, attributes().subrole, window, {});
        const auto state = WindowServerPresentationPolicy::state(role, subrole);
        if (!state) {
            result.failedWindowIDs.insert(found->windowID);
            continue;
        }
        // The two dereferences rely on the state check above: a state exists only when both texts
        // are non-null.
        result.metadata.push_back(WindowServerAXMetadata{request.processIdentifier, found->windowID,
                                                         title ? title->text : std::string(), *role.textOrEmpty(),
                                                         *subrole.textOrEmpty(), *state, RegistryAXElement::make(window)});
    }

    bool anyFailed = false;
    // Looks only at this request's windows, because the result may already hold failures of
    // earlier requests, which must not keep this process from being verified.
    for (std::int64_t windowID : request.windowIDs) anyFailed = anyFailed || result.failedWindowIDs.contains(windowID);
    // With three listed windows of which one has no number, the counts are 2 of 3 and the process
    // stays unverified. An empty list does verify it: the application answered and has no windows.
    const bool accountedFor = windows->empty() || (numbered == windows->size() && matched == numbered);
    if (!anyFailed && accountedFor) result.verifiedProcessIdentifiers.insert(request.processIdentifier);
}

// The set merges move nodes and leave duplicates behind in the source, which the caller discards.
void merge(Result& into, Result&& from) {
    into.metadata.insert(into.metadata.end(), std::make_move_iterator(from.metadata.begin()),
                         std::make_move_iterator(from.metadata.end()));
    into.verifiedProcessIdentifiers.merge(from.verifiedProcessIdentifiers);
    into.representedWindowIDs.merge(from.representedWindowIDs);
    into.failedWindowIDs.merge(from.failedWindowIDs);
}

}  // namespace

WindowServerMetadataEnrichmentWorker::WindowServerMetadataEnrichmentWorker(
    RegistryBlockingAXExecutor& executor, std::shared_ptr<AccessibilityInterface> accessibility)
    : executor_(&executor), accessibility_(std::move(accessibility)) {}

Task<Result> WindowServerMetadataEnrichmentWorker::enrich(std::vector<Request> requests, NativeWindowIDProvider provider) {
    return run(executor_, accessibility_, std::move(requests), std::move(provider));
}

Result WindowServerMetadataEnrichmentWorker::enrichSynchronously(AccessibilityInterface& accessibility,
                                                                 const std::vector<Request>& requests,
                                                                 const NativeWindowIDProvider& provider,
                                                                 const RegistryAXCancellation& cancellation) {
    Result result;
    for (const Request& request : requests) {
        // A request without windows makes no Accessibility call and leaves its process unverified.
        if (request.windowIDs.empty()) continue;
        if (cancellation.isCancelled()) break;
        enrichRequest(accessibility, request, provider, cancellation, result);
    }
    return result;
}

// Static with its arguments taken by value, so the suspended coroutine keeps its own copies and
// does not depend on the worker staying alive. Only the executor is a plain pointer.
Task<Result> WindowServerMetadataEnrichmentWorker::run(RegistryBlockingAXExecutor* executor,
                                                       std::shared_ptr<AccessibilityInterface> accessibility,
                                                       std::vector<Request> requests, NativeWindowIDProvider provider) {
    Result gathered;
    for (const Request& request : requests) {
        if (currentStopToken().stop_requested()) break;
        // Captures copies, so the closure holds nothing that belongs to the coroutine frame while
        // it runs on an executor thread.
        auto work = [accessibility, request, provider](RegistryAXCancellation& cancellation) {
            return enrichSynchronously(*accessibility, {request}, provider, cancellation);
        };
        auto outcome = co_await executor->run(request.processIdentifier, work);
        // An empty outcome adds nothing, and the loop goes on to the next process.
        if (outcome) merge(gathered, std::move(*outcome));
    }
    co_return gathered;
}

}  // namespace vindrel
