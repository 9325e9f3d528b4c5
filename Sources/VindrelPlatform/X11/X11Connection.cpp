/*
 * Speaks to the X server over one XCB connection and turns its replies into plain values about
 * windows, desktops and monitors. The constructor interns the atoms that later requests use. Reads
 * over many windows send their requests first and keep the cookies, then collect the replies, so
 * the number of round trips does not grow with the number of windows. Window facts may need a
 * second round for legacy names and parents of modal windows, while a refresh reads chosen fields
 * again through the same helper functions. A missing reply is treated as an ordinary outcome,
 * usually a window that has gone.
 */
#include "VindrelPlatform/X11/X11Connection.hpp"
#include "VindrelPlatform/X11/X11InputSupport.hpp"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <xcb/randr.h>
#include <xcb/res.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <set>
#include <thread>

#include "VindrelCore/Support/Text.hpp"

namespace vindrel::x11 {

namespace {

// The constructor stores the atoms by position, so the order here must be that of the Atom
// enumerators. The assertion below catches a difference in number, not in order.
constexpr const char* atomNames[] = {
    "_NET_SUPPORTED",
    "_NET_SUPPORTING_WM_CHECK",
    "_NET_CLIENT_LIST",
    "_NET_CLIENT_LIST_STACKING",
    "_NET_ACTIVE_WINDOW",
    "_NET_CURRENT_DESKTOP",
    "_NET_NUMBER_OF_DESKTOPS",
    "_NET_WM_NAME",
    "_NET_WM_DESKTOP",
    "_NET_WM_STATE",
    "_NET_WM_STATE_HIDDEN",
    "_NET_WM_STATE_MODAL",
    "_NET_WM_STATE_SKIP_TASKBAR",
    "_NET_WM_STATE_SKIP_PAGER",
    "_NET_WM_STATE_STICKY",
    "_NET_WM_STATE_ABOVE",
    "_NET_WM_WINDOW_TYPE",
    "_NET_WM_WINDOW_TYPE_NORMAL",
    "_NET_WM_WINDOW_TYPE_DIALOG",
    "_NET_WM_WINDOW_TYPE_UTILITY",
    "_NET_WM_WINDOW_TYPE_TOOLBAR",
    "_NET_WM_WINDOW_TYPE_MENU",
    "_NET_WM_WINDOW_TYPE_SPLASH",
    "_NET_WM_WINDOW_TYPE_DOCK",
    "_NET_WM_WINDOW_TYPE_DESKTOP",
    "_NET_WM_WINDOW_TYPE_NOTIFICATION",
    "_NET_WM_WINDOW_TYPE_TOOLTIP",
    "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU",
    "_NET_WM_WINDOW_TYPE_POPUP_MENU",
    "_NET_FRAME_EXTENTS",
    "_NET_WM_USER_TIME",
    "_NET_CLOSE_WINDOW",
    "_NET_RESTACK_WINDOW",
    "_NET_WM_PID",
    "UTF8_STRING",
    "WM_NAME",
    "WM_CLASS",
    "WM_TRANSIENT_FOR",
    "WM_PROTOCOLS",
    "WM_DELETE_WINDOW",
    "WM_STATE",
    "WM_CHANGE_STATE",
};
static_assert(std::size(atomNames) == static_cast<std::size_t>(Atom::count));

// Text properties are read up to 64 KiB, lists up to 1 MiB.
constexpr std::uint32_t maxTextLongs = 65'536 / 4;
// Property lengths are requested in units of four bytes: 65'536 / 4 is 16384 units of text, and
// 1'048'576 / 4 is 262144 window ids.
constexpr std::uint32_t maxListLongs = 1'048'576 / 4;
// The cut is made after decoding, when a Latin-1 byte may have grown to two bytes.
constexpr std::size_t maxTitleBytes = 4096;

// Owns one XCB reply and releases it with free, which matches how XCB allocates it. Null is
// allowed, so a reply that may not come can be wrapped and tested afterwards. Copying is deleted
// because two owners would free the same memory twice.
template <class Reply>
struct Freed {
    Reply* reply = nullptr;
    explicit Freed(Reply* value) : reply(value) {}
    ~Freed() { std::free(reply); }
    Freed(const Freed&) = delete;
    Freed& operator=(const Freed&) = delete;
    Reply* operator->() const { return reply; }
    explicit operator bool() const { return reply != nullptr; }
};

// None and an empty list are different answers. None means no reply, no such property or values
// that are not 32 bits wide; an empty list means that the property is there but holds nothing. The
// property's type is not compared here. A value of 12 bytes read with maxValues 2 gives two
// values.
std::optional<std::vector<std::uint32_t>> readCardinals(xcb_get_property_reply_t* reply, std::uint32_t maxValues) {
    if (reply == nullptr || reply->type == XCB_NONE || reply->format != 32) return std::nullopt;
    const int length = xcb_get_property_value_length(reply);
    if (length < 0 || length % 4 != 0) return std::nullopt;
    const auto count = std::min<std::size_t>(static_cast<std::size_t>(length) / 4, maxValues);
    std::vector<std::uint32_t> values(count);
    // Copied bytewise into storage of our own, so the values outlive the reply. The guard keeps an
    // empty vector's pointer, which may be null, away from memcpy.
    if (count > 0) std::memcpy(values.data(), xcb_get_property_value(reply), count * 4);
    return values;
}

// NULs inside the value are kept, because takeClass() splits at them. Titles are ended at their
// first NUL later, by decodeText().
std::optional<std::string> readBytes(xcb_get_property_reply_t* reply) {
    if (reply == nullptr || reply->type == XCB_NONE || reply->format != 8) return std::nullopt;
    const int length = xcb_get_property_value_length(reply);
    if (length < 0) return std::nullopt;
    return std::string(static_cast<const char*>(xcb_get_property_value(reply)), static_cast<std::size_t>(length));
}

// Only queues the request; the caller must collect the reply with the cookie. Any type is asked
// for, so that the reply states the type the property really has, which the name functions need to
// choose a decoding.
xcb_get_property_cookie_t requestProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                                          std::uint32_t longs) {
    return xcb_get_property(connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, longs);
}

// Each sets one field of the facts from its reply, whether the facts are read whole or the field is read again.
// The UTF-8 name; false when there is none and the legacy name is wanted instead.
bool takeNetName(X11WindowFacts& fact, xcb_get_property_reply_t* reply, xcb_atom_t utf8) {
    auto bytes = readBytes(reply);
    // readBytes() gives nothing for a null reply, so the type is only looked at when a reply is
    // there. On false the title is left as it was.
    if (!bytes || reply->type != utf8) return false;
    // Decoding comes before cutting, since cutAtCharacter() finds the start of a character by its
    // UTF-8 bytes.
    fact.title = X11Connection::cutAtCharacter(X11Connection::decodeText(*bytes, true), maxTitleBytes);
    return true;
}

// The type decides the decoding: UTF8_STRING is sanitised as UTF-8, and every other type is read
// as Latin-1. Without a readable value the title keeps what it held, so a caller refreshing it
// must reset it first.
void takeLegacyName(X11WindowFacts& fact, xcb_get_property_reply_t* reply, xcb_atom_t utf8) {
    if (auto bytes = readBytes(reply)) {
        fact.title = X11Connection::cutAtCharacter(X11Connection::decodeText(*bytes, reply->type == utf8), maxTitleBytes);
    }
}

void takeExtents(X11WindowFacts& fact, xcb_get_property_reply_t* reply) {
    // Cleared first, so a property that was removed or is malformed leaves no borders instead of
    // the old ones.
    fact.frameExtents = {};
    // Four values or none are taken, in the order left, right, top, bottom, which frame() relies
    // on.
    if (auto values = readCardinals(reply, 4); values && values->size() == 4) {
        // Decorations larger than a screen are nonsense; ignore them rather than distort the frame.
        if (std::all_of(values->begin(), values->end(), [](std::uint32_t value) { return value < 16'384; })) {
            std::copy(values->begin(), values->end(), fact.frameExtents.begin());
        }
    }
}

void takeClass(X11WindowFacts& fact, xcb_get_property_reply_t* reply) {
    fact.wmClassInstance.reset();
    fact.wmClassClass.reset();
    auto bytes = readBytes(reply);
    if (!bytes) return;
    // Two NUL-terminated strings: instance, then class.
    const auto split = bytes->find('\0');
    // For "viewer", NUL, "Viewer", NUL the split is at 6, the instance is "viewer" and the rest,
    // cut at its own NUL, is "Viewer". Without any NUL the whole value is the instance and the
    // class stays unset.
    const std::string instance = bytes->substr(0, split);
    std::string klass;
    if (split != std::string::npos) {
        klass = bytes->substr(split + 1);
        if (const auto end = klass.find('\0'); end != std::string::npos) klass.resize(end);
    }
    // An empty part stays unset instead of becoming an empty string. Both parts are decoded as
    // Latin-1, whatever type the property states, and cut to 256 bytes.
    if (!instance.empty()) fact.wmClassInstance = X11Connection::cutAtCharacter(X11Connection::decodeText(instance, false), 256);
    if (!klass.empty()) fact.wmClassClass = X11Connection::cutAtCharacter(X11Connection::decodeText(klass, false), 256);
}

void takeProtocols(X11WindowFacts& fact, xcb_get_property_reply_t* reply, xcb_atom_t deleteWindow) {
    const auto values = readCardinals(reply, 64);
    // A window without the property, or with a malformed one, counts as not taking the protocol.
    fact.takesDeleteProtocol = values && std::find(values->begin(), values->end(), deleteWindow) != values->end();
}

void takeAtoms(std::vector<xcb_atom_t>& field, xcb_get_property_reply_t* reply) {
    // Cleared first, so a removed property gives an empty list and not the old atoms.
    field.clear();
    if (auto values = readCardinals(reply, 64)) field.assign(values->begin(), values->end());
}

void takeDesktop(X11WindowFacts& fact, xcb_get_property_reply_t* reply) {
    // Unset says that the window states no desktop, which is different from being on desktop 0.
    fact.desktop.reset();
    if (auto values = readCardinals(reply, 1); values && !values->empty()) fact.desktop = values->front();
}

// The parent of a modal window; none for any other.
void takeTransient(X11WindowFacts& fact, xcb_get_property_reply_t* reply, xcb_atom_t modal) {
    fact.transientFor = XCB_NONE;
    // Reads the states already stored in the fact, so these must be taken from their reply before
    // this is called.
    if (!fact.hasState(modal)) return;
    if (auto values = readCardinals(reply, 1); values && !values->empty()) fact.transientFor = values->front();
}

void takePlacement(X11WindowFacts& fact, const xcb_get_geometry_reply_t& geometry,
                   const xcb_translate_coordinates_reply_t& position) {
    // The position is the client's own origin translated to root coordinates. The x and y of the
    // geometry reply are not used, because they are relative to the parent, which may be the
    // window manager's frame.
    fact.clientFrame = WindowFrame{static_cast<double>(position.dst_x), static_cast<double>(position.dst_y),
                                   static_cast<double>(geometry.width), static_cast<double>(geometry.height)};
}

}  // namespace

bool X11WindowFacts::hasState(xcb_atom_t state) const {
    return std::find(states.begin(), states.end(), state) != states.end();
}

bool X11WindowFacts::hasType(xcb_atom_t type) const { return std::find(types.begin(), types.end(), type) != types.end(); }

// Grows the client area by the borders. A client at 100,130 of 800x600 with extents 2, 2, 28, 2
// gives a frame at 98,102 of 804x630.
WindowFrame X11WindowFacts::frame() const {
    const double left = frameExtents[0];
    const double right = frameExtents[1];
    const double top = frameExtents[2];
    const double bottom = frameExtents[3];
    return WindowFrame{clientFrame.x - left, clientFrame.y - top, clientFrame.width + left + right,
                       clientFrame.height + top + bottom};
}

X11Connection::X11Connection(const std::string& display) {
    // When new connections are refused, the object is still made but has no connection.
    if (newConnectionsRefused()) return;
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(display.empty() ? nullptr : display.c_str(), &screenNumber);
    if (connection == nullptr || xcb_connection_has_error(connection)) {
        // XCB reports a failed connect through a connection object in an error state, which must
        // still be released with xcb_disconnect.
        if (connection != nullptr) xcb_disconnect(connection);
        return;
    }
    connection_ = connection;
    auto iterator = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    // Steps to the screen that the display string chose: ":0.1" gives number 1 and one step. If
    // the server has fewer screens, rem reaches 0 and the connection is given up below.
    for (int index = 0; index < screenNumber && iterator.rem > 0; ++index) xcb_screen_next(&iterator);
    if (iterator.rem == 0) {
        xcb_disconnect(connection_);
        connection_ = nullptr;
        return;
    }
    // This points into the setup data that the connection owns, so it is valid only until the
    // disconnect.
    screen_ = iterator.data;
    root_ = screen_->root;
    // Pipelined: every intern goes out before the first reply is read.
    std::vector<xcb_intern_atom_cookie_t> cookies;
    for (const char* name : atomNames) {
        cookies.push_back(xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name));
    }
    for (std::size_t index = 0; index < cookies.size(); ++index) {
        Freed reply(xcb_intern_atom_reply(connection_, cookies[index], nullptr));
        // An atom that could not be interned becomes XCB_NONE, and the others are still stored at
        // their own places.
        atoms_[index] = reply ? reply->atom : XCB_NONE;
    }
}

X11Connection::~X11Connection() {
    if (connection_ != nullptr) xcb_disconnect(connection_);
}

// Waits for the reply, so each call costs a round trip. The atom is created if the server does not
// know it, and XCB_NONE means no connection or a failed request.
xcb_atom_t X11Connection::internAtom(const std::string& name) {
    if (!connection_) return XCB_NONE;
    Freed reply(xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr));
    return reply ? reply->atom : XCB_NONE;
}

