#pragma once

#include <xcb/xcb.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "VindrelCore/Domain/Models/WindowFrame.hpp"

namespace vindrel::x11 {

// The atoms the layer reads and writes, interned once per connection.
enum class Atom : std::size_t {
    netSupported,
    netSupportingWmCheck,
    netClientList,
    netClientListStacking,
    netActiveWindow,
    netCurrentDesktop,
    netNumberOfDesktops,
    netWmName,
    netWmDesktop,
    netWmState,
    netWmStateHidden,
    netWmStateModal,
    netWmStateSkipTaskbar,
    netWmStateSkipPager,
    netWmStateSticky,
    netWmStateAbove,
    netWmWindowType,
    netWmWindowTypeNormal,
    netWmWindowTypeDialog,
    netWmWindowTypeUtility,
    netWmWindowTypeToolbar,
    netWmWindowTypeMenu,
    netWmWindowTypeSplash,
    netWmWindowTypeDock,
    netWmWindowTypeDesktop,
    netWmWindowTypeNotification,
    netWmWindowTypeTooltip,
    netWmWindowTypeDropdownMenu,
    netWmWindowTypePopupMenu,
    netFrameExtents,
    netWmUserTime,
    netCloseWindow,
    netRestackWindow,
    netWmPid,
    utf8String,
    wmName,
    wmClass,
    wmTransientFor,
    wmProtocols,
    wmDeleteWindow,
    wmState,
    wmChangeState,
    count,
};

// What the layer reads of one window in one pipelined batch. Every field comes from another client or the
// window manager and was checked for type, format and length; a vanished window has `exists` false.
struct X11WindowFacts {
    xcb_window_t window = XCB_NONE;
    bool exists = false;
    // Valid UTF-8, cut to 4 KiB at a character boundary; absent when neither name property is set.
    std::optional<std::string> title;
    std::vector<xcb_atom_t> types;
    std::vector<xcb_atom_t> states;
    std::optional<std::uint32_t> desktop;
    xcb_window_t transientFor = XCB_NONE;
    // Left, right, top, bottom.
    std::array<std::uint32_t, 4> frameExtents{};
    // The client area in root coordinates.
    WindowFrame clientFrame;
    std::optional<std::string> wmClassInstance;
    std::optional<std::string> wmClassClass;
    bool takesDeleteProtocol = false;

    bool hasState(xcb_atom_t state) const;
    bool hasType(xcb_atom_t type) const;
    // The frame the user sees: the client plus the manager's decorations.
    WindowFrame frame() const;
};

// The facts a property change or a move alters, to read again of a window read before.
enum class X11FactField : std::uint16_t {
    title = 1 << 0,
    types = 1 << 1,
    states = 1 << 2,
    desktop = 1 << 3,
    transientFor = 1 << 4,
    frameExtents = 1 << 5,
    wmClass = 1 << 6,
    protocols = 1 << 7,
    placement = 1 << 8,
};
using X11FactFields = std::uint16_t;

// Where a window lies, read in one round trip for an activation.
struct X11WindowPlacement {
    bool exists = false;
    std::optional<std::uint32_t> desktop;
    std::vector<xcb_atom_t> states;
    std::uint32_t currentDesktop = 0;
};

// The root's EWMH properties, as asked for: each one read is set (with the same defaults as the single reads).
struct X11RootProperties {
    std::optional<std::vector<xcb_window_t>> clients;
    // Bottom to top.
    std::optional<std::vector<xcb_window_t>> stacking;
    std::optional<xcb_window_t> active;
    std::optional<std::uint32_t> currentDesktop;
    std::optional<std::uint32_t> desktopCount;
};

// One RandR monitor (or the whole root where RandR has none).
struct X11Monitor {
    std::string name;
    bool primary = false;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const X11Monitor&) const = default;
};

// One XCB connection with its atoms. XCB is thread-safe, so any thread may make requests; replies are
// validated here and nothing read from the server is trusted.
class X11Connection {
public:
    // Opens the display (the DISPLAY variable when empty); check isConnected().
    explicit X11Connection(const std::string& display = "");
    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    bool isConnected() const { return connection_ != nullptr; }
    xcb_connection_t* raw() const { return connection_; }
    xcb_window_t root() const { return root_; }
    xcb_screen_t* screen() const { return screen_; }
    xcb_atom_t atom(Atom which) const { return atoms_[static_cast<std::size_t>(which)]; }
    xcb_atom_t internAtom(const std::string& name);
    void flush() const;
    // How many requests this connection has sent so far, for tests and benchmarks that count what a call costs.
    // Reading it sends one no-operation request, which it leaves out of the count.
    std::uint32_t requestsSent();

    // An EWMH window manager announces itself with a child window that names itself.
    bool hasEwmhWindowManager();
    // X-Resource 1.2 answers client process ids.
    bool hasResourcePids();

