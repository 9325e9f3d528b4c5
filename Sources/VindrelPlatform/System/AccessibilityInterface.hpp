#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "VindrelPlatform/System/AXElement.hpp"
#include "VindrelPlatform/System/AXError.hpp"
#include "VindrelPlatform/System/AXValue.hpp"

namespace vindrel {

using AXObserverID = std::uint64_t;

// Called for one notification of an observer: the observer, the element it concerns, the notification
// name ("AXWindowCreated", "AXTitleChanged", "AXUIElementDestroyed"...).
using AXObserverCallback =
    std::function<void(AXObserverID observer, const AXElement& element, const std::string& notification)>;

struct AXObserverCreation {
    AXError error = AXErrorCode::failure;
    // Present exactly when error is success.
    std::optional<AXObserverID> observer;
};

// The optional lookup of an Accessibility window's window-server number: an error code, and the number
// written on success.
struct AXWindowNumberRead {
    AXError error = AXErrorCode::failure;
    std::uint32_t windowNumber = 0;
};
using AXWindowNumberFunction = std::function<AXWindowNumberRead(const AXElement&)>;

// The Accessibility interface, one member per call the registry makes. Attribute, action and notification
// names are the interface's own strings ("AXTitle", "AXRaise"); failures are error codes, never exceptions.
// Every member is safe from any thread, except that an observer's callbacks are delivered on the main
// executor, and only while the observer is added to the main run loop.
class AccessibilityInterface {
public:
    virtual ~AccessibilityInterface() = default;

    // Whether this program may use the interface at all.
    virtual bool isProcessTrusted() = 0;
    // The same check, asking the system to prompt the user when `prompt` is true and trust is missing.
    virtual bool isProcessTrustedWithOptions(bool prompt) = 0;

    virtual AXElement createApplication(std::int32_t processIdentifier) = 0;
    virtual AXAttributeRead copyAttributeValue(const AXElement& element, const std::string& attribute) = 0;
    virtual AXError setAttributeValue(const AXElement& element, const std::string& attribute, const AXValue& value) = 0;
    virtual AXError performAction(const AXElement& element, const std::string& action) = 0;
    // How long calls to this element wait for the other application; 0 restores the default.
    virtual AXError setMessagingTimeout(const AXElement& element, float seconds) = 0;

    // The private window-number lookup, or none where the system does not offer it.
    virtual std::optional<AXWindowNumberFunction> windowNumberFunction() = 0;

    virtual AXObserverCreation createObserver(std::int32_t processIdentifier, AXObserverCallback callback) = 0;
    virtual AXError addObserverNotification(AXObserverID observer, const AXElement& element,
                                            const std::string& notification) = 0;
    // Main thread: callbacks flow only between these two calls.
    virtual void addObserverToRunLoop(AXObserverID observer) = 0;
    virtual void removeObserverFromRunLoop(AXObserverID observer) = 0;
    // Drops the observer with every notification it registered; unknown observers are ignored.
    virtual void releaseObserver(AXObserverID observer) = 0;
};

}  // namespace vindrel