void X11Connection::flush() const {
    if (connection_) xcb_flush(connection_);
}

std::uint32_t X11Connection::requestsSent() {
    if (!connection_) return 0;
    // The sequence number XCB gives a request is the count of requests sent before it, plus one.
    const std::uint32_t sequence = xcb_no_operation(connection_).sequence;
    // Takes the requests made for counting out of the count. After 10 other requests the first
    // call gets sequence 11 and returns 11 - 1 = 10; after 3 more the next call gets 15 and
    // returns 15 - 2 = 13.
    return sequence - ++countingRequests_;
}

bool X11Connection::hasEwmhWindowManager() {
    if (!connection_ || xcb_connection_has_error(connection_)) return false;
    // The root names the manager's check window, and that window must name itself in the same
    // property. This takes two round trips, the second only when the first names a window.
    const auto check = cardinal(root_, atom(Atom::netSupportingWmCheck), XCB_ATOM_WINDOW);
    if (!check || *check == XCB_NONE) return false;
    // A stale property left by a manager that exited names a window that is gone or does not point back.
    const auto self = cardinal(*check, atom(Atom::netSupportingWmCheck), XCB_ATOM_WINDOW);
    return self && *self == *check;
}

bool X11Connection::hasResourcePids() {
    // The lock is held across the round trip, so threads that arrive together wait for one answer
    // instead of each asking. The answer is kept for the life of the object, a negative one too.
    std::lock_guard lock(mutex_);
    if (resourcePids_) return *resourcePids_;
    bool supported = false;
    if (connection_) {
        const auto* extension = xcb_get_extension_data(connection_, &xcb_res_id);
        // The presence test must come first, because XCB shuts a connection down when it is asked
        // to send a request of an extension that the server lacks.
        if (extension != nullptr && extension->present) {
            Freed version(xcb_res_query_version_reply(connection_, xcb_res_query_version(connection_, 1, 2), nullptr));
            // QueryClientIds exists from version 1.2 of the extension: 1.1 is refused, 1.2 and 2.0
            // pass.
            supported = version && (version->server_major > 1 || (version->server_major == 1 && version->server_minor >= 2));
        }
    }
    resourcePids_ = supported;
    return supported;
}

