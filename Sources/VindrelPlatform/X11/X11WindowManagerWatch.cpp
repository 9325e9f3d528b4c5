#include "VindrelPlatform/X11/X11WindowManagerWatch.hpp"

#include <cstdlib>
#include <memory>

namespace vindrel::x11 {
namespace {

// The manager's name is short; a longer one is cut, never trusted to fit.
constexpr std::uint32_t maxNameLongs = 64;

std::optional<std::string> textProperty(X11Connection& connection, xcb_window_t window, xcb_atom_t property,
                                        xcb_atom_t type) {
    const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection.raw(),
                               xcb_get_property(connection.raw(), 0, window, property, type, 0, maxNameLongs), nullptr),
        &std::free);
    if (!reply || reply->type != type || reply->format != 8) return std::nullopt;
    const auto length = static_cast<std::size_t>(xcb_get_property_value_length(reply.get()));
    std::string bytes(static_cast<const char*>(xcb_get_property_value(reply.get())), length);
    // A name stops at its first NUL, as a C string would.
    if (const auto end = bytes.find('\0'); end != std::string::npos) bytes.resize(end);
    return bytes;
}

}  // namespace

void X11WindowManagerWatch::read(X11Connection& events) {
    const xcb_atom_t checkAtom = events.atom(Atom::netSupportingWmCheck);
    Manager manager;
    const xcb_window_t check = events.cardinal(events.root(), checkAtom, XCB_ATOM_WINDOW).value_or(XCB_NONE);
    if (check != XCB_NONE && check != events.root()) {
        if (check != checkWindow_) {
            // Listened to before it is read: a manager that quits right after still tells of it. A window
            // already gone answers an error, which the event loop passes over.
            const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
            xcb_change_window_attributes(events.raw(), check, XCB_CW_EVENT_MASK, &mask);
        }
        checkWindow_ = check;
        // A stale property left by a manager that exited names a window that is gone or does not point back.
        manager.present = events.cardinal(check, checkAtom, XCB_ATOM_WINDOW) == check;
        if (manager.present) {
            const auto name = textProperty(events, check, events.atom(Atom::netWmName), events.atom(Atom::utf8String));
            manager.name = X11Connection::cutAtCharacter(
                name ? X11Connection::decodeText(*name, true)
                     : X11Connection::decodeText(textProperty(events, check, XCB_ATOM_WM_NAME, XCB_ATOM_STRING).value_or(""),
                                                 false),
                maxNameLongs * 4);
        }
    } else {
        checkWindow_ = XCB_NONE;
    }
    std::lock_guard lock(mutex_);
    manager_ = std::move(manager);
}

bool X11WindowManagerWatch::concerns(const xcb_generic_event_t* event, const X11Connection& events) const {
    const std::uint8_t type = event->response_type & 0x7F;
    if (type == XCB_PROPERTY_NOTIFY) {
        const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if (property->window == events.root()) return property->atom == events.atom(Atom::netSupportingWmCheck);
        return checkWindow_ != XCB_NONE && property->window == checkWindow_ &&
               (property->atom == events.atom(Atom::netWmName) || property->atom == XCB_ATOM_WM_NAME ||
                property->atom == events.atom(Atom::netSupportingWmCheck));
    }
    if (type == XCB_DESTROY_NOTIFY) {
        const auto* destroy = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
        return checkWindow_ != XCB_NONE && destroy->window == checkWindow_;
    }
    return false;
}

std::optional<X11WindowManagerWatch::Manager> X11WindowManagerWatch::manager() const {
    std::lock_guard lock(mutex_);
    return manager_;
}

}  // namespace vindrel::x11
