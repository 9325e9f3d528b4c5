/*
 * Hashes a list identity from its variant index and the same fields that equality compares. The
 * index feeds the hash as well, so the kind of row counts and not just its contents.
 */
#include "VindrelCore/Domain/Sidebar/SidebarListIdentity.hpp"

#include "VindrelCore/Support/Hashing.hpp"

std::size_t std::hash<vindrel::SidebarListIdentity>::operator()(
    const vindrel::SidebarListIdentity& identity) const noexcept {
    using vindrel::SidebarListIdentity;
    if (const auto* window = std::get_if<SidebarListIdentity::Window>(&identity.value))
        return vindrel::hashValues(identity.value.index(), window->identity);
    const auto& application = std::get<SidebarListIdentity::Application>(identity.value);
    return vindrel::hashValues(identity.value.index(), application.bundleIdentifier, application.processIdentifier);
}
