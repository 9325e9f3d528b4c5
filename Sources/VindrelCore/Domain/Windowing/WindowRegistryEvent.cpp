/*
 * Compares two metadata updates field by field, since titles are matched with
 * text::canonicallyEqual where a defaulted operator== would compare their bytes.
 */
#include "VindrelCore/Domain/Windowing/WindowRegistryEvent.hpp"

#include <tuple>

#include "VindrelCore/Support/Text.hpp"

namespace vindrel {

bool WindowRegistryEvent::WindowMetadataUpdated::operator==(const WindowMetadataUpdated& other) const {
    return std::tie(nodeID, nativeKey, expectedTitleRevision, presentationState) ==
               std::tie(other.nodeID, other.nativeKey, other.expectedTitleRevision, other.presentationState) &&
           text::canonicallyEqual(title, other.title);
}

}  // namespace vindrel
