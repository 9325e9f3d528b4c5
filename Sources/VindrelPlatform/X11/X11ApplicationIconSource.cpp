/*
 * Fetches application icons, either as pixels from window properties on the X server or as a
 * location from the desktop entry locator. The constructor resolves two atoms and the root window
 * once; an atom that cannot be resolved stays 0, and the lookups that need it answer none. A
 * running lookup first settles which window belongs to the process, then reads that window's icon
 * property and picks the entry nearest the wanted size. Installed lookups go to the locator alone
 * and need no X connection.
 */
#include "VindrelPlatform/X11/X11ApplicationIconSource.hpp"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>

#include "VindrelPlatform/X11/X11Connection.hpp"

namespace vindrel {

namespace {

// XCB allocates replies with malloc, so they must go back through free and not delete.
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

X11ApplicationIconSource::X11ApplicationIconSource(xcb_connection_t* connection,
                                                   std::shared_ptr<DesktopEntryIconLocator> locator)
    : connection_(connection), locator_(std::move(locator)) {
    if (connection_ == nullptr || xcb_connection_has_error(connection_) != 0) return;
    const auto atom = [this](std::string_view name) -> std::uint32_t {
        // The 0 asks the server to create the atom if it does not exist, so an answer of 0 means
        // that the request failed.
        const auto cookie = xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(name.size()), name.data());
        auto reply = replyTo<xcb_intern_atom_reply_t>(connection_, cookie, xcb_intern_atom_reply);
        return reply ? reply->atom : 0;
    };
    iconAtom_ = atom("_NET_WM_ICON");
    clientListAtom_ = atom("_NET_CLIENT_LIST");
    if (const xcb_setup_t* setup = xcb_get_setup(connection_); setup != nullptr) {
        const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
        // Only the first screen's root is taken, and the managed windows are later listed from it.
        if (screens.rem > 0) rootWindow_ = screens.data->root;
    }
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
    // Each step moves by at most what remains, so offset never passes the size and the subtraction
    // cannot wrap. Fewer than two values left cannot hold a width and a height.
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
            // For icons of side 16 and 48 and a desired side of 32, both distances are 16 and the
            // tie goes to 48. The strict comparisons keep the earlier of two icons with the same
            // side.
            if (distance < bestDistance || (distance == bestDistance && side > bestSide)) {
                bestOffset = offset;
                bestWidth = width;
                bestHeight = height;
                bestDistance = distance;
                bestSide = side;
            }
        }
        // Entries of unusable size are stepped over as well, so later ones are still found. A
        // 16x16 entry moves the offset by 2 + 256 = 258; a width of 0 still moves it by 2, so the
        // walk always ends.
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

std::vector<std::uint32_t> X11ApplicationIconSource::values(std::uint32_t window, std::uint32_t property,
                                                         std::uint32_t type, std::uint32_t maximumValues) {
    // The length is counted in 32-bit units, and a longer property is cut there. An icon cut short
    // this way fails the size check in bestIcon().
    const auto cookie = xcb_get_property(connection_, 0, window, property, type, 0, maximumValues);
    auto reply = replyTo<xcb_get_property_reply_t>(connection_, cookie, xcb_get_property_reply);
    // A missing property is answered with type none, and one of another type with its real type
    // and no data, so the type comparison catches both.
    if (!reply || reply->type != type || reply->format != 32) return {};
    const int length = xcb_get_property_value_length(reply.get());
    if (length <= 0) return {};
    const auto* first = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    // XCB gives the length in bytes, hence the division.
    return std::vector<std::uint32_t>(first, first + static_cast<std::size_t>(length) / sizeof(std::uint32_t));
}

std::optional<ApplicationIconPixels> X11ApplicationIconSource::windowIcon(std::uint32_t window,
                                                                        std::int32_t desiredSide) {
    return bestIcon(values(window, iconAtom_, XCB_ATOM_CARDINAL, maximumPropertyValues), desiredSide);
}

std::optional<ApplicationIconPixels> X11ApplicationIconSource::runningApplicationIcon(
    std::int32_t processIdentifier, std::optional<std::int64_t> windowNumber, std::int32_t desiredSide) {
    if (connection_ == nullptr || iconAtom_ == 0 || xcb_connection_has_error(connection_) != 0) return std::nullopt;
    if (windowNumber) {
        // X window ids are 32 bits wide and 0 names no window. A number out of range answers none,
        // without falling back to the application's other windows.
        if (*windowNumber <= 0 || *windowNumber > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
        const auto window = static_cast<std::uint32_t>(*windowNumber);
        // A window id may have been reused by another client since the list was made (0: the server cannot say).
        const std::int32_t owner = x11::X11Connection::processIdentifiers(connection_, {window}).at(window);
        // An unknown owner (0) is let through, a different one is not. The at() above finds its
        // key because processIdentifiers() fills in every window it was given.
        if (owner != 0 && owner != processIdentifier) return std::nullopt;
        return windowIcon(window, desiredSide);
    }
    // The application as a whole: the first of its managed windows, as the server names their process, that
    // states a usable icon.
    if (processIdentifier <= 0 || clientListAtom_ == 0) return std::nullopt;
    const std::vector<std::uint32_t> clients =
        values(rootWindow_, clientListAtom_, XCB_ATOM_WINDOW, maximumClientWindows);
    const auto owners = x11::X11Connection::processIdentifiers(connection_, clients);
    for (const std::uint32_t window : clients) {
        // Here an unknown owner does not pass: it is 0, and the process identifier was checked to
        // be positive.
        if (owners.at(window) != processIdentifier) continue;
        // Each try reads one property and waits for it, so the search ends at the first window
        // with a usable icon.
        if (auto icon = windowIcon(window, desiredSide)) return icon;
    }
    return std::nullopt;
}

std::optional<ApplicationIconLocation> X11ApplicationIconSource::installedApplicationIcon(
    const std::string& bundleIdentifier) {
    // Without a locator the answer is none.
    return locator_ ? locator_->icon(bundleIdentifier) : std::nullopt;
}

}  // namespace vindrel
