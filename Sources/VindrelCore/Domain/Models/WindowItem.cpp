/*
 * Compares window records field by field and converts them to and from JSON. Only the identity,
 * application name and title must be present when reading; other fields fall back to a default or
 * stay absent. Writing and reading use the same key names, so a renamed key must change in both.
 */
#include "VindrelCore/Domain/Models/WindowItem.hpp"

#include "VindrelCore/Support/Text.hpp"

namespace vindrel {

// Written by hand because the two names compare by canonical equivalence, which a defaulted
// operator would not do. A new field must be added here as well. The times count too: the same
// window with a different lastSeenAt is unequal.
bool WindowItem::operator==(const WindowItem& other) const {
    return identity == other.identity && text::canonicallyEqual(applicationName, other.applicationName) &&
           text::canonicallyEqual(title, other.title) && frame == other.frame && display == other.display &&
           source == other.source && isMinimized == other.isMinimized && isHidden == other.isHidden &&
           isOnScreen == other.isOnScreen && spaceIDs == other.spaceIDs && isOnCurrentSpace == other.isOnCurrentSpace &&
           presentationState == other.presentationState && lastSeenAt == other.lastSeenAt &&
           lastFocusedAt == other.lastFocusedAt && focusSequence == other.focusSequence &&
           discoverySequence == other.discoverySequence;
}

Json WindowItem::toJson(const JsonCoding& coding) const {
    return JsonEncoder(coding)
        .set("identity", identity)
        .set("applicationName", applicationName)
        .set("title", title)
        .set("frame", frame)
        .set("display", display)
        .set("source", source)
        .set("isMinimized", isMinimized)
        .set("isHidden", isHidden)
        .set("isOnScreen", isOnScreen)
        .set("spaceIDs", spaceIDs)
        .set("isOnCurrentSpace", isOnCurrentSpace)
        .set("presentationState", presentationState)
        .set("lastSeenAt", lastSeenAt)
        .set("lastFocusedAt", lastFocusedAt)
        .set("focusSequence", focusSequence)
        .set("discoverySequence", discoverySequence)
        .take();
}

WindowItem WindowItem::fromJson(const JsonDecoder& decoder) {
    WindowItem item;
    item.identity = decoder.required<WindowIdentity>("identity");
    item.applicationName = decoder.required<std::string>("applicationName");
    item.title = decoder.required<std::string>("title");
    item.frame = decoder.optional<WindowFrame>("frame");
    item.display = decoder.optional<DisplayInfo>("display");
    item.source = decoder.optional<WindowItemSource>("source").value_or(WindowItemSource::unknown);
    item.isMinimized = decoder.optional<bool>("isMinimized").value_or(false);
    item.isHidden = decoder.optional<bool>("isHidden").value_or(false);
    item.isOnScreen = decoder.optional<bool>("isOnScreen").value_or(true);
    item.spaceIDs = decoder.optional<std::set<std::uint64_t>>("spaceIDs").value_or(std::set<std::uint64_t>{});
    // Must come after isOnScreen is read, as it borrows that value. With "isOnScreen": false and
    // no "isOnCurrentSpace", both end up false; read in the other order, this would take the
    // member default of true.
    item.isOnCurrentSpace = decoder.optional<bool>("isOnCurrentSpace").value_or(item.isOnScreen);
    item.presentationState =
        decoder.optional<WindowPresentationState>("presentationState").value_or(WindowPresentationState::ordinary);
    // An unknown sighting time becomes the distant past, whereas the focus time below stays
    // absent.
    item.lastSeenAt = decoder.optional<Date>("lastSeenAt").value_or(Date::distantPast());
    item.lastFocusedAt = decoder.optional<Date>("lastFocusedAt");
    item.focusSequence = decoder.optional<std::uint64_t>("focusSequence");
    item.discoverySequence = decoder.optional<std::uint64_t>("discoverySequence");
    return item;
}

}  // namespace vindrel