// Sends one request and waits for it. None covers no connection, a window that has gone, and a
// property that is missing or not 32 bits wide. The server itself filters by the type given, and a
// property of another type comes back without data.
std::optional<std::vector<std::uint32_t>> X11Connection::cardinals(xcb_window_t window, xcb_atom_t property,
                                                                   xcb_atom_t type, std::uint32_t maxValues) {
    if (!connection_ || window == XCB_NONE) return std::nullopt;
    Freed reply(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, property, type, 0, std::min(maxValues, maxListLongs)),
        nullptr));
    return readCardinals(reply.reply, maxValues);
}

std::optional<std::uint32_t> X11Connection::cardinal(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
    const auto values = cardinals(window, property, type, 1);
    if (!values || values->empty()) return std::nullopt;
    // Only the first value was asked for, even if the property holds more.
    return values->front();
}

// Fields that were not asked for stay unset, while every field asked for is filled, if need be
// with a default. That holds without a connection too, and the single-property readers below
// depend on it.
X11RootProperties X11Connection::rootProperties(const RootPropertySet& which) {
    // Every request goes out before the first reply is read.
    const auto request = [&](bool wanted, Atom property, xcb_atom_t type, std::uint32_t longs) {
        // No cookie stands for a property that is not wanted or cannot be asked for, and the
        // reading step below turns it into none without touching the connection.
        return wanted && connection_ ? std::optional(xcb_get_property(connection_, 0, root_, atom(property), type, 0, longs))
                                     : std::nullopt;
    };
    const auto clients = request(which.clients, Atom::netClientList, XCB_ATOM_WINDOW, maxListLongs);
    const auto stacking = request(which.stacking, Atom::netClientListStacking, XCB_ATOM_WINDOW, maxListLongs);
    const auto active = request(which.active, Atom::netActiveWindow, XCB_ATOM_WINDOW, 1);
    const auto current = request(which.currentDesktop, Atom::netCurrentDesktop, XCB_ATOM_CARDINAL, 1);
    const auto count = request(which.desktopCount, Atom::netNumberOfDesktops, XCB_ATOM_CARDINAL, 1);
    const auto values = [&](const std::optional<xcb_get_property_cookie_t>& cookie, std::uint32_t maxValues) {
        if (!cookie) return std::optional<std::vector<std::uint32_t>>{};
        Freed reply(xcb_get_property_reply(connection_, *cookie, nullptr));
        return readCardinals(reply.reply, maxValues);
    };
    const auto first = [](const std::optional<std::vector<std::uint32_t>>& read) -> std::optional<std::uint32_t> {
        if (!read || read->empty()) return std::nullopt;
        return read->front();
    };
    X11RootProperties result;
    // The replies are read only for wanted fields, which are exactly those with a cookie when
    // there is a connection, so no reply is left waiting in XCB.
    if (which.clients) result.clients = values(clients, maxListLongs).value_or(std::vector<std::uint32_t>{});
    if (which.stacking) result.stacking = values(stacking, maxListLongs).value_or(std::vector<std::uint32_t>{});
    if (which.active) result.active = first(values(active, 1)).value_or(XCB_NONE);
    // A missing property is read as desktop 0, the first one.
    if (which.currentDesktop) result.currentDesktop = first(values(current, 1)).value_or(0);
    // A manager that states no count still shows one desktop.
    if (which.desktopCount) result.desktopCount = std::max<std::uint32_t>(1, first(values(count, 1)).value_or(1));
    return result;
}

