/*
 * Reads and sets attributes on other applications' windows and turns the answers into preparation
 * results, resolved elements and focus snapshots. Small attribute readers map errors to values;
 * focusCandidate builds on them to classify one window, and the snapshot routines combine such
 * candidates, in readFocusSnapshot also with the on-screen window order. That routine first tries
 * to decide from the focused window alone and reads the main window and the window list only when
 * this is not conclusive. A cancelled read looks like a failed one, so the snapshot routines ask
 * about cancellation again before they use what they gathered.
 */
#include "VindrelPlatform/Windowing/RegistryAccessibilityBridge.hpp"

#include <algorithm>
#include <unordered_set>

#include "VindrelCore/Domain/Windowing/RegistryWindowFocusVerificationPolicy.hpp"
#include "VindrelCore/Support/LogFormat.hpp"
#include "VindrelCore/Support/Logger.hpp"
#include "VindrelPlatform/Windowing/AccessibilityWindowRoleClassifier.hpp"
#include "VindrelPlatform/Windowing/RegistrySnapshotReader.hpp"

namespace vindrel {
namespace {

using Bridge = RegistryAccessibilityBridge;

// The attribute names, made once: the routines run on hot paths.
struct Attributes {
    const std::string role = "AXRole";
    const std::string subrole = "AXSubrole";
    const std::string modal = "AXModal";
    const std::string minimized = "AXMinimized";
    const std::string main = "AXMain";
    const std::string focused = "AXFocused";
    const std::string windows = "AXWindows";
    const std::string focusedWindow = "AXFocusedWindow";
    const std::string mainWindow = "AXMainWindow";
    const std::string frontmost = "AXFrontmost";
};
// Built on first use; C++ runs that initialisation once even when several threads arrive together,
// and the strings are only read afterwards.
const Attributes& attributes() {
    static const Attributes names;
    return names;
}

const Logger& probeLogger() {
    static const Logger logger("WindowFocusProbe");
    return logger;
}

// An empty function means the work has no cancellation, so it counts as going on. Calling an empty
// std::function would throw, and these routines must not.
bool continues(const RegistryAXShouldContinue& shouldContinue) { return !shouldContinue || shouldContinue(); }

// No value and an unsupported attribute both mean the application does not provide it.
bool isMissingValue(AXError error) {
    return error == AXErrorCode::noValue || error == AXErrorCode::attributeUnsupported;
}

void giveTimeout(AccessibilityInterface& accessibility, const AXElement& element) {
    accessibility.setMessagingTimeout(element, Bridge::messagingTimeout);
}

AXElement applicationElement(AccessibilityInterface& accessibility, std::int32_t processIdentifier) {
    const AXElement application = accessibility.createApplication(processIdentifier);
    giveTimeout(accessibility, application);
    return application;
}

// A number object's truth, or none for anything else.
std::optional<bool> numberTruth(const AXValue& value) {
    // A double counts as true unless it is zero: 1.0 and -1.0 give true, 0.0 gives false. Text,
    // elements and lists give none.
    if (const bool* flag = std::get_if<bool>(&value)) return *flag;
    if (const double* number = std::get_if<double>(&value)) return *number != 0;
    return std::nullopt;
}

// Widened to the 64-bit type that the requested numbers and the on-screen list use here, so the
// comparisons need no further conversion.
std::optional<std::int64_t> windowNumberOf(const NativeWindowIDProvider& provider, const AXElement& element) {
    if (const auto number = provider.windowID(element)) return static_cast<std::int64_t>(*number);
    return std::nullopt;
}

// Role and subrole, each "" when the application does not provide it; none when either cannot be read.
struct Classification {
    std::string role;
    std::string subrole;
};
std::optional<Classification> readClassification(AccessibilityInterface& accessibility, const AXElement& element,
                                                 const RegistryAXShouldContinue& shouldContinue) {
    const RegistryAXStringRead role = Bridge::readStringAttribute(accessibility, attributes().role, element, shouldContinue);
    const RegistryAXStringRead subrole =
        Bridge::readStringAttribute(accessibility, attributes().subrole, element, shouldContinue);
    // These point into the two reads above, or to a shared empty string, so the texts are copied
    // into the result before the reads go out of scope.
    const std::string* roleText = role.textOrEmpty();
    const std::string* subroleText = subrole.textOrEmpty();
    if (!roleText || !subroleText) return std::nullopt;
    return Classification{*roleText, *subroleText};
}

// A window whose role or subrole could not be read counts as not primary, so resolveElement passes
// it over instead of guessing.
bool isPrimary(const std::optional<Classification>& classification) {
    return classification &&
           AccessibilityWindowRoleClassifier::isPrimaryWindow(classification->role, classification->subrole);
}

// Times one preparation step while tracing, else just runs it.
template <class Step>
void prepareStep(const std::optional<RegistryActivationTrace>& trace, std::string_view stage, Step step) {
    // The trace, its switches, the enabled flag and the clock are all needed; when one is missing
    // the step still runs, but nothing is timed or recorded.
    const bool timed = trace && trace->switches && trace->switches->isEnabled && trace->clock;
    if (!timed) {
        step();
        return;
    }
    const TimeInterval since = trace->clock->now();
    step();
    trace->record(stage, since, trace->clock->now());
}

// True only when the window was read as minimised and the write that restores it succeeded. A
// window that was not minimised also gives false, so false does not mean that it is still
// minimised.
bool restoreIfMinimized(AccessibilityInterface& accessibility, const AXElement& element,
                        const RegistryAXShouldContinue& shouldContinue) {
    const AXAttributeRead read = accessibility.copyAttributeValue(element, attributes().minimized);
    if (read.error != AXErrorCode::success || !read.value) return false;
    const auto minimized = numberTruth(*read.value);
    if (!minimized || !*minimized) return false;
    // The read above may have used up its whole timeout, so cancellation is asked again before the
    // write changes another application's window.
    if (!continues(shouldContinue)) return false;
    return accessibility.setAttributeValue(element, attributes().minimized, AXValue(false)) == AXErrorCode::success;
}

std::int64_t orMinusOne(const std::optional<std::int64_t>& number) { return number.value_or(-1); }

// The application's on-screen windows front to back, its focused window first. On X11 the input focus, not the
// stacking order, says which window has the focus: icewm, fluxbox and i3 can keep another window of the same
// application stacked above the focused one, and a probe that trusted the stacking would name that one.
std::vector<std::int64_t> frontToBackFocusedFirst(WindowListInterface& windowList, std::int32_t processIdentifier,
                                                  const std::optional<RegistryWindowFocusCandidate>& focused) {
    std::vector<std::int64_t> frontToBack = RegistrySnapshotReader::frontToBackOnScreenWindowNumbers(windowList, processIdentifier);
    // Without a focused window number there is nothing to move, and the stacking order stands as
    // it was read.
    if (!focused || !focused->nativeWindowNumber) return frontToBack;
    const auto found = std::find(frontToBack.begin(), frontToBack.end(), *focused->nativeWindowNumber);
    // Moves the focused number to the front and keeps the order of the others: [7, 4, 9] with 4
    // focused becomes [4, 7, 9]. A focused number that is not in the list is not added.
    if (found != frontToBack.end()) std::rotate(frontToBack.begin(), found, found + 1);
    return frontToBack;
}

}  // namespace

// Drops the error code and does not ask about cancellation, so a caller that needs either must use
// elementAttributeRead.
std::optional<AXElement> RegistryAccessibilityBridge::elementAttribute(AccessibilityInterface& accessibility,
                                                                       const std::string& attribute,
                                                                       const AXElement& from) {
    const AXAttributeRead read = accessibility.copyAttributeValue(from, attribute);
    if (read.error != AXErrorCode::success || !read.value) return std::nullopt;
    const AXElement* element = std::get_if<AXElement>(&*read.value);
    if (!element) return std::nullopt;
    giveTimeout(accessibility, *element);
    return *element;
}

RegistryAccessibilityBridge::ElementAttributeRead RegistryAccessibilityBridge::elementAttributeRead(
    AccessibilityInterface& accessibility, const std::string& attribute, const AXElement& from,
    const RegistryAXShouldContinue& shouldContinue) {
    // Cancellation comes back as the general failure code, which isMissingValue does not accept,
    // so selectionSnapshot cannot take it for an application without such a window.
    if (!continues(shouldContinue)) return {std::nullopt, AXErrorCode::failure};
    const AXAttributeRead read = accessibility.copyAttributeValue(from, attribute);
    if (read.error != AXErrorCode::success) return {std::nullopt, read.error};
    // A successful read may still hold nothing or another type. Both become a failure, so a
    // success code from this routine guarantees an element.
    const AXElement* element = read.value ? std::get_if<AXElement>(&*read.value) : nullptr;
    if (!element) return {std::nullopt, AXErrorCode::failure};
    // The read itself ran under the parent's timeout; the child gets its own before it is used.
    giveTimeout(accessibility, *element);
    return {*element, AXErrorCode::success};
}

RegistryAXStringRead RegistryAccessibilityBridge::readStringAttribute(AccessibilityInterface& accessibility,
                                                                      const std::string& attribute,
                                                                      const AXElement& from,
                                                                      const RegistryAXShouldContinue& shouldContinue) {
    if (!continues(shouldContinue)) return RegistryAXStringRead::failed(AXErrorCode::failure);
    AXAttributeRead read = accessibility.copyAttributeValue(from, attribute);
    // Must come before the general error test: noValue and attributeUnsupported are errors too,
    // and as failed reads they would leave a window that merely lacks a subrole unclassified.
    if (isMissingValue(read.error)) return RegistryAXStringRead::absent();
    if (read.error != AXErrorCode::success) return RegistryAXStringRead::failed(read.error);
    std::string* text = read.value ? std::get_if<std::string>(&*read.value) : nullptr;
    if (!text) return RegistryAXStringRead::failed(AXErrorCode::failure);
    return RegistryAXStringRead::text(std::move(*text));
}

bool RegistryAccessibilityBridge::boolAttribute(AccessibilityInterface& accessibility, const std::string& attribute,
                                                const AXElement& from, const RegistryAXShouldContinue& shouldContinue) {
    // Cancellation, a failed read and a value that is no number all give the same false as a real
    // false. Callers must therefore pick the attribute so that false is the acceptable answer when
    // nothing is known.
    if (!continues(shouldContinue)) return false;
    const AXAttributeRead read = accessibility.copyAttributeValue(from, attribute);
    if (read.error != AXErrorCode::success || !read.value) return false;
    return numberTruth(*read.value).value_or(false);
}

std::optional<std::vector<AXElement>> RegistryAccessibilityBridge::currentWindowsResult(
    AccessibilityInterface& accessibility, const AXElement& application) {
    AXAttributeRead read = accessibility.copyAttributeValue(application, attributes().windows);
    if (read.error != AXErrorCode::success) return std::nullopt;
    // Success without a value is an empty list, not a failure. readFocusSnapshot needs the
    // difference, because only a list that was really read can rule out the kept element.
    if (!read.value) return std::vector<AXElement>{};
    auto* windows = std::get_if<std::vector<AXElement>>(&*read.value);
    if (!windows) return std::nullopt;
    // Callers read roles and flags straight from the listed windows, so each one gets its timeout
    // before it leaves this routine.
    for (const AXElement& window : *windows) giveTimeout(accessibility, window);
    return std::move(*windows);
}

std::optional<bool> RegistryAccessibilityBridge::applicationFrontmostState(AccessibilityInterface& accessibility,
                                                                           std::int32_t processIdentifier) {
    const AXElement application = applicationElement(accessibility, processIdentifier);
    const AXAttributeRead read = accessibility.copyAttributeValue(application, attributes().frontmost);
    if (read.error != AXErrorCode::success || !read.value) return std::nullopt;
    // Stricter than numberTruth: a number such as 1.0 gives none here, not true.
    if (const bool* flag = std::get_if<bool>(&*read.value)) return *flag;
    return std::nullopt;
}

RegistryWindowPreparationResult RegistryAccessibilityBridge::selectWindowForActivation(
    AccessibilityInterface& accessibility, const RegistryAXElement& element,
    const std::optional<RegistryActivationTrace>& trace, const RegistryAXShouldContinue& shouldContinue) {
    const AXElement& window = element.value();
    RegistryWindowPreparationResult result;
    // Each step asks for itself, so a cancellation during one write skips the steps after it. A
    // write that fails does not stop them; it only leaves its own result false.
    if (continues(shouldContinue)) {
        prepareStep(trace, "prepare.main", [&] {
            result.madeMain = accessibility.setAttributeValue(window, attributes().main, AXValue(true)) == AXErrorCode::success;
        });
    }
    if (continues(shouldContinue)) {
        prepareStep(trace, "prepare.restore",
                    [&] { result.restoredMinimized = restoreIfMinimized(accessibility, window, shouldContinue); });
    }
    if (continues(shouldContinue)) {
        prepareStep(trace, "prepare.focus", [&] {
            result.setFocused =
                accessibility.setAttributeValue(window, attributes().focused, AXValue(true)) == AXErrorCode::success;
        });
    }
    return result;
}

RegistryWindowFocusCandidate RegistryAccessibilityBridge::focusCandidate(AccessibilityInterface& accessibility,
                                                                         const AXElement& element,
                                                                         const std::optional<AXElement>& target,
                                                                         const NativeWindowIDProvider& provider,
                                                                         const RegistryAXShouldContinue& shouldContinue) {
    const auto classification = readClassification(accessibility, element, shouldContinue);
    // The window stays unclassified and its number is not looked up, so it cannot be matched with
    // the on-screen list, and readFocusSnapshot will not call its classification complete.
    if (!classification) return RegistryWindowFocusCandidate{};
    RegistryWindowFocusCandidate candidate;
    if (provider.isAvailable() && continues(shouldContinue)) candidate.nativeWindowNumber = windowNumberOf(provider, element);
    // Without a target nothing matches; an empty target is not equal to an element.
    candidate.matchesTargetElement = target && *target == element;
    candidate.isPrimary = isPrimary(classification);
    // Any one of three signs is enough: the modal flag, the sheet role or the system dialog
    // subrole. The last two still decide when the flag is missing or cannot be read, since that
    // read then gives false.
    candidate.isBlockingModal = boolAttribute(accessibility, attributes().modal, element, shouldContinue) ||
                                classification->role == "AXSheet" || classification->subrole == "AXSystemDialog";
    candidate.classificationAvailable = true;
    return candidate;
}

std::shared_ptr<RegistryAXElement> RegistryAccessibilityBridge::resolveElement(
    AccessibilityInterface& accessibility, const WindowItem& item, const std::shared_ptr<RegistryAXElement>& cachedTarget,
    const NativeWindowIDProvider& provider, const RegistryAXShouldContinue& shouldContinue) {
    if (!continues(shouldContinue)) return nullptr;
    if (!item.identity.windowNumber) return nullptr;
    const std::int64_t wanted = *item.identity.windowNumber;

    // A usable kept element saves reading the application's whole window list. One that is
    // invalidated, not primary or renumbered falls through to the search below: with 42 wanted, a
    // kept element now numbered 57 is not used.
    if (cachedTarget) {
        const AXElement& cached = cachedTarget->value();
        giveTimeout(accessibility, cached);
        if (!cachedTarget->isInvalidated() && isPrimary(readClassification(accessibility, cached, shouldContinue))) {
            if (!continues(shouldContinue)) return nullptr;
            const auto number = windowNumberOf(provider, cached);
            // A kept element whose number cannot be read is trusted; one known under another number is not.
            if (!number || *number == wanted) return cachedTarget->isInvalidated() ? nullptr : cachedTarget;
        }
    }

    const AXElement application = applicationElement(accessibility, item.identity.processIdentifier);
    if (!continues(shouldContinue)) return nullptr;
    // A list that cannot be read is treated as empty, so it ends in none just like a list without
    // the wanted window.
    const auto windows = currentWindowsResult(accessibility, application).value_or(std::vector<AXElement>{});
    for (const AXElement& window : windows) {
        // After a cancellation the remaining windows are passed over without further calls to
        // them. Without an available provider no listed window can be matched, so only the kept
        // element could have answered.
        if (!continues(shouldContinue) || !provider.isAvailable()) continue;
        const auto number = windowNumberOf(provider, window);
        // The number is compared before role and subrole, so only a window with the wanted number
        // costs those two extra reads.
        if (!number || *number != wanted) continue;
        if (!isPrimary(readClassification(accessibility, window, shouldContinue))) continue;
        // A new object that starts out valid; it differs from the cached target even when both
        // hold the same element.
        return RegistryAXElement::make(window);
    }
    return nullptr;
}

std::optional<RegistryWindowFocusSnapshot> RegistryAccessibilityBridge::selectionSnapshot(
    AccessibilityInterface& accessibility, const WindowItem& item, const RegistryAXElement& target,
    const NativeWindowIDProvider& provider, const RegistryAXShouldContinue& shouldContinue) {
    if (!continues(shouldContinue)) return std::nullopt;
    const AXElement application = applicationElement(accessibility, item.identity.processIdentifier);
    const ElementAttributeRead main = elementAttributeRead(accessibility, attributes().mainWindow, application, shouldContinue);
    const ElementAttributeRead focused =
        elementAttributeRead(accessibility, attributes().focusedWindow, application, shouldContinue);
    if (!continues(shouldContinue)) return std::nullopt;
    // A missing main or focused window is a valid answer and just leaves its field empty. Any
    // other error means the window is unknown, and going on would make it look as if there were
    // none.
    for (const ElementAttributeRead* read : {&main, &focused})
        if (!read->element && !isMissingValue(read->error)) return std::nullopt;

    const std::optional<AXElement> targetElement = target.value();
    RegistryWindowFocusSnapshot snapshot;
    if (main.element) snapshot.mainWindow = focusCandidate(accessibility, *main.element, targetElement, provider, shouldContinue);
    if (focused.element)
        snapshot.focusedWindow = focusCandidate(accessibility, *focused.element, targetElement, provider, shouldContinue);
    // A cancellation during classification leaves candidates that are partly filled in, so the
    // whole snapshot is dropped.
    if (!continues(shouldContinue)) return std::nullopt;
    snapshot.expectedWindowNumber = item.identity.windowNumber;
    snapshot.targetAvailable = true;
    // Only the main and focused windows were looked at, never the full list, so the classification
    // cannot count as complete.
    snapshot.hasCompleteWindowClassification = false;
    return snapshot;
}

std::optional<RegistryWindowFocusRead> RegistryAccessibilityBridge::readFocusSnapshot(
    AccessibilityInterface& accessibility, WindowListInterface& windowList, std::int32_t processIdentifier,
    const std::optional<WindowItem>& requestedItem, const std::shared_ptr<RegistryAXElement>& target,
    const NativeWindowIDProvider& provider, const RegistryAXShouldContinue& shouldContinue) {
    if (!continues(shouldContinue)) return std::nullopt;
    const AXElement application = applicationElement(accessibility, processIdentifier);
    const std::optional<std::int64_t> requestedNumber =
        requestedItem ? requestedItem->identity.windowNumber : std::optional<std::int64_t>();

    // The focused window, judged against the element the caller kept.
    const ElementAttributeRead focused =
        elementAttributeRead(accessibility, attributes().focusedWindow, application, shouldContinue);
    const std::optional<AXElement> givenTarget = target ? std::optional<AXElement>(target->value()) : std::nullopt;
    std::optional<RegistryWindowFocusCandidate> focusedCandidate;
    // This first judgement uses the caller's element unchecked, since the window list has not been
    // read yet. The full path judges the same window again against a checked target.
    if (focused.element)
        focusedCandidate = focusCandidate(accessibility, *focused.element, givenTarget, provider, shouldContinue);

    if (!continues(shouldContinue)) return std::nullopt;
    std::vector<std::int64_t> frontToBack = frontToBackFocusedFirst(windowList, processIdentifier, focusedCandidate);
    if (!continues(shouldContinue)) return std::nullopt;

    // Fast path: the focused window alone is conclusive.
    if (focusedCandidate) {
        const auto& candidate = *focusedCandidate;
        // An empty list says nothing against the focused window, so it passes. Otherwise the
        // focused number has already been moved to the front, and the test asks in effect whether
        // it is on screen: [7, 4] with 4 focused became [4, 7] and passes, while a focused 9
        // leaves 7 in front and fails.
        const bool frontmost = frontToBack.empty() ||
                               (candidate.nativeWindowNumber && frontToBack.front() == *candidate.nativeWindowNumber);
        // A blocking modal decides whatever its number or position. A primary window must be
        // identifiable by element or number; one that matches only by element passes just when the
        // on-screen list is empty, because the frontmost test otherwise needs a number.
        if (candidate.isBlockingModal ||
            (candidate.isPrimary && (candidate.matchesTargetElement || candidate.nativeWindowNumber) && frontmost)) {
            RegistryWindowFocusRead read;
            read.snapshot.expectedWindowNumber = requestedNumber;
            // Here having a kept element is enough; the full path also checks it against the
            // window list when that could be read.
            read.snapshot.targetAvailable = target != nullptr;
            read.snapshot.focusedWindow = candidate;
            // Set although one window was classified, because the result rests on that window
            // alone. The main window and the lists are not filled in on this path.
            read.snapshot.hasCompleteWindowClassification = true;
            read.focusedElement = RegistryAXElement::make(*focused.element);
            return read;
        }
    }

    // Full path.
    const ElementAttributeRead main = elementAttributeRead(accessibility, attributes().mainWindow, application, shouldContinue);
    if (!continues(shouldContinue)) return std::nullopt;
    const auto listed = currentWindowsResult(accessibility, application);
    // Keeps a failed read apart from an application without windows; both leave the vector below
    // empty.
    const bool listRead = listed.has_value();
    const std::vector<AXElement> windows = listed.value_or(std::vector<AXElement>{});

    // The target element: the listed window with the item's number, else the kept element while the list
    // could not be read or still holds it.
    std::optional<AXElement> targetElement;
    if (requestedItem) {
        std::optional<AXElement> numbered;
        if (requestedNumber) {
            for (const AXElement& window : windows) {
                if (!continues(shouldContinue) || !provider.isAvailable()) continue;
                // Compares two optionals. The requested number is known to be set here, so a
                // window whose number cannot be read does not match.
                if (windowNumberOf(provider, window) == requestedNumber) {
                    numbered = window;
                    break;
                }
            }
        }
        // With 42 requested, a listed window numbered 42 wins even over a different kept element.
        // If the list was read and holds neither, the target stays empty and is reported as not
        // available.
        if (numbered) {
            targetElement = numbered;
        } else if (!listRead) {
            targetElement = givenTarget;
        } else if (givenTarget && std::find(windows.begin(), windows.end(), *givenTarget) != windows.end()) {
            targetElement = givenTarget;
        }
    }

    // The target may now differ from the kept element used earlier, so the old
    // matchesTargetElement cannot be reused. The focused element itself is still the one from the
    // first read.
    focusedCandidate.reset();
    if (focused.element)
        focusedCandidate = focusCandidate(accessibility, *focused.element, targetElement, provider, shouldContinue);
    std::optional<RegistryWindowFocusCandidate> mainCandidate;
    if (main.element) mainCandidate = focusCandidate(accessibility, *main.element, targetElement, provider, shouldContinue);

    // Holds one candidate for each window in the same order, so an index names the same window in
    // both vectors. The two loops below depend on that, so no window may be left out here.
    std::vector<RegistryWindowFocusCandidate> classified;
    classified.reserve(windows.size());
    for (const AXElement& window : windows)
        classified.push_back(focusCandidate(accessibility, window, targetElement, provider, shouldContinue));

    if (!continues(shouldContinue)) return std::nullopt;
    // Classifying every window can take many blocking calls, during which windows may open, close
    // or move. The order is therefore read again, and the focused window is put first again.
    frontToBack = frontToBackFocusedFirst(windowList, processIdentifier, focusedCandidate);
    const std::unordered_set<std::int64_t> onScreen(frontToBack.begin(), frontToBack.end());
    const auto isOnScreen = [&](const RegistryWindowFocusCandidate& candidate) {
        return candidate.nativeWindowNumber && onScreen.contains(*candidate.nativeWindowNumber);
    };

    // A blocking modal counts while it is on screen (or, without a number, is the focused or main window)
    // and is not known to be minimised.
    std::optional<RegistryWindowFocusCandidate> blockingModal;
    for (std::size_t index = 0; index < classified.size(); ++index) {
        const auto& candidate = classified[index];
        if (!candidate.isBlockingModal) continue;
        const AXElement& window = windows[index];
        // Comparing with an empty focused or main element gives false, so a missing one cannot
        // match a window.
        const bool considered = candidate.nativeWindowNumber ? isOnScreen(candidate)
                                                             : (window == focused.element || window == main.element);
        if (!considered) continue;
        // This is one more blocking call, so it comes last and only for modals that passed the
        // tests above. An unreadable flag gives false and the modal still counts.
        if (boolAttribute(accessibility, attributes().minimized, window, shouldContinue)) continue;
        // The first match in the application's list order is kept, and later modals are not read.
        blockingModal = candidate;
        break;
    }

    // Without any primary window on screen, each primary window's own focused and main flags are read.
    std::vector<RegistryWindowFocusCandidate> primaries;
    // Filtering shifts the indexes: with windows 0 and 2 primary, their entries here are 0 and 1.
    // The pointers keep each candidate tied to its element and stay valid because the windows
    // vector is not changed after this.
    std::vector<const AXElement*> primaryElements;
    for (std::size_t index = 0; index < classified.size(); ++index) {
        if (!classified[index].isPrimary) continue;
        primaries.push_back(classified[index]);
        primaryElements.push_back(&windows[index]);
    }
    // The extra flags cost two reads for each primary window, six for three windows, so they are
    // left out when one is on screen. With no primary windows the test is also true, but the loop
    // has nothing to do.
    if (std::none_of(primaries.begin(), primaries.end(), isOnScreen)) {
        for (std::size_t index = 0; index < primaries.size(); ++index) {
            primaries[index].reportsFocused =
                boolAttribute(accessibility, attributes().focused, *primaryElements[index], shouldContinue);
            primaries[index].reportsMain =
                boolAttribute(accessibility, attributes().main, *primaryElements[index], shouldContinue);
        }
    }

    // A cancellation in the loops above turns flags into false that look like real answers, so the
    // evidence is dropped, not returned half read.
    if (!continues(shouldContinue)) return std::nullopt;
    RegistryWindowFocusRead read;
    RegistryWindowFocusSnapshot& snapshot = read.snapshot;
    snapshot.expectedWindowNumber = requestedNumber;
    snapshot.targetAvailable = targetElement.has_value();
    snapshot.focusedWindow = focusedCandidate;
    snapshot.mainWindow = mainCandidate;
    snapshot.blockingModalWindow = blockingModal;
    snapshot.primaryWindows = std::move(primaries);
    snapshot.frontToBackOnScreenWindowNumbers = frontToBack;
    // An application whose list was read and is empty counts as complete, since all_of is true for
    // no elements. A failed list leaves the same empty vector, which is why listRead is tested as
    // well.
    snapshot.hasCompleteWindowClassification =
        listRead && std::all_of(classified.begin(), classified.end(),
                                [](const RegistryWindowFocusCandidate& c) { return c.classificationAvailable; });
    if (focused.element) read.focusedElement = RegistryAXElement::make(*focused.element);

    // From here on the snapshot is only examined for logging; neither message changes what is
    // returned. This one reports that the window order names another window than the Accessibility
    // focus.
    if (focusedCandidate && focusedCandidate->nativeWindowNumber) {
        const auto observed = RegistryWindowFocusVerificationPolicy::observedFocus(snapshot);
        if (observed && observed->evidence == WindowFocusVerificationEvidence::coreGraphicsFrontmostWindow &&
            observed->windowNumber != *focusedCandidate->nativeWindowNumber) {
            probeLogger().info(LogFormat::render("Focus evidence conflict pid=%d focusedAX=%ld frontPrimaryCG=%ld requested=%ld",
                                                 {processIdentifier, *focusedCandidate->nativeWindowNumber,
                                                  observed->windowNumber, orMinusOne(requestedNumber)}));
        }
    }
    // Both error codes are logged so that a missing window can be told from a failed read; a
    // number that is not known appears as -1.
    if (RegistryWindowFocusVerificationPolicy::evaluate(snapshot).isApplicationOnlyEvidence()) {
        const std::int64_t front = frontToBack.empty() ? -1 : frontToBack.front();
        probeLogger().info(LogFormat::render(
            "Focus evidence unavailable window=%ld focusedAX=%d mainAX=%d primary=%ld frontCG=%ld",
            {orMinusOne(requestedNumber), focused.error, main.error, snapshot.primaryWindows.size(), front}));
    }
    return read;
}

}  // namespace vindrel
