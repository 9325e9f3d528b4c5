/*
 * Narrows a window list to the items a scope admits. The alternatives are tested one after
 * another, and the combined process and display scope is what remains once the other four are
 * ruled out.
 */
#include "VindrelCore/Domain/Windowing/WindowItemScope.hpp"

#include <algorithm>

namespace vindrel::WindowItemScopeFilter {
namespace {

// A window without a display fails for every displayID, 0 included.
bool onDisplay(const WindowItem& item, std::uint32_t displayID) { return item.display && item.display->id == displayID; }

template <class Predicate>
std::vector<WindowItem> filtered(const std::vector<WindowItem>& items, Predicate admits) {
    std::vector<WindowItem> result;
    std::copy_if(items.begin(), items.end(), std::back_inserter(result), admits);
    return result;
}

}  // namespace

std::vector<WindowItem> items(const std::vector<WindowItem>& items, const WindowItemScope& scope) {
    using namespace window_item_scope;
    if (std::holds_alternative<AllWindows>(scope)) return items;
    if (std::holds_alternative<Empty>(scope)) return {};
    if (const auto* process = std::get_if<ProcessIdentifier>(&scope))
        return filtered(items, [&](const WindowItem& item) {
            return item.identity.processIdentifier == process->processIdentifier;
        });
    if (const auto* display = std::get_if<Display>(&scope))
        return filtered(items, [&](const WindowItem& item) { return onDisplay(item, display->displayID); });
    // std::get throws std::bad_variant_access for any other alternative, so one added to the
    // variant needs its own branch above this line.
    const auto& both = std::get<ProcessIdentifierOnDisplay>(scope);
    return filtered(items, [&](const WindowItem& item) {
        return item.identity.processIdentifier == both.processIdentifier && onDisplay(item, both.displayID);
    });
}

}  // namespace vindrel::WindowItemScopeFilter