// The dereference needs no test, because rootProperties() always fills a field it was asked for.
// The same holds for the other readers of one root property.
std::vector<xcb_window_t> X11Connection::clientList() { return *rootProperties({.clients = true}).clients; }

std::vector<xcb_window_t> X11Connection::stackingList() { return *rootProperties({.stacking = true}).stacking; }

xcb_window_t X11Connection::activeWindow() { return *rootProperties({.active = true}).active; }

std::uint32_t X11Connection::currentDesktop() { return *rootProperties({.currentDesktop = true}).currentDesktop; }

// Asks for the window's desktop and states and for the current desktop of the root together, so
// the three answers cost one round trip.
X11WindowPlacement X11Connection::placement(xcb_window_t window) {
    X11WindowPlacement result;
    if (!connection_ || window == XCB_NONE) return result;
    const auto desktop = requestProperty(connection_, window, atom(Atom::netWmDesktop), 1);
    const auto states = requestProperty(connection_, window, atom(Atom::netWmState), 64);
    const auto current = requestProperty(connection_, root_, atom(Atom::netCurrentDesktop), 1);
    Freed desktopReply(xcb_get_property_reply(connection_, desktop, nullptr));
    Freed statesReply(xcb_get_property_reply(connection_, states, nullptr));
    Freed currentReply(xcb_get_property_reply(connection_, current, nullptr));
    // A window that vanished answers an error instead of a property.
    result.exists = desktopReply.reply != nullptr && statesReply.reply != nullptr;
    if (auto values = readCardinals(desktopReply.reply, 1); values && !values->empty()) result.desktop = values->front();
    if (auto values = readCardinals(statesReply.reply, 64)) result.states.assign(values->begin(), values->end());
    // The current desktop stays as constructed when the root does not state it, which does not
    // affect whether the window exists.
    if (auto values = readCardinals(currentReply.reply, 1); values && !values->empty()) {
        result.currentDesktop = values->front();
    }
    return result;
}

std::uint32_t X11Connection::numberOfDesktops() { return *rootProperties({.desktopCount = true}).desktopCount; }

// Returns the managed client that holds the input focus, or XCB_NONE. The clients come from the
// caller, so the answer is only as fresh as that list.
xcb_window_t X11Connection::focusedClient(const std::vector<xcb_window_t>& clients) {
    if (!connection_) return XCB_NONE;
    Freed focus(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    if (!focus) return XCB_NONE;
    // A set, because membership is tested for the window and for each of its children at every
    // level.
    const std::set<xcb_window_t> managed(clients.begin(), clients.end());
    xcb_window_t window = focus->focus;
    // Climb from the focused window (maybe a child of a client, or the manager's frame) to a managed client.
    for (int depth = 0; depth < 64 && window != XCB_NONE && window != root_ && window != XCB_INPUT_FOCUS_POINTER_ROOT;
         ++depth) {
        // A focus on a text field inside client C arrives here with the field first, which is not
        // managed. The climb to its parent then reaches C, which is returned.
        if (managed.count(window)) return window;
        Freed tree(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr));
        // The window may vanish during the climb, and then nothing is known about what it belonged
        // to.
        if (!tree) return XCB_NONE;
        // A frame holds its client as a child: the focus may sit on the frame itself.
        const auto* children = xcb_query_tree_children(tree.reply);
        const int count = xcb_query_tree_children_length(tree.reply);
        for (int index = 0; index < count; ++index) {
            // Children count only for a window directly under the root, where a frame stands.
            // Deeper windows are left to the climb, which would find a managed ancestor.
            if (managed.count(children[index]) && tree->parent == root_) return children[index];
        }
        window = tree->parent;
    }
    return XCB_NONE;
}

// What one read of window facts carries between its steps: sendFactRequests() fills the cookies,
// readFactReplies() redeems them and notes which windows need more, and readSecondRound() serves
// these. The two flags must not change in between, as they decide which cookies were set.
struct X11Connection::FactRequests {
    bool withPlacement = false;
    bool withClass = false;
    // Only types, states and desktop are set for every window; the others hold no usable value
    // unless their flag is on.
    struct Cookies {
        xcb_get_geometry_cookie_t geometry;
        xcb_translate_coordinates_cookie_t position;
        xcb_get_property_cookie_t netName, types, states, desktop, extents, wmClass, protocols;
    };
    std::vector<Cookies> cookies;
    // The second round, by index into the facts: the legacy name of windows without a UTF-8 one, and the parent
    // of modal windows.
    std::vector<std::size_t> needLegacyName;
    std::vector<std::size_t> needTransient;
    // Must agree with what sendFactRequests() sends for a window: types, states and desktop are 3,
    // placement adds 4 and class adds 2, so a full read is 9. The wait between parts is measured
    // by it.
    std::size_t requestsPerWindow() const { return 3 + (withPlacement ? 4 : 0) + (withClass ? 2 : 0); }
};

// The full read: title, placement and borders along with types, states and desktop.
std::vector<X11WindowFacts> X11Connection::windowFacts(const std::vector<xcb_window_t>& windows, bool withClass) {
    return facts(windows, true, withClass);
}

std::vector<X11WindowFacts> X11Connection::windowFactsInParts(const std::vector<xcb_window_t>& windows,
                                                              bool withClass) {
    // A part's requests fit the socket whole; below the smallest, waiting would cost more than it saves.
    constexpr std::size_t windowsPerPart = 128;
    constexpr std::size_t fewestLeftToServer = 32;
    // Parts pay on a local socket only: across a network the answers trickle in anyway, and every part read
    // before the next went out would cost a round trip more.
    if (windows.size() < fewestLeftToServer || !isLocal()) return facts(windows, true, withClass);
    std::vector<X11WindowFacts> result(windows.size());
    FactRequests requests{true, withClass, {}, {}, {}};
    requests.cookies.resize(windows.size());
    const auto partEnd = [&](std::size_t start) { return std::min(windows.size(), start + windowsPerPart); };
    // The first part is sent before the loop, since each turn of the loop sends only the part
    // after the one it reads.
    sendFactRequests(windows, 0, partEnd(0), requests);
    // With 300 windows the parts are 0 to 127, 128 to 255 and 256 to 299. The first turn sends the
    // second part and reads the first; the last turn has nothing left to send and only reads.
    for (std::size_t start = 0; start < windows.size(); start += windowsPerPart) {
        const std::size_t end = partEnd(start);
        // The next part goes out before this one is read, so the server always has work.
        if (end < windows.size()) sendFactRequests(windows, end, partEnd(end), requests);
        awaitAnswers((end - start) * requests.requestsPerWindow());
        readFactReplies(windows, start, end, requests, result);
    }
    // Runs once after all parts, so the windows that need more share one further round trip
    // instead of one for each part.
    readSecondRound(windows, requests, result);
    return result;
}

