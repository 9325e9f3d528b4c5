#include "VindrelPlatform/X11/X11ApplicationIconSource.hpp"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <limits>

#include "VindrelPlatform/X11/X11Connection.hpp"

namespace vindrel {

namespace {

struct FreeDeleter {
    void operator()(void* pointer) const { std::free(pointer); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// An X error (a window that vanished, a missing extension) is a normal answer: taken here, so it never
// reaches the connection's event queue, and reported as no reply.
template <class T, class Cookie, class Fetch>
Reply<T> replyTo(xcb_connection_t* connection, Cookie cookie, Fetch fetch) {
    xcb_generic_error_t* error = nullptr;
    Reply<T> reply(fetch(connection, cookie, &error));
    std::free(error);
    return reply;
}

}  // namespace

X11ApplicationIconSource::X11ApplicationIconSource(xcb_connection_t* connection, DesktopEntryIconLocator locator)
    : connection_(connection), locator_(std::move(locator)) {
    if (connection_ == nullptr || xcb_connection_has_error(connection_) != 0) return;
    static constexpr char name[] = "_NET_WM_ICON";
    const auto cookie = xcb_intern_atom(connection_, 0, sizeof(name) - 1, name);
    auto reply = replyTo<xcb_intern_atom_reply_t>(connection_, cookie, xcb_intern_atom_reply);
    if (reply) iconAtom_ = reply->atom;
}

X11ApplicationIconSource::~X11ApplicationIconSource() = default;

std::optional<ApplicationIconPixels> X11ApplicationIconSource::bestIcon(std::span<const std::uint32_t> property,
                                                                        std::int32_t desiredSide) {
    std::optional<std::size_t> bestOffset;
    std::uint32_t bestWidth = 0;
    std::uint32_t bestHeight = 0;
    std::int64_t bestDistance = std::numeric_limits<std::int64_t>::max();
    std::uint32_t bestSide = 0;
    std::size_t offset = 0;
    while (property.size() - offset >= 2) {
        const std::uint32_t width = property[offset];
        const std::uint32_t height = property[offset + 1];
        // 64-bit: a hostile width times height cannot wrap.
        const std::uint64_t pixels = static_cast<std::uint64_t>(width) * height;
        const std::uint64_t remaining = property.size() - offset - 2;
        if (pixels > remaining) break;
        const bool usable = width >= 1 && width <= maximumSide && height >= 1 && height <= maximumSide;
        if (usable) {
            const std::uint32_t side = std::max(width, height);
            const std::int64_t distance = std::abs(static_cast<std::int64_t>(side) - desiredSide);
            if (distance < bestDistance || (distance == bestDistance && side > bestSide)) {
                bestOffset = offset;
                bestWidth = width;
                bestHeight = height;
                bestDistance = distance;
                bestSide = side;
            }
        }
        offset += 2 + static_cast<std::size_t>(pixels);
    }
    if (!bestOffset) return std::nullopt;
    ApplicationIconPixels icon;
    icon.width = static_cast<std::int32_t>(bestWidth);
    icon.height = static_cast<std::int32_t>(bestHeight);
    const auto first = property.begin() + static_cast<std::ptrdiff_t>(*bestOffset + 2);
    icon.argb.assign(first, first + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(bestWidth) * bestHeight));
    return icon;
}

std::optional<ApplicationIconPixels> X11ApplicationIconSource::runningApplicationIcon(
    std::int32_t processIdentifier, std::optional<std::int64_t> windowNumber, std::int32_t desiredSide) {
    if (connection_ == nullptr || iconAtom_ == 0 || !windowNumber || xcb_connection_has_error(connection_) != 0) {
        return std::nullopt;
    }
    if (*windowNumber <= 0 || *windowNumber > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    const auto window = static_cast<std::uint32_t>(*windowNumber);
    // A window id may have been reused by another client since the list was made (0: the server cannot say).
    const std::int32_t owner = x11::X11Connection::processIdentifiers(connection_, {window}).at(window);
    if (owner != 0 && owner != processIdentifier) return std::nullopt;
    const auto cookie =
        xcb_get_property(connection_, 0, window, iconAtom_, XCB_ATOM_CARDINAL, 0, maximumPropertyValues);
    auto reply = replyTo<xcb_get_property_reply_t>(connection_, cookie, xcb_get_property_reply);
    if (!reply || reply->type != XCB_ATOM_CARDINAL || reply->format != 32) return std::nullopt;
    const int length = xcb_get_property_value_length(reply.get());
    if (length <= 0) return std::nullopt;
    const auto count = static_cast<std::size_t>(length) / sizeof(std::uint32_t);
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    return bestIcon(std::span<const std::uint32_t>(values, count), desiredSide);
}

std::optional<ApplicationIconLocation> X11ApplicationIconSource::installedApplicationIcon(
    const std::string& bundleIdentifier) {
    return locator_.icon(bundleIdentifier);
}

}  // namespace vindrel
