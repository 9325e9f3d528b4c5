/*
 * Reads a row's variant by alternative. The two pointer accessors answer null on a mismatch, and
 * both identity functions build on them: window first, then application, and what is left is a
 * header. A new kind of row with an identity has to be added to both, or hasIdentity stops
 * agreeing with identity().
 */
#include "VindrelCore/Domain/Sidebar/SidebarListRow.hpp"

namespace vindrel {

// The result points into this row, so it must not be used after the row is destroyed or given
// another value.
const WindowItem* SidebarListRow::windowItem() const {
    const auto* window = std::get_if<Window>(&value);
    return window ? &window->item : nullptr;
}

const ApplicationRecord* SidebarListRow::applicationRecord() const {
    const auto* application = std::get_if<Application>(&value);
    return application ? &application->application : nullptr;
}

std::optional<SidebarListIdentity> SidebarListRow::identity() const {
    if (const auto* item = windowItem()) return SidebarListIdentity::window(item->identity);
    if (const auto* application = applicationRecord())
        return SidebarListIdentity::application(application->bundleIdentifier, application->processIdentifier);
    return std::nullopt;
}

bool SidebarListRow::hasIdentity(const SidebarListIdentity& identity) const {
    if (const auto* item = windowItem()) {
        const auto* window = std::get_if<SidebarListIdentity::Window>(&identity.value);
        return window && window->identity == item->identity;
    }
    if (const auto* record = applicationRecord()) {
        const auto* application = std::get_if<SidebarListIdentity::Application>(&identity.value);
        return application && application->bundleIdentifier == record->bundleIdentifier &&
               application->processIdentifier == record->processIdentifier;
    }
    return false;
}

}  // namespace vindrel