// Queues the requests for the windows from start up to but not including end, and waits for
// nothing. The cookies must already have been sized to the whole list, because each one is stored
// at its window's index.
void X11Connection::sendFactRequests(const std::vector<xcb_window_t>& windows, std::size_t start, std::size_t end,
                                     FactRequests& requests) {
    for (std::size_t index = start; index < end; ++index) {
        const xcb_window_t window = windows[index];
        auto& c = requests.cookies[index];
        c.types = requestProperty(connection_, window, atom(Atom::netWmWindowType), 64);
        c.states = requestProperty(connection_, window, atom(Atom::netWmState), 64);
        c.desktop = requestProperty(connection_, window, atom(Atom::netWmDesktop), 1);
        if (requests.withPlacement) {
            c.geometry = xcb_get_geometry(connection_, window);
            // Translates the window's own corner 0,0 to the root, which gives its place on the
            // screen however deep it is nested.
            c.position = xcb_translate_coordinates(connection_, window, root_, 0, 0);
            c.netName = requestProperty(connection_, window, atom(Atom::netWmName), maxTextLongs);
            c.extents = requestProperty(connection_, window, atom(Atom::netFrameExtents), 4);
        }
        if (requests.withClass) {
            c.wmClass = requestProperty(connection_, window, XCB_ATOM_WM_CLASS, maxTextLongs);
            c.protocols = requestProperty(connection_, window, atom(Atom::wmProtocols), 64);
        }
    }
}

bool X11Connection::isLocal() const {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getpeername(xcb_get_file_descriptor(connection_), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // If the peer's address cannot be had, the connection is taken as local, so the read goes
        // on in parts.
        return true;
    }
    // A display reached over TCP has an internet address family here and is read in one piece.
    return address.ss_family == AF_UNIX;
}

// Lets the server write its answers undisturbed, by sleeping until the bytes waiting in the socket
// stop growing. It reads no reply and promises nothing: the reads that follow still block for
// whatever has not arrived.
void X11Connection::awaitAnswers(std::size_t requests) {
    using namespace std::chrono;
    constexpr auto nap = microseconds(200);
    // Answers written together cost a server a few microseconds a request: a server still busy after that is
    // busy with others, and the read that follows waits on it as it would have.
    const auto until = steady_clock::now() + std::max<microseconds>(milliseconds(1), microseconds(4) * requests);
    // Without this the requests could still sit in XCB's own buffer, and the wait would be for
    // answers to questions never sent.
    xcb_flush(connection_);
    const int descriptor = xcb_get_file_descriptor(connection_);
    // No count is negative, so the first measurement can never look like a repeat; it takes two
    // equal ones a nap apart to stop.
    int last = -1;
    while (steady_clock::now() < until) {
        std::this_thread::sleep_for(nap);
        int queued = 0;
        // If the socket cannot be measured, the wait is given up and the blocking reads do the
        // waiting.
        if (ioctl(descriptor, FIONREAD, &queued) != 0) return;
        // Answers are there and no more came: the server is done, or waits for room in the socket.
        if (queued > 0 && queued == last) return;
        last = queued;
    }
}

// The short read: types, states and desktop, with class and protocols on request. Title, client
// frame, borders and modal parent are left as constructed.
std::vector<X11WindowFacts> X11Connection::lightFacts(const std::vector<xcb_window_t>& windows, bool withClass) {
    return facts(windows, false, withClass);
}

std::vector<X11WindowFacts> X11Connection::facts(const std::vector<xcb_window_t>& windows, bool withPlacement,
                                                 bool withClass) {
    std::vector<X11WindowFacts> facts(windows.size());
    // Without a connection the result still has one fact for each window, but as constructed, with
    // not even the window id filled in.
    if (!connection_) return facts;
    // First round: what every window needs, all requests out before the first reply is read.
    FactRequests requests{withPlacement, withClass, {}, {}, {}};
    requests.cookies.resize(windows.size());
    sendFactRequests(windows, 0, windows.size(), requests);
    readFactReplies(windows, 0, windows.size(), requests, facts);
    readSecondRound(windows, requests, facts);
    return facts;
}

// Collects the replies for the windows from start up to end, which must have been sent with the
// same flags. Windows that need a second round are noted by their index in the whole list, so the
// notes of several parts can be gathered in one place.
void X11Connection::readFactReplies(const std::vector<xcb_window_t>& windows, std::size_t start, std::size_t end,
                                    FactRequests& requests, std::vector<X11WindowFacts>& facts) {
    const bool withPlacement = requests.withPlacement;
    const bool withClass = requests.withClass;
    for (std::size_t index = start; index < end; ++index) {
        auto& c = requests.cookies[index];
        auto& fact = facts[index];
        fact.window = windows[index];
        // A reply is collected only where the request was sent. All replies of a window are taken
        // before any is judged, so a window that vanished leaves none behind in XCB.
        Freed geometry(withPlacement ? xcb_get_geometry_reply(connection_, c.geometry, nullptr) : nullptr);
        Freed position(withPlacement ? xcb_translate_coordinates_reply(connection_, c.position, nullptr) : nullptr);
        Freed netName(withPlacement ? xcb_get_property_reply(connection_, c.netName, nullptr) : nullptr);
        Freed types(xcb_get_property_reply(connection_, c.types, nullptr));
        Freed states(xcb_get_property_reply(connection_, c.states, nullptr));
        Freed desktop(xcb_get_property_reply(connection_, c.desktop, nullptr));
        Freed extents(withPlacement ? xcb_get_property_reply(connection_, c.extents, nullptr) : nullptr);
        Freed wmClass(withClass ? xcb_get_property_reply(connection_, c.wmClass, nullptr) : nullptr);
        Freed protocols(withClass ? xcb_get_property_reply(connection_, c.protocols, nullptr) : nullptr);
        // A window that vanished answers errors, which is an ordinary outcome.
        if (withPlacement ? (!geometry || !position) : (!types || !states)) continue;
        fact.exists = true;
        takeAtoms(fact.types, types.reply);
        // The states must be stored before the modal test below, which looks them up in the fact.
        takeAtoms(fact.states, states.reply);
        if (withPlacement) {
            takePlacement(fact, *geometry.reply, *position.reply);
            // An empty UTF-8 name still counts as a name; only a missing one, or one of another
            // type, asks for the legacy name.
            if (!takeNetName(fact, netName.reply, atom(Atom::utf8String))) requests.needLegacyName.push_back(index);
            if (fact.hasState(atom(Atom::netWmStateModal))) requests.needTransient.push_back(index);
        }
        takeDesktop(fact, desktop.reply);
        if (withPlacement) takeExtents(fact, extents.reply);
        if (withClass) {
            takeClass(fact, wmClass.reply);
            takeProtocols(fact, protocols.reply, atom(Atom::wmDeleteWindow));
        }
    }
}

