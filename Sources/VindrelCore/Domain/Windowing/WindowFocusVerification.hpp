/*
 * Models the outcome of checking which window has focus after an activation. A result pairs a
 * status, how the observation relates to the target, with an evidence value, where the observation
 * came from. The predicates read one or both: matchesTarget looks at the status alone, while
 * confirmsTarget also weighs the evidence against what the given item demands. The EnumNames
 * tables give each enumerator its text.
 */
#pragma once

#include <array>
#include <string_view>
#include <utility>

#include "VindrelCore/Domain/Models/WindowIdentity.hpp"
#include "VindrelCore/Domain/Models/WindowItem.hpp"
#include "VindrelCore/Support/Json.hpp"

namespace vindrel {

// How the focus observed after an activation relates to the target.
enum class WindowFocusVerificationStatus {
    matched,
    blockedByModalWindow,
    differentWindow,
    targetUnavailable,
    focusedWindowUnavailable,
    indeterminate,
};

template <>
struct EnumNames<WindowFocusVerificationStatus> {
    // The size is written out by hand, so a new enumerator needs both a row here and a larger
    // count. Too many rows fail to compile, but too few leave a zeroed row that pairs matched with
    // an empty name.
    static constexpr std::array<std::pair<WindowFocusVerificationStatus, std::string_view>, 6> table{{
        {WindowFocusVerificationStatus::matched, "matched"},
        {WindowFocusVerificationStatus::blockedByModalWindow, "blockedByModalWindow"},
        {WindowFocusVerificationStatus::differentWindow, "differentWindow"},
        {WindowFocusVerificationStatus::targetUnavailable, "targetUnavailable"},
        {WindowFocusVerificationStatus::focusedWindowUnavailable, "focusedWindowUnavailable"},
        {WindowFocusVerificationStatus::indeterminate, "indeterminate"},
    }};
};

// Which observation named the focused window.
enum class WindowFocusVerificationEvidence {
    none,
    accessibilityFocusedWindow,
    accessibilityMainWindow,
    targetWindowState,
    coreGraphicsFrontmostWindow,
    solePrimaryWindow,
};

template <>
struct EnumNames<WindowFocusVerificationEvidence> {
    // The count must follow the enumerators here too; a row left out would pair none with an empty
    // name.
    static constexpr std::array<std::pair<WindowFocusVerificationEvidence, std::string_view>, 6> table{{
        {WindowFocusVerificationEvidence::none, "none"},
        {WindowFocusVerificationEvidence::accessibilityFocusedWindow, "accessibilityFocusedWindow"},
        {WindowFocusVerificationEvidence::accessibilityMainWindow, "accessibilityMainWindow"},
        {WindowFocusVerificationEvidence::targetWindowState, "targetWindowState"},
        {WindowFocusVerificationEvidence::coreGraphicsFrontmostWindow, "coreGraphicsFrontmostWindow"},
        {WindowFocusVerificationEvidence::solePrimaryWindow, "solePrimaryWindow"},
    }};
};

// Windows of this one application count as reached only when its focused-window attribute names them.
bool requiresKeyboardFocusEvidence(const WindowIdentity& identity);
bool requiresKeyboardFocusEvidence(const WindowItem& item);

// The verdict of one focus check.
struct WindowFocusVerificationResult {
    // A default result claims nothing: matchesTarget is false and isApplicationOnlyEvidence is
    // true until a status is set.
    WindowFocusVerificationStatus status = WindowFocusVerificationStatus::indeterminate;
    WindowFocusVerificationEvidence evidence = WindowFocusVerificationEvidence::none;

    bool matchesTarget() const { return status == WindowFocusVerificationStatus::matched; }
    bool isBlockedByModalWindow() const { return status == WindowFocusVerificationStatus::blockedByModalWindow; }
    // A subset of matchesTarget: solePrimaryWindow beside any other status is not an inferred
    // match.
    bool isInferredMatch() const {
        return matchesTarget() && evidence == WindowFocusVerificationEvidence::solePrimaryWindow;
    }
    // The check established the application at most, not a window.
    bool isApplicationOnlyEvidence() const {
        return status == WindowFocusVerificationStatus::focusedWindowUnavailable ||
               status == WindowFocusVerificationStatus::indeterminate;
    }
    bool confirmsTarget(const WindowItem& item) const;

    // Evidence counts as well, so two matched results reached through different observations are
    // unequal.
    bool operator==(const WindowFocusVerificationResult&) const = default;

    Json toJson(const JsonCoding& coding) const;
    // Both keys are required.
    static WindowFocusVerificationResult fromJson(const JsonDecoder& decoder);
};

}  // namespace vindrel

template <>
struct std::hash<vindrel::WindowFocusVerificationResult> {
    // Has to stay in step with operator==: hashing something that equal results can differ in
    // would break lookups in unordered containers.
    std::size_t operator()(const vindrel::WindowFocusVerificationResult& result) const noexcept;
};
