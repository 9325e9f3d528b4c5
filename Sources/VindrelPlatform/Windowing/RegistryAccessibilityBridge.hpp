#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VindrelCore/Domain/Models/WindowItem.hpp"
#include "VindrelCore/Domain/Windowing/RegistryWindowFocusSnapshot.hpp"
#include "VindrelPlatform/System/AccessibilityInterface.hpp"
#include "VindrelPlatform/System/WindowListInterface.hpp"
#include "VindrelPlatform/Windowing/NativeWindowIDProvider.hpp"
#include "VindrelPlatform/Windowing/RegistryAXElement.hpp"
#include "VindrelPlatform/Windowing/RegistryAXStringRead.hpp"
#include "VindrelPlatform/Windowing/RegistryActivationTrace.hpp"
#include "VindrelPlatform/Windowing/RegistryFocusedWindowSample.hpp"
#include "VindrelPlatform/Windowing/RegistryWindowPreparationResult.hpp"

namespace vindrel {

// Asked before each Accessibility call that could block; false once the work's cancellation is set.
using RegistryAXShouldContinue = std::function<bool()>;

// The blocking routines through which the registry reads and prepares other applications' windows. They
// run only inside work on a RegistryBlockingAXExecutor, never on the main thread; they hold no state, never
// throw, and turn every failure into a value (none, false, a failed read or an error code). A routine given
// `shouldContinue` asks it before each call that could block, so superseded work stops at the next call.
//
// Every element the routines obtain or create gets the 0.2-second messaging timeout before any further
// call goes to it, so an unresponsive application costs at most that per call.
struct RegistryAccessibilityBridge {
    static constexpr float messagingTimeout = 0.2f;

    // One element-valued attribute read, with its error: 0 with an element; the read's own code when it
    // failed; -25200 when it held no element or was not made.
    struct ElementAttributeRead {
        std::optional<AXElement> element;
        AXError error = AXErrorCode::failure;

        bool operator==(const ElementAttributeRead&) const = default;
    };

    // The attribute's element (given the messaging timeout), or none.
    static std::optional<AXElement> elementAttribute(AccessibilityInterface& accessibility, const std::string& attribute,
                                                     const AXElement& from);
    static ElementAttributeRead elementAttributeRead(AccessibilityInterface& accessibility, const std::string& attribute,
                                                     const AXElement& from, const RegistryAXShouldContinue& shouldContinue);
    // Text, failed (a non-text value fails with -25200), or absent for no value and unsupported attributes.
    static RegistryAXStringRead readStringAttribute(AccessibilityInterface& accessibility, const std::string& attribute,
                                                    const AXElement& from,
                                                    const RegistryAXShouldContinue& shouldContinue);
    // True only for a successful read of a number whose Boolean value is true.
    static bool boolAttribute(AccessibilityInterface& accessibility, const std::string& attribute,
                              const AXElement& from, const RegistryAXShouldContinue& shouldContinue);
    // The application's windows: none when the read failed or held something else; empty when it held
    // nothing.
    static std::optional<std::vector<AXElement>> currentWindowsResult(AccessibilityInterface& accessibility,
                                                                      const AXElement& application);
    // The application's own frontmost flag; none unless the read gave a Boolean.
    static std::optional<bool> applicationFrontmostState(AccessibilityInterface& accessibility,
                                                         std::int32_t processIdentifier);

    // Makes the window main, restores it when minimised and focuses it, in that order; a step is skipped
    // once `shouldContinue` answers false, and steps already done keep their results. `raised` stays
    // false: nothing here raises the window. While tracing, each step that runs is recorded as a stage.
    static RegistryWindowPreparationResult selectWindowForActivation(AccessibilityInterface& accessibility,
                                                                     const RegistryAXElement& element,
                                                                     const std::optional<RegistryActivationTrace>& trace,
                                                                     const RegistryAXShouldContinue& shouldContinue);

    // The element of the item's window: the kept one while it is still valid, primary and not known under
    // another number, else the application's primary window with the item's number. None for an item
    // without a window number.
    static std::shared_ptr<RegistryAXElement> resolveElement(AccessibilityInterface& accessibility,
                                                             const WindowItem& item,
                                                             const std::shared_ptr<RegistryAXElement>& cachedTarget,
                                                             const NativeWindowIDProvider& provider,
                                                             const RegistryAXShouldContinue& shouldContinue);
    // The main and focused windows right after a selection; none on cancellation or when either read
    // failed for another reason than a missing value.
    static std::optional<RegistryWindowFocusSnapshot> selectionSnapshot(AccessibilityInterface& accessibility,
                                                                        const WindowItem& item,
                                                                        const RegistryAXElement& target,
                                                                        const NativeWindowIDProvider& provider,
                                                                        const RegistryAXShouldContinue& shouldContinue);
    // The application's focus evidence. The focused window alone decides when it is a blocking modal, or
    // a primary, identifiable window that is frontmost on screen (or nothing is on screen); otherwise every
    // window is classified. Read errors never fail the read; cancellation gives none.
    static std::optional<RegistryWindowFocusRead> readFocusSnapshot(
        AccessibilityInterface& accessibility, WindowListInterface& windowList, std::int32_t processIdentifier,
        const std::optional<WindowItem>& requestedItem, const std::shared_ptr<RegistryAXElement>& target,
        const NativeWindowIDProvider& provider, const RegistryAXShouldContinue& shouldContinue);

    // One window classified as focus evidence; unclassified when role or subrole cannot be read.
    static RegistryWindowFocusCandidate focusCandidate(AccessibilityInterface& accessibility, const AXElement& element,
                                                       const std::optional<AXElement>& target,
                                                       const NativeWindowIDProvider& provider,
                                                       const RegistryAXShouldContinue& shouldContinue);
};

}  // namespace vindrel