// Sends all legacy name and parent requests before reading any answer. A window that vanished
// since the first round gives null replies, which leave its title unset and its parent XCB_NONE.
void X11Connection::readSecondRound(const std::vector<xcb_window_t>& windows, const FactRequests& requests,
                                    std::vector<X11WindowFacts>& facts) {
    // Only where needed, for the whole read at once: one round trip more at most.
    const auto& needLegacyName = requests.needLegacyName;
    const auto& needTransient = requests.needTransient;
    if (needLegacyName.empty() && needTransient.empty()) return;
    std::vector<xcb_get_property_cookie_t> legacyCookies;
    for (const std::size_t index : needLegacyName) {
        legacyCookies.push_back(requestProperty(connection_, windows[index], XCB_ATOM_WM_NAME, maxTextLongs));
    }
    std::vector<xcb_get_property_cookie_t> transientCookies;
    for (const std::size_t index : needTransient) {
        transientCookies.push_back(requestProperty(connection_, windows[index], XCB_ATOM_WM_TRANSIENT_FOR, 1));
    }
    // Slot numbers tie the cookies to the noted windows: cookie 2 belongs to the window whose
    // index stands third in the list. Both lists must be read in the order they were sent.
    for (std::size_t slot = 0; slot < needLegacyName.size(); ++slot) {
        Freed legacy(xcb_get_property_reply(connection_, legacyCookies[slot], nullptr));
        takeLegacyName(facts[needLegacyName[slot]], legacy.reply, atom(Atom::utf8String));
    }
    for (std::size_t slot = 0; slot < needTransient.size(); ++slot) {
        Freed transient(xcb_get_property_reply(connection_, transientCookies[slot], nullptr));
        takeTransient(facts[needTransient[slot]], transient.reply, atom(Atom::netWmStateModal));
    }
}

// Reads chosen fields of known windows again, all in one round trip. The mask at an index belongs
// to the fact at the same index, so there must be at least as many masks as facts. A fact with an
// empty mask sends nothing and stays as it is.
void X11Connection::refreshFacts(std::vector<X11WindowFacts>& facts, const std::vector<X11FactFields>& fields) {
    if (!connection_) return;
    struct Cookies {
        std::optional<xcb_get_property_cookie_t> netName, legacyName, types, states, desktop, transient, extents,
            wmClass, protocols;
        std::optional<xcb_get_geometry_cookie_t> geometry;
        std::optional<xcb_translate_coordinates_cookie_t> position;
    };
    // Here a cookie is optional, so its presence records what was asked and no flags need to be
    // carried along.
    std::vector<Cookies> cookies(facts.size());
    for (std::size_t index = 0; index < facts.size(); ++index) {
        const xcb_window_t window = facts[index].window;
        const auto has = [&](X11FactField field) { return (fields[index] & static_cast<X11FactFields>(field)) != 0; };
        const auto property = [&](xcb_atom_t name, std::uint32_t longs) { return requestProperty(connection_, window, name, longs); };
        auto& c = cookies[index];
        if (has(X11FactField::title)) {
            // Both names at once: which one counts is known only from the first.
            c.netName = property(atom(Atom::netWmName), maxTextLongs);
            c.legacyName = property(XCB_ATOM_WM_NAME, maxTextLongs);
        }
        if (has(X11FactField::types)) c.types = property(atom(Atom::netWmWindowType), 64);
        if (has(X11FactField::states)) c.states = property(atom(Atom::netWmState), 64);
        if (has(X11FactField::desktop)) c.desktop = property(atom(Atom::netWmDesktop), 1);
        // Whether a window is modal decides whether its parent counts.
        if (has(X11FactField::states) || has(X11FactField::transientFor)) c.transient = property(XCB_ATOM_WM_TRANSIENT_FOR, 1);
        if (has(X11FactField::frameExtents)) c.extents = property(atom(Atom::netFrameExtents), 4);
        if (has(X11FactField::wmClass)) c.wmClass = property(XCB_ATOM_WM_CLASS, maxTextLongs);
        if (has(X11FactField::protocols)) c.protocols = property(atom(Atom::wmProtocols), 64);
        if (has(X11FactField::placement)) {
            c.geometry = xcb_get_geometry(connection_, window);
            c.position = xcb_translate_coordinates(connection_, window, root_, 0, 0);
        }
    }
    for (std::size_t index = 0; index < facts.size(); ++index) {
        auto& c = cookies[index];
        auto& fact = facts[index];
        const auto reply = [&](const std::optional<xcb_get_property_cookie_t>& cookie) {
            // A null result has two meanings, not asked and failed, so the test below pairs each
            // reply with its cookie.
            return cookie ? xcb_get_property_reply(connection_, *cookie, nullptr) : nullptr;
        };
        Freed netName(reply(c.netName));
        Freed legacyName(reply(c.legacyName));
        Freed types(reply(c.types));
        Freed states(reply(c.states));
        Freed desktop(reply(c.desktop));
        Freed transient(reply(c.transient));
        Freed extents(reply(c.extents));
        Freed wmClass(reply(c.wmClass));
        Freed protocols(reply(c.protocols));
        Freed geometry(c.geometry ? xcb_get_geometry_reply(connection_, *c.geometry, nullptr) : nullptr);
        Freed position(c.position ? xcb_translate_coordinates_reply(connection_, *c.position, nullptr) : nullptr);
        // A window that vanished answers errors to every request.
        const bool gone = (c.netName && !netName) || (c.types && !types) || (c.states && !states) ||
                          (c.desktop && !desktop) || (c.transient && !transient) || (c.extents && !extents) ||
                          (c.wmClass && !wmClass) || (c.protocols && !protocols) || (c.geometry && !geometry) ||
                          (c.position && !position);
        // One failed request is enough to call the window gone. The other fields keep their last
        // values, and the replies already collected are dropped.
        if (gone) {
            fact.exists = false;
            continue;
        }
        if (c.netName) {
            // The name functions leave the title alone when they find nothing, so without this a
            // window that lost its name would keep the old one.
            fact.title.reset();
            if (!takeNetName(fact, netName.reply, atom(Atom::utf8String))) takeLegacyName(fact, legacyName.reply, atom(Atom::utf8String));
        }
        if (c.types) takeAtoms(fact.types, types.reply);
        // States come before the parent, because takeTransient() decides by the states stored in
        // the fact. When only the parent was asked for, it uses those from an earlier read.
        if (c.states) takeAtoms(fact.states, states.reply);
        if (c.desktop) takeDesktop(fact, desktop.reply);
        if (c.transient) takeTransient(fact, transient.reply, atom(Atom::netWmStateModal));
        if (c.extents) takeExtents(fact, extents.reply);
        if (c.wmClass) takeClass(fact, wmClass.reply);
        if (c.protocols) takeProtocols(fact, protocols.reply, atom(Atom::wmDeleteWindow));
        // The position reply is there whenever the geometry cookie is: the two are always sent
        // together, and a missing one was caught as gone.
        if (c.geometry) takePlacement(fact, *geometry.reply, *position.reply);
    }
}