    // 32-bit values of a property (CARDINAL, WINDOW, ATOM ...), at most `maxValues`; none when missing or malformed.
    std::optional<std::vector<std::uint32_t>> cardinals(xcb_window_t window, xcb_atom_t property,
                                                        xcb_atom_t type = XCB_GET_PROPERTY_TYPE_ANY,
                                                        std::uint32_t maxValues = 262'144);
    std::optional<std::uint32_t> cardinal(xcb_window_t window, xcb_atom_t property,
                                          xcb_atom_t type = XCB_GET_PROPERTY_TYPE_ANY);

    // Those of the root's properties asked for, in one round trip.
    struct RootPropertySet {
        bool clients = false;
        bool stacking = false;
        bool active = false;
        bool currentDesktop = false;
        bool desktopCount = false;
    };
    X11RootProperties rootProperties(const RootPropertySet& which);
    std::vector<xcb_window_t> clientList();
    // Bottom to top.
    std::vector<xcb_window_t> stackingList();
    xcb_window_t activeWindow();
    std::uint32_t currentDesktop();
    std::uint32_t numberOfDesktops();
    X11WindowPlacement placement(xcb_window_t window);
    // The window that holds the input focus, climbed to the managed client it belongs to (or none).
    xcb_window_t focusedClient(const std::vector<xcb_window_t>& clients);

    // The facts of many windows in one round trip.
    std::vector<X11WindowFacts> windowFacts(const std::vector<xcb_window_t>& windows, bool withClass = false);
    // The same for a large read on a connection that one thread reads alone: on a local socket the requests go
    // out in parts, the next part always in flight while one is read, and each part is left to the server, until
    // its answers stop arriving, before they are read. A reader that takes every answer as it comes keeps the
    // server writing them to the socket one at a time, which costs it several times the work of the requests
    // themselves, and every other client waits behind that. A few windows, or a display across a network, are
    // read at once, as above.
    std::vector<X11WindowFacts> windowFactsInParts(const std::vector<xcb_window_t>& windows, bool withClass);
    // Without the placement and the title: types, states and desktop (whether a window is shown, and at which
    // level), with WM_CLASS and protocols when asked (what names an application); a third of the requests.
    std::vector<X11WindowFacts> lightFacts(const std::vector<xcb_window_t>& windows, bool withClass);
    // Reads the given fields of each window again into its facts (read whole before), all windows in one round
    // trip; a window found gone has `exists` false. The rest of each window's facts are left as they are.
    void refreshFacts(std::vector<X11WindowFacts>& facts, const std::vector<X11FactFields>& fields);
    // The process of each window's client, from the server (0 for a remote or unknown client), one request for all.
    std::map<xcb_window_t, std::int32_t> processIdentifiers(const std::vector<xcb_window_t>& windows);
    // The same on any connection: the X-Resource extension's answer for each window (0 for a remote or unknown
    // client, a window that is gone, or a server without the extension), one round trip for all; a window
    // that vanished fails the whole request, and only then is each window asked on its own, still pipelined.
    static std::map<xcb_window_t, std::int32_t> processIdentifiers(xcb_connection_t* connection,
                                                                   const std::vector<xcb_window_t>& windows);

    // The RandR 1.5 monitors, else the whole root as one; one round trip once the monitors' names are known.
    std::vector<X11Monitor> monitors();

    // For a request sent in its checked form whose failure no one waits for (its window may be gone by now): the
    // error is dropped as it arrives, instead of queueing as an event on a connection whose events no one reads.
    void dropErrorOf(xcb_void_cookie_t request) const;

    // Sends a client message to the root window, where EWMH managers listen for requests.
    void sendRootMessage(xcb_window_t window, xcb_atom_t type, const std::array<std::uint32_t, 5>& data);

    // Decodes a text property: UTF8_STRING as UTF-8, anything else as Latin-1; invalid bytes become U+FFFD.
    static std::string decodeText(const std::string& bytes, bool isUtf8);
    // Cuts text to at most `maxBytes` without splitting a character.
    static std::string cutAtCharacter(std::string text, std::size_t maxBytes);

private:
    // A read of facts in three steps: the first round's requests (for a range of the windows), their replies,
    // and the second round that only some windows need.
    struct FactRequests;
    std::vector<X11WindowFacts> facts(const std::vector<xcb_window_t>& windows, bool withPlacement, bool withClass);
    void sendFactRequests(const std::vector<xcb_window_t>& windows, std::size_t start, std::size_t end,
                          FactRequests& requests);
    void readFactReplies(const std::vector<xcb_window_t>& windows, std::size_t start, std::size_t end,
                         FactRequests& requests, std::vector<X11WindowFacts>& facts);
    void readSecondRound(const std::vector<xcb_window_t>& windows, const FactRequests& requests,
                         std::vector<X11WindowFacts>& facts);
    // Sends what is queued and naps while the answers to `requests` still arrive, for a bounded time.
    void awaitAnswers(std::size_t requests);
    // Whether the server is on this machine (a local socket), where pacing a large read pays.
    bool isLocal() const;

    xcb_connection_t* connection_ = nullptr;
    xcb_screen_t* screen_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
    std::array<xcb_atom_t, static_cast<std::size_t>(Atom::count)> atoms_{};
    std::optional<bool> resourcePids_;
    std::atomic<std::uint32_t> countingRequests_{0};
    std::mutex mutex_;
    // Whether the server has RandR 1.5 monitors, once asked (0 not yet, 1 yes, 2 no).
    std::atomic<int> randrMonitors_{0};
    // Monitor names by atom, under monitorNamesMutex_: an atom's name never changes while the server runs.
    std::map<xcb_atom_t, std::string> monitorNames_;
    std::mutex monitorNamesMutex_;
};


// The display id of a monitor: the 32-bit FNV-1a hash of its name (views hash their screen's name alike).
std::uint32_t displayIdentifier(const std::string& monitorName);

}  // namespace vindrel::x11
