#include "VindrelCore/Domain/Windowing/WindowItemOrdering.hpp"

#include <array>
#include <compare>
#include <limits>

#include "VindrelCore/Support/Hashing.hpp"
#include "VindrelCore/Support/Text.hpp"

namespace vindrel::WindowItemOrdering {
namespace {

std::weak_ordering localized(const std::string& a, const std::string& b) {
    const int result = text::localizedCaseInsensitiveCompare(a, b);
    if (result < 0) return std::weak_ordering::less;
    if (result > 0) return std::weak_ordering::greater;
    return std::weak_ordering::equivalent;
}

// Present values in their order, absent after all of them. An absent value stands for the type's
// largest value; a present largest value still goes before an absent one, so the order stays a
// strict weak order instead of leaving the two tied and skipping the later keys.
template <class T>
std::weak_ordering absentLast(const std::optional<T>& a, const std::optional<T>& b) {
    if (a.has_value() != b.has_value()) return a ? std::weak_ordering::less : std::weak_ordering::greater;
    if (!a) return std::weak_ordering::equivalent;
    return *a <=> *b;
}

// A present frame is (x, y, width, height); an absent one is (largest finite double), compared
// lexicographically with NaN after every number.
std::weak_ordering frameOrder(const std::optional<WindowFrame>& a, const std::optional<WindowFrame>& b) {
    struct Components {
        std::array<double, 4> values{};
        std::size_t count = 0;
    };
    const auto components = [](const std::optional<WindowFrame>& frame) {
        if (!frame) return Components{{std::numeric_limits<double>::max()}, 1};
        return Components{{frame->x, frame->y, frame->width, frame->height}, 4};
    };
    const Components left = components(a);
    const Components right = components(b);
    for (std::size_t i = 0; i < left.count && i < right.count; ++i)
        if (const auto order = totalOrder(left.values[i], right.values[i]); order != 0) return order;
    return left.count <=> right.count;
}

}  // namespace

bool stableTieBreak(const WindowItem& lhs, const WindowItem& rhs) {
    const WindowIdentity& a = lhs.identity;
    const WindowIdentity& b = rhs.identity;
    if (const auto order = localized(a.bundleIdentifier, b.bundleIdentifier); order != 0) return order < 0;
    if (a.processIdentifier != b.processIdentifier) return a.processIdentifier < b.processIdentifier;
    if (const auto order = absentLast(a.windowNumber, b.windowNumber); order != 0) return order < 0;
    if (const auto order = absentLast(a.accessibilityElementToken, b.accessibilityElementToken); order != 0)
        return order < 0;
    if (const auto order = localized(a.fallbackTitle, b.fallbackTitle); order != 0) return order < 0;
    const auto displayID = [](const WindowItem& item) {
        return item.display ? std::optional<std::uint32_t>(item.display->id) : std::nullopt;
    };
    if (const auto order = absentLast(displayID(lhs), displayID(rhs)); order != 0) return order < 0;
    if (lhs.source != rhs.source) return toString(lhs.source) < toString(rhs.source);
    return frameOrder(lhs.frame, rhs.frame) < 0;
}

}  // namespace vindrel::WindowItemOrdering