namespace {
// Reads one QueryClientIds reply into the pids it states, keyed by the client's resource base.
void collectPids(xcb_res_query_client_ids_reply_t* reply, std::map<std::uint32_t, std::int32_t>& pidByClientBase) {
    if (reply == nullptr) return;
    for (auto iterator = xcb_res_query_client_ids_ids_iterator(reply); iterator.rem > 0;
         xcb_res_client_id_value_next(&iterator)) {
        const auto* value = iterator.data;
        // Which client the value is about, and what kind of value it is.
        const auto& [client, length] = *value;
        // A reply may hold values of other kinds, whose data is not a process identifier.
        if (!(client.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID)) continue;
        // A value of zero length has no data to read.
        if (xcb_res_client_id_value_value_length(value) < 1) continue;
        const std::uint32_t pid = *xcb_res_client_id_value_value(value);
        // Zero would mean unknown to the callers, and a number above 0x7fffffff would turn
        // negative in the signed result.
        if (pid == 0 || pid > 0x7fffffff) continue;
        pidByClientBase[client.client] = static_cast<std::int32_t>(pid);
    }
}
}  // namespace

// Returns an entry for every window given, with 0 where the process is unknown. The version check
// behind hasResourcePids() is cached, so servers without the extension cost nothing more after the
// first call.
std::map<xcb_window_t, std::int32_t> X11Connection::processIdentifiers(const std::vector<xcb_window_t>& windows) {
    if (!connection_ || !hasResourcePids()) {
        std::map<xcb_window_t, std::int32_t> unknown;
        for (const xcb_window_t window : windows) unknown[window] = 0;
        return unknown;
    }
    return processIdentifiers(connection_, windows);
}

// Works on a bare connection, for callers that have no X11Connection. Every window is entered with
// 0 before anything can fail, so callers may look each one up without testing for it.
std::map<xcb_window_t, std::int32_t> X11Connection::processIdentifiers(xcb_connection_t* connection,
                                                                       const std::vector<xcb_window_t>& windows) {
    std::map<xcb_window_t, std::int32_t> result;
    for (const xcb_window_t window : windows) result[window] = 0;
    if (connection == nullptr || windows.empty() || xcb_connection_has_error(connection) != 0) return result;
    // XCB closes a connection that sends a request of an extension the server lacks.
    const auto* extension = xcb_get_extension_data(connection, &xcb_res_id);
    if (extension == nullptr || !extension->present) return result;
    std::vector<xcb_res_client_id_spec_t> queries;
    queries.reserve(windows.size());
    for (const xcb_window_t window : windows) queries.push_back({window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID});
    std::map<std::uint32_t, std::int32_t> pidByClientBase;
    Freed reply(xcb_res_query_client_ids_reply(
        connection, xcb_res_query_client_ids(connection, static_cast<std::uint32_t>(queries.size()), queries.data()),
        nullptr));
    if (reply) {
        // The usual case: one request answers for all windows at once.
        collectPids(reply.reply, pidByClientBase);
    } else if (queries.size() > 1) {
        // One window that vanished fails the whole request: ask per window instead, still in one round trip.
        std::vector<xcb_res_query_client_ids_cookie_t> cookies;
        cookies.reserve(queries.size());
        // All single requests are queued before the first reply is read. A vanished window then
        // yields a null reply, which collectPids() skips, and the others still get their answer.
        for (auto& query : queries) cookies.push_back(xcb_res_query_client_ids(connection, 1, &query));
        for (const auto& cookie : cookies) {
            Freed single(xcb_res_query_client_ids_reply(connection, cookie, nullptr));
            collectPids(single.reply, pidByClientBase);
        }
    }
    // The server answers per client: map each answer back to the windows whose client it names.
    const auto* setup = xcb_get_setup(connection);
    // The server gives each client a range of ids that share the high bits. With a
    // resource_id_mask of 0x001fffff the client mask is 0xffe00000, and window 0x03a00007 belongs
    // to the client with base 0x03a00000.
    const std::uint32_t clientMask = ~setup->resource_id_mask;
    for (const xcb_window_t window : windows) {
        // An answer keyed by the very id of the window is taken directly, before the comparison by
        // client.
        const auto found = pidByClientBase.find(window);
        if (found != pidByClientBase.end()) {
            result[window] = found->second;
            continue;
        }
        for (const auto& [base, pid] : pidByClientBase) {
            // Both sides are masked, so it does not matter whether the answer names the client's
            // base or some other id in its range.
            if ((base & clientMask) == (window & clientMask)) {
                result[window] = pid;
                break;
            }
        }
    }
    return result;
}

