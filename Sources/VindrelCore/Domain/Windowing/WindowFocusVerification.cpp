/*
 * Decides whether the result of a focus check proves that the target window was reached, and
 * converts results to and from JSON. For one bundle identifier a matched status is not enough: the
 * evidence must also be the accessibility focused window.
 */
#include "VindrelCore/Domain/Windowing/WindowFocusVerification.hpp"

#include "VindrelCore/Support/Hashing.hpp"

namespace vindrel {

bool requiresKeyboardFocusEvidence(const WindowIdentity& identity) {
    return identity.bundleIdentifier == "com.apple.Preview";
}

bool requiresKeyboardFocusEvidence(const WindowItem& item) { return requiresKeyboardFocusEvidence(item.identity); }

// Matched with targetWindowState as evidence confirms an ordinary window, but not one that
// requires keyboard focus evidence.
bool WindowFocusVerificationResult::confirmsTarget(const WindowItem& item) const {
    if (status != WindowFocusVerificationStatus::matched) return false;
    if (!requiresKeyboardFocusEvidence(item)) return true;
    return evidence == WindowFocusVerificationEvidence::accessibilityFocusedWindow;
}

Json WindowFocusVerificationResult::toJson(const JsonCoding& coding) const {
    return JsonEncoder(coding).set("status", status).set("evidence", evidence).take();
}

WindowFocusVerificationResult WindowFocusVerificationResult::fromJson(const JsonDecoder& decoder) {
    WindowFocusVerificationResult result;
    result.status = decoder.required<WindowFocusVerificationStatus>("status");
    result.evidence = decoder.required<WindowFocusVerificationEvidence>("evidence");
    return result;
}

}  // namespace vindrel

// Hashes the same two fields that the defaulted operator== compares, so equal results hash alike.
std::size_t std::hash<vindrel::WindowFocusVerificationResult>::operator()(
    const vindrel::WindowFocusVerificationResult& result) const noexcept {
    return vindrel::hashValues(static_cast<int>(result.status), static_cast<int>(result.evidence));
}