// Lists the monitors of the root, with names where the server gives them. What is costly to learn
// is kept between calls: whether RandR can list monitors, and the name behind each atom.
std::vector<X11Monitor> X11Connection::monitors() {
    std::vector<X11Monitor> result;
    if (!connection_) return result;
    // 0 means not asked yet, 1 supported and 2 not supported. Threads that arrive together may
    // each ask, which does no harm because they store the same answer.
    if (randrMonitors_.load() == 0) {
        const auto* extension = xcb_get_extension_data(connection_, &xcb_randr_id);
        bool has = false;
        if (extension != nullptr && extension->present) {
            Freed version(xcb_randr_query_version_reply(connection_, xcb_randr_query_version(connection_, 1, 5), nullptr));
            // The request for monitors came with RandR 1.5, so 1.4 counts as not supported.
            has = version && (version->major_version > 1 || version->minor_version >= 5);
        }
        randrMonitors_.store(has ? 1 : 2);
    }
    if (randrMonitors_.load() == 1) {
        // The last argument asks for active monitors only.
        Freed reply(xcb_randr_get_monitors_reply(connection_, xcb_randr_get_monitors(connection_, root_, 1), nullptr));
        if (reply) {
            std::vector<X11Monitor> found;
            std::vector<xcb_atom_t> atoms;
            for (auto iterator = xcb_randr_get_monitors_monitors_iterator(reply.reply); iterator.rem > 0;
                 xcb_randr_monitor_info_next(&iterator)) {
                const auto* info = iterator.data;
                X11Monitor monitor;
                monitor.primary = info->primary != 0;
                monitor.x = info->x;
                monitor.y = info->y;
                monitor.width = info->width;
                monitor.height = info->height;
                found.push_back(monitor);
                // Kept in step with the monitors found, so that the same index gives a monitor and
                // its name atom. That is why empty monitors are dropped only at the end.
                atoms.push_back(info->name);
            }
            // Names not met before are asked for together.
            std::map<xcb_atom_t, xcb_get_atom_name_cookie_t> asked;
            {
                std::lock_guard lock(monitorNamesMutex_);
                // Only the sending happens under the lock. The replies are awaited after it is
                // released, so a slow server does not block other threads here.
                for (const xcb_atom_t atom : atoms)
                    if (monitorNames_.count(atom) == 0 && asked.count(atom) == 0)
                        asked.emplace(atom, xcb_get_atom_name(connection_, atom));
            }
            std::map<xcb_atom_t, std::string> names;
            for (const auto& [atom, cookie] : asked) {
                Freed name(xcb_get_atom_name_reply(connection_, cookie, nullptr));
                // A name that could not be read is not cached, so the next call asks for it again.
                if (name) {
                    names[atom] = decodeText(std::string(xcb_get_atom_name_name(name.reply),
                                                         static_cast<std::size_t>(xcb_get_atom_name_name_length(name.reply))),
                                             false);
                }
            }
            std::lock_guard lock(monitorNamesMutex_);
            // An atom's name does not change while the server runs, so entries need no renewal. If
            // another thread stored the same atom meanwhile, merge() keeps that entry and leaves
            // ours behind.
            monitorNames_.merge(names);
            for (std::size_t index = 0; index < found.size(); ++index) {
                if (const auto known = monitorNames_.find(atoms[index]); known != monitorNames_.end())
                    found[index].name = known->second;
                // A monitor without any area is left out; a name that is still unknown does not
                // leave one out.
                if (found[index].width > 0 && found[index].height > 0) result.push_back(found[index]);
            }
        }
    }
    // Also reached when the monitors request failed or gave only monitors without area, so a
    // connected caller always gets at least one display.
    if (result.empty() && screen_ != nullptr) {
        // Without RandR monitors, the whole root is one display.
        result.push_back(X11Monitor{"screen", true, 0, 0, screen_->width_in_pixels, screen_->height_in_pixels});
    }
    return result;
}

// Turns property bytes into UTF-8. Bytes said to be UTF-8 are sanitised; all others are taken as
// Latin-1, where every byte is a character, so nothing can be malformed.
std::string X11Connection::decodeText(const std::string& bytes, bool isUtf8) {
    // Strings end at their first NUL, as C clients read them.
    const std::string_view raw(bytes.data(), std::min(bytes.size(), bytes.find('\0')));
    if (isUtf8) return text::sanitizedUtf8(raw);
    std::string result;
    result.reserve(raw.size());
    for (const unsigned char byte : raw) {
        if (byte < 0x80) {
            result.push_back(static_cast<char>(byte));
        } else {
            // Latin-1 characters from 0x80 up take two bytes in UTF-8: 0xE9 gives 0xC0 | 3 = 0xC3
            // and then 0x80 | 0x29 = 0xA9.
            result.push_back(static_cast<char>(0xC0 | (byte >> 6)));
            result.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
        }
    }
    return result;
}

std::string X11Connection::cutAtCharacter(std::string text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    // Backs up while the first byte to be dropped continues a character, so no character is split.
    // The bytes 61 C3 A9 cut to 2 start at A9, step back to C3 and leave just 61. The index is
    // within the text because the text is longer than maxBytes.
    std::size_t end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
    return text;
}

void X11Connection::dropErrorOf(xcb_void_cookie_t request) const {
    // Asks XCB to throw away whatever answer the request gets. Otherwise its error would be
    // delivered later, to whoever reads it next.
    if (connection_) xcb_discard_reply(connection_, request.sequence);
}

// Sends a client message to the root with the event masks that a window manager selects there,
// which is how EWMH requests reach it. The window field names the window meant, not the receiver.
// The message is only queued, so it may stay in the buffer until something flushes the connection.
void X11Connection::sendRootMessage(xcb_window_t window, xcb_atom_t type, const std::array<std::uint32_t, 5>& data) {
    if (!connection_) return;
    // Zeroed first, so the fields not set below go out as 0 and not as stray memory.
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = type;
    std::copy(data.begin(), data.end(), message.data.data32);
    xcb_send_event(connection_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
}

// Derives a number from the monitor's name alone, so the same name gives the same number in every
// run and process, wherever the monitor stands in the list. Each byte is mixed in by an exclusive
// or and a multiplication that wraps at 32 bits, so the order of the bytes counts: "ab" and "ba"
// go through different steps. Different names are not guaranteed different numbers.
std::uint32_t displayIdentifier(const std::string& monitorName) {
    std::uint32_t hash = 2166136261u;
    // Read as unsigned, so bytes above 0x7F are not sign-extended into the upper bits, and the
    // result is the same whether plain char is signed or not.
    for (const unsigned char byte : monitorName) {
        hash ^= byte;
        hash *= 16777619u;
    }
    return hash;
}

}  // namespace vindrel::x11
