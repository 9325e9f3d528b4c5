// A small X client the X11 tests drive through its standard input, one command a line, to stand in for
// an application: it opens any number of windows with the properties a test asks for and reports window
// ids and close requests on its standard output. One process per application.
//
// Commands (values without blanks; text values are percent-encoded bytes, so any byte can be sent):
//   open name=<label> [title=<text>] [legacy-title=<text>] [class=<instance>,<class>] [type=<normal|dialog|utility|...>]
//        [transient-for=<label>|0x<id>] [modal=1] [skip-taskbar=1] [desktop=<index>|all] [geometry=<W>x<H>+<X>+<Y>]
//        [icon=<W>x<H>|malformed] [iconic=1] [pid=<number>|none] [close=obey|ignore|no-protocol]
//        [focus-child=1]  (a child window that takes the focus whenever the window receives it)
//   retitle name=<label> title=<text>      move name=<label> geometry=<W>x<H>+<X>+<Y>
//   minimise name=<label>                  map name=<label>               destroy name=<label>
//   process-name value=<text>              ping                           exit                crash
//   focus name=<label>                     grab-keyboard name=<label>     ungrab-keyboard
//   keys until=<X key code>                clicks until=<button>
// Replies: "ready pid=<pid>" once; "window name=<label> id=0x<id>" for open; "ok <command>" for the others;
// "pong"; "bye"; "error <text>"; for keys, once a press of the given key code arrived (or after 5 s,
// "keys-timeout ..."), every key event its windows received since the last keys command, in order:
// "keys press:<code>:<state> release:<code>:<state> ..."; for clicks likewise, every button event on its windows:
// "clicks press:<button>:<label>:<x>:<y> release:<button>:<label>:<x>:<y> ..." (window-relative). Events: "close-requested name=<label> id=0x<id>", then "closed name=<label>"
// when the window obeys; "disconnected" when the X server dropped the connection.
#include <xcb/xcb.h>
#include <xcb/xcb_icccm.h>

#include <cctype>
#include <chrono>
#include <functional>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <optional>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <unistd.h>
#include <vector>

namespace {

// What the program remembers of a window it opened. `close` decides whether a close request is
// obeyed; `focusChild` stays XCB_NONE unless open was asked to create one.
struct Window {
    xcb_window_t id = XCB_NONE;
    std::string close = "obey";
    xcb_window_t focusChild = XCB_NONE;
};

// main sets both pointers before it reads the first command, and the helpers below rely on that.
// Everything runs on one thread, so none of this shared state is locked.
xcb_connection_t* connection = nullptr;
xcb_screen_t* screen = nullptr;
// Open windows by label. An entry goes when the window is destroyed by command or by an obeyed
// close request, and the label is then free again. Since handleEvent can erase entries, no
// iterator into this map may be used after a call to waitFor.
std::map<std::string, Window> windows;
std::map<std::string, xcb_atom_t> atoms;
// Key and button events received by our windows and not yet reported.
std::vector<std::string> keyEvents;
std::vector<std::string> buttonEvents;

// Asks the server for a name once and answers from the cache afterwards. The 0 tells the server to
// create the atom if it does not exist yet. A missing reply is cached as XCB_NONE too.
xcb_atom_t atom(const std::string& name) {
    if (auto found = atoms.find(name); found != atoms.end()) return found->second;
    auto* reply = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.c_str()), nullptr);
    const xcb_atom_t value = reply ? reply->atom : XCB_NONE;
    std::free(reply);
    atoms[name] = value;
    return value;
}

// Flushes after each line: standard output is usually a pipe here, and a buffered reply would
// leave the reading test waiting.
void say(const std::string& line) {
    std::cout << line << '\n' << std::flush;
}

// The longest result, "0x" with eight digits and the final null, takes 11 of the 16 bytes.
std::string hex(xcb_window_t id) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", id);
    return text;
}

// Turns "a%20b" into "a b". A percent sign without two hex digits after it is kept as it is, so
// "100%" comes through unchanged.
std::string decode(const std::string& text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            bytes.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else {
            bytes.push_back(text[i]);
        }
    }
    return bytes;
}

// Splits each word at its first equals sign, so a value may contain more of them: "title=a=b"
// gives title the value "a=b". A word without one gets an empty value, and a repeated name keeps
// the last value.
std::map<std::string, std::string> arguments(std::istringstream& in) {
    std::map<std::string, std::string> result;
    std::string word;
    while (in >> word) {
        const auto equals = word.find('=');
        if (equals == std::string::npos) result[word] = "";
        else result[word.substr(0, equals)] = word.substr(equals + 1);
    }
    return result;
}

struct Geometry {
    int x = 100, y = 100;
    unsigned width = 400, height = 300;
};

// Reads "300x200+10+-5" as 300 by 200 at x 10, y -5. All four numbers must be there, and a zero
// width or height is refused because X does not allow windows of that size.
std::optional<Geometry> parseGeometry(const std::string& text) {
    Geometry geometry;
    if (std::sscanf(text.c_str(), "%ux%u+%d+%d", &geometry.width, &geometry.height, &geometry.x, &geometry.y) != 4) return std::nullopt;
    if (geometry.width == 0 || geometry.height == 0) return std::nullopt;
    return geometry;
}

// `count` is in units of `format`, not bytes: characters for 8, 32-bit elements for 32. The
// request is only queued; a later flush or reply wait sends it.
void setProperty(xcb_window_t window, const std::string& name, xcb_atom_t type, uint8_t format, const void* data, uint32_t count) {
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atom(name), type, format, count, data);
}

// Writes the same bytes to the modern and the legacy property. To make the two differ, open
// applies legacy-title after this call and replaces WM_NAME alone.
void setTitle(xcb_window_t window, const std::string& bytes) {
    setProperty(window, "_NET_WM_NAME", atom("UTF8_STRING"), 8, bytes.data(), static_cast<uint32_t>(bytes.size()));
    setProperty(window, "WM_NAME", XCB_ATOM_STRING, 8, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

// A reply from the server proves that everything sent before it has been handled.
void sync() {
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

// A label wins over a hexadecimal id. The id form lets a window refer to one that belongs to
// another process, which has no label here.
std::optional<xcb_window_t> windowNamed(const std::string& label) {
    if (auto found = windows.find(label); found != windows.end()) return found->second.id;
    if (label.rfind("0x", 0) == 0) return static_cast<xcb_window_t>(std::stoul(label, nullptr, 16));
    return std::nullopt;
}

// Creates the window, sets its properties and maps it last, so that a window manager finds them
// all in place when it sees the map request. The arguments are taken by value because args[...]
// inserts missing names; options whose presence matters are therefore tested with count before
// they are read.
std::string open(std::map<std::string, std::string> args) {
    const std::string label = args["name"];
    if (label.empty() || windows.count(label)) return "error open needs a new name";
    Geometry geometry;
    if (args.count("geometry")) {
        auto parsed = parseGeometry(args["geometry"]);
        if (!parsed) return "error bad geometry";
        geometry = *parsed;
    }
    // The id comes from a range the server gave this connection, so it can be used in requests at
    // once, without waiting for the window to exist.
    const xcb_window_t id = xcb_generate_id(connection);
    const uint32_t values[] = {screen->white_pixel, XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE |
                                                        XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE |
                                                        XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE};
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, id, screen->root, static_cast<int16_t>(geometry.x), static_cast<int16_t>(geometry.y),
                      static_cast<uint16_t>(geometry.width), static_cast<uint16_t>(geometry.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);

    // The 1 marks position and size as chosen by the user, which window managers tend to respect;
    // without it they are freer to place the window themselves.
    xcb_size_hints_t hints{};
    xcb_icccm_size_hints_set_position(&hints, 1, geometry.x, geometry.y);
    xcb_icccm_size_hints_set_size(&hints, 1, static_cast<int32_t>(geometry.width), static_cast<int32_t>(geometry.height));
    xcb_icccm_set_wm_normal_hints(connection, id, &hints);

    if (args.count("title")) setTitle(id, decode(args["title"]));
    if (args.count("legacy-title")) {
        const auto bytes = decode(args["legacy-title"]);
        setProperty(id, "WM_NAME", XCB_ATOM_STRING, 8, bytes.data(), static_cast<uint32_t>(bytes.size()));
    }
    if (args.count("class")) {
        auto value = decode(args["class"]);
        const auto comma = value.find(',');
        // WM_CLASS is two strings, each ended by a null byte that counts towards the length.
        // "term,XTerm" becomes 11 bytes: 5 for the instance and 6 for the class. Without a comma
        // the one name serves as both.
        std::string both = comma == std::string::npos ? value + '\0' + value + '\0'
                                                      : value.substr(0, comma) + '\0' + value.substr(comma + 1) + '\0';
        setProperty(id, "WM_CLASS", XCB_ATOM_STRING, 8, both.data(), static_cast<uint32_t>(both.size()));
    }
    if (args.count("type")) {
        std::string type = "_NET_WM_WINDOW_TYPE_" + args["type"];
        // EWMH type atoms are in capitals, so "utility" becomes _NET_WM_WINDOW_TYPE_UTILITY. An
        // unfamiliar type is interned and set all the same.
        for (auto& c : type) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        const xcb_atom_t value = atom(type);
        setProperty(id, "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM, 32, &value, 1);
    }
    if (args.count("transient-for")) {
        auto owner = windowNamed(args["transient-for"]);
        if (!owner) return "error unknown transient-for window";
        setProperty(id, "WM_TRANSIENT_FOR", XCB_ATOM_WINDOW, 32, &*owner, 1);
    }
    // A client may write this property itself only before the window is mapped; afterwards changes
    // have to be requested from the window manager.
    std::vector<xcb_atom_t> states;
    if (args["modal"] == "1") states.push_back(atom("_NET_WM_STATE_MODAL"));
    if (args["skip-taskbar"] == "1") states.push_back(atom("_NET_WM_STATE_SKIP_TASKBAR"));
    if (!states.empty()) setProperty(id, "_NET_WM_STATE", XCB_ATOM_ATOM, 32, states.data(), static_cast<uint32_t>(states.size()));
    if (args.count("desktop")) {
        // EWMH reserves the value with all bits set for a window shown on all desktops; other
        // values are indexes that start at 0.
        const uint32_t desktop = args["desktop"] == "all" ? 0xFFFFFFFFu : static_cast<uint32_t>(std::stoul(args["desktop"]));
        setProperty(id, "_NET_WM_DESKTOP", XCB_ATOM_CARDINAL, 32, &desktop, 1);
    }
    if (args.count("icon")) {
        std::vector<uint32_t> icon;
        unsigned width = 0, height = 0;
        if (args["icon"] == "malformed") {
            // Claims 64x64 pixels and carries ten.
            icon = {64, 64};
            icon.resize(12, 0xFFFF0000u);
        } else if (std::sscanf(args["icon"].c_str(), "%ux%u", &width, &height) == 2 && width > 0 && height > 0 && width * height <= 1u << 20) {
            // The property holds width, height and then one ARGB value per pixel. A 16x16 icon is
            // thus 258 elements: two sizes and 256 pixels of a single colour.
            icon = {width, height};
            icon.resize(2 + width * height, 0xFF3366CCu);
        } else {
            return "error bad icon";
        }
        setProperty(id, "_NET_WM_ICON", XCB_ATOM_CARDINAL, 32, icon.data(), static_cast<uint32_t>(icon.size()));
    }
    // By default the window names this process. Another number lets it claim a different owner,
    // and "none" leaves the property out, as some old applications do.
    const std::string pid = args.count("pid") ? args["pid"] : std::to_string(getpid());
    if (pid != "none") {
        const uint32_t value = static_cast<uint32_t>(std::stoul(pid));
        setProperty(id, "_NET_WM_PID", XCB_ATOM_CARDINAL, 32, &value, 1);
    }
    // One byte is held back and the buffer starts zeroed, so a host name cut short is still
    // terminated. A pid on a window means something only together with the machine it belongs to.
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    setProperty(id, "WM_CLIENT_MACHINE", XCB_ATOM_STRING, 8, host, static_cast<uint32_t>(std::strlen(host)));

    Window window{id, args.count("close") ? args["close"] : "obey", XCB_NONE};
    // The child selects key events itself, so keys typed while it holds the focus also reach
    // keyEvents. Focus changes are selected for the parent only in this branch; handleEvent needs
    // them to pass the focus on.
    if (args["focus-child"] == "1") {
        window.focusChild = xcb_generate_id(connection);
        const uint32_t childValues[] = {screen->black_pixel, XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE};
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, window.focusChild, id, 10, 10, 50, 50, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, childValues);
        xcb_map_window(connection, window.focusChild);
        const uint32_t focusMask[] = {XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_KEY_PRESS |
                                      XCB_EVENT_MASK_KEY_RELEASE | XCB_EVENT_MASK_FOCUS_CHANGE};
        xcb_change_window_attributes(connection, id, XCB_CW_EVENT_MASK, focusMask);
    }
    if (window.close != "obey" && window.close != "ignore" && window.close != "no-protocol") return "error bad close behaviour";
    // Without WM_PROTOCOLS a window manager sees no way to ask for a close. That differs from
    // "ignore", where it can ask and gets no result.
    if (window.close != "no-protocol") {
        const xcb_atom_t protocols[] = {atom("WM_DELETE_WINDOW")};
        setProperty(id, "WM_PROTOCOLS", XCB_ATOM_ATOM, 32, protocols, 1);
    }
    // The input hint says the window expects the window manager to give it the focus. The initial
    // state decides whether it first appears open or minimised.
    xcb_icccm_wm_hints_t wmHints{};
    xcb_icccm_wm_hints_set_input(&wmHints, 1);
    if (args["iconic"] == "1") xcb_icccm_wm_hints_set_iconic(&wmHints);
    else xcb_icccm_wm_hints_set_normal(&wmHints);
    xcb_icccm_set_wm_hints(connection, id, &wmHints);

    xcb_map_window(connection, id);
    // Once the reply is printed, other clients can use the id. The window may still not be
    // visible, because a window manager can intercept the map request and act on it later.
    sync();
    windows[label] = window;
    return "window name=" + label + " id=" + hex(id);
}

void handleEvent(xcb_generic_event_t* event);

// Handles X events until the condition holds or five seconds pass.
bool waitFor(const std::function<bool()>& condition) {
    // The deadline is fixed once, so a steady stream of events cannot extend the wait.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        // Events go through handleEvent even while a command is waiting, so a close request can be
        // answered, and its window erased, in the middle of a command. Each event is allocated by
        // xcb and must be freed here.
        while (auto* event = xcb_poll_for_event(connection)) {
            handleEvent(event);
            std::free(event);
        }
        // Tested before the time left, so a condition that comes true right at the deadline still
        // counts.
        if (condition()) return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0 || xcb_connection_has_error(connection)) return false;
        pollfd entry{xcb_get_file_descriptor(connection), POLLIN, 0};
        poll(&entry, 1, static_cast<int>(left));
    }
}

// Viewable means that the window and all its ancestors are mapped, including any frame the window
// manager put around it. A window that no longer exists gives no reply and counts as not viewable.
bool isViewable(xcb_window_t id) {
    auto* reply = xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, id), nullptr);
    const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(reply);
    return viewable;
}

xcb_window_t focusedWindow() {
    auto* reply = xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    const xcb_window_t focus = reply ? reply->focus : XCB_NONE;
    std::free(reply);
    return focus;
}

// Waits until a press of `until` was recorded (or five seconds passed), then reports and forgets them all.
std::string report(const std::string& name, std::vector<std::string>& events, const std::string& until) {
    // The number is parsed and written again so that it has the form used in the events. The
    // closing colon keeps a wait for 3 from matching "press:38:0".
    const auto awaited = "press:" + std::to_string(std::stoul(until)) + ":";
    const bool found = waitFor([&] {
        for (const auto& entry : events)
            if (entry.rfind(awaited, 0) == 0) return true;
        return false;
    });
    // A timeout still prints and clears what did arrive, so a failed wait shows its events and
    // leaves none for the next command.
    std::string line = found ? name : name + "-timeout";
    for (const auto& entry : events) line += " " + entry;
    events.clear();
    return line;
}

// Falls back to the hexadecimal id when no open window matches, for example after the window was
// destroyed.
std::string labelOf(xcb_window_t id) {
    for (const auto& [label, window] : windows)
        if (window.id == id) return label;
    return hex(id);
}

// Runs one command line and returns the reply for main to print. A blank line gives an empty
// string, which main does not print.
std::string handle(const std::string& line, bool& running) {
    std::istringstream in(line);
    std::string command;
    if (!(in >> command)) return "";
    auto args = arguments(in);
    if (command == "open") return open(args);
    if (command == "ping") {
        sync();
        return "pong";
    }
    if (command == "exit") {
        // main still prints the reply, then leaves its loop without handling any further lines it
        // has already read.
        running = false;
        return "bye";
    }
    if (command == "crash") {
        // SIGKILL cannot be caught, so the process ends with no reply and no orderly disconnect,
        // and the server cleans up its windows.
        std::raise(SIGKILL);
    }
    if (command == "process-name") {
        const auto name = decode(args["value"]);
        // Linux keeps at most 15 bytes of this name and cuts off the rest.
        prctl(PR_SET_NAME, name.c_str(), 0, 0, 0);
        return "ok process-name";
    }
    // No key has code 0, so without `until` this collects for the full five seconds and reports
    // "keys-timeout".
    if (command == "keys") return report("keys", keyEvents, args.count("until") ? args["until"] : "0");
    if (command == "clicks") return report("clicks", buttonEvents, args.count("until") ? args["until"] : "1");
    if (command == "ungrab-keyboard") {
        xcb_ungrab_keyboard(connection, XCB_CURRENT_TIME);
        sync();
        return "ok ungrab-keyboard";
    }
    // A passive grab of a key with a modifier mask on the root, as a program that binds a shortcut holds it.
    if (command == "grab-key" || command == "ungrab-key") {
        const auto code = static_cast<xcb_keycode_t>(std::stoul(args["code"]));
        const auto modifiers = static_cast<std::uint16_t>(std::stoul(args["modifiers"]));
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        if (command == "ungrab-key") {
            xcb_ungrab_key(connection, code, root, modifiers);
            sync();
            return "ok ungrab-key";
        }
        // The checked form returns a refusal here rather than as an event. If another client
        // already holds the same key and modifiers, the server answers BadAccess and the reply is
        // "error grab-key code=10".
        auto* error = xcb_request_check(connection, xcb_grab_key_checked(connection, 1, root, modifiers, code,
                                                                         XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        const int refusal = error ? error->error_code : 0;
        std::free(error);
        return refusal == 0 ? "ok grab-key" : "error grab-key code=" + std::to_string(refusal);
    }
    // The commands from here on act on an open window, so the name is checked before the command
    // word: an unknown command without a valid name reports an unknown window.
    auto found = windows.find(args["name"]);
    if (found == windows.end()) return "error unknown window";
    if (command == "focus") {
        // The id is copied because waitFor may handle a close request that erases the entry
        // `found` points to.
        const xcb_window_t id = found->second.id;
        // The server refuses to focus a window that is not viewable, and a newly opened one may
        // still be waiting for the window manager.
        if (!waitFor([&] { return isViewable(id); })) return "error focus: not viewable";
        xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, id, XCB_CURRENT_TIME);
        return waitFor([&] { return focusedWindow() == id; }) ? "ok focus" : "error focus: not focused";
    }
    if (command == "grab-keyboard") {
        // With owner events off, key events are reported for the grabbing window whichever window
        // has the focus. A missing reply becomes status -1, which is distinct from the statuses
        // the server sends.
        auto* reply = xcb_grab_keyboard_reply(connection, xcb_grab_keyboard(connection, 0, found->second.id, XCB_CURRENT_TIME,
                                                                            XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr);
        const int status = reply ? reply->status : -1;
        std::free(reply);
        return status == XCB_GRAB_STATUS_SUCCESS ? "ok grab-keyboard" : "error grab-keyboard status=" + std::to_string(status);
    }
    const xcb_window_t id = found->second.id;
    if (command == "retitle") {
        setTitle(id, decode(args["title"]));
    } else if (command == "move") {
        auto geometry = parseGeometry(args["geometry"]);
        if (!geometry) return "error bad geometry";
        // The values must follow the order of the mask bits: x, y, width, height. A negative
        // position survives the cast, since the server reads the same 32 bits as signed: -5
        // travels as 0xFFFFFFFB.
        const uint32_t values[] = {static_cast<uint32_t>(geometry->x), static_cast<uint32_t>(geometry->y), geometry->width, geometry->height};
        xcb_configure_window(connection, id, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
    } else if (command == "minimise") {
        // The ICCCM request: ask the window manager to iconify.
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = id;
        message.type = atom("WM_CHANGE_STATE");
        message.data.data32[0] = XCB_ICCCM_WM_STATE_ICONIC;
        // Window managers select these two masks on the root, and that is how the message reaches
        // them rather than the window itself.
        xcb_send_event(connection, 0, screen->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
    } else if (command == "map") {
        // For a minimised window, mapping is also the ICCCM way to ask for it to be restored.
        xcb_map_window(connection, id);
    } else if (command == "withdraw") {
        // As a tray application hides its window: unmapped, with the synthetic unmap ICCCM asks for.
        xcb_unmap_window(connection, id);
        // A minimised window is often unmapped already, so the real request would produce no
        // event; this message tells the window manager even then.
        xcb_unmap_notify_event_t unmap{};
        unmap.response_type = XCB_UNMAP_NOTIFY;
        unmap.event = screen->root;
        unmap.window = id;
        xcb_send_event(connection, 0, screen->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&unmap));
    } else if (command == "destroy") {
        xcb_destroy_window(connection, id);
        windows.erase(found);
    } else {
        return "error unknown command " + command;
    }
    // An "ok" therefore means that the server has handled the request, not that the window manager
    // has acted on it.
    sync();
    return "ok " + command;
}

void handleEvent(xcb_generic_event_t* event) {
    // The top bit marks events sent by another client. It is removed so that close requests, which
    // window managers send that way, match their type: 161 becomes 33, a client message.
    const uint8_t type = event->response_type & 0x7f;
    if (type == XCB_FOCUS_IN) {
        // Focus given to a window with a focus child moves on into the child, as toolkits do.
        auto* focus = reinterpret_cast<xcb_focus_in_event_t*>(event);
        // Only focus arriving at the window itself; the virtual details mean it is already in the child.
        if (focus->mode == XCB_NOTIFY_MODE_GRAB || (focus->detail != XCB_NOTIFY_DETAIL_ANCESTOR &&
                                                    focus->detail != XCB_NOTIFY_DETAIL_NONLINEAR))
            return;
        for (const auto& [label, window] : windows) {
            if (window.id == focus->event && window.focusChild != XCB_NONE) {
                xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, window.focusChild, XCB_CURRENT_TIME);
                // The main loop does not flush before it polls, so without this the focus change
                // could sit in the buffer until the next command.
                xcb_flush(connection);
            }
        }
        return;
    }
    if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
        auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
        // Only the low eight bits of the state are kept, which are the modifiers; pointer buttons
        // held down are left out. Shift with Control gives 5, so key 38 is recorded as
        // "press:38:5".
        keyEvents.push_back(std::string(type == XCB_KEY_PRESS ? "press:" : "release:") + std::to_string(key->detail) + ":" +
                            std::to_string(key->state & 0xff));
        return;
    }
    if (type == XCB_BUTTON_PRESS || type == XCB_BUTTON_RELEASE) {
        auto* button = reinterpret_cast<xcb_button_press_event_t*>(event);
        buttonEvents.push_back(std::string(type == XCB_BUTTON_PRESS ? "press:" : "release:") + std::to_string(button->detail) +
                               ":" + labelOf(button->event) + ":" + std::to_string(button->event_x) + ":" +
                               std::to_string(button->event_y));
        return;
    }
    if (type != XCB_CLIENT_MESSAGE) return;
    auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
    if (message->type != atom("WM_PROTOCOLS") || message->data.data32[0] != atom("WM_DELETE_WINDOW")) return;
    for (auto it = windows.begin(); it != windows.end(); ++it) {
        if (it->second.id != message->window) continue;
        say("close-requested name=" + it->first + " id=" + hex(message->window));
        if (it->second.close == "obey") {
            xcb_destroy_window(connection, message->window);
            // Waits until the server has destroyed the window, so a test that reads "closed" can
            // rely on it being gone.
            sync();
            say("closed name=" + it->first);
            // Erasing invalidates the iterator and the label in it, so the line is printed first
            // and the loop is left straight afterwards.
            windows.erase(it);
        }
        return;
    }
}

}  // namespace

int main() {
    int screenNumber = 0;
    // A null name makes xcb use the DISPLAY variable. xcb_connect returns an object even on
    // failure, so the error has to be asked for separately.
    connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        say("error cannot connect to the X server");
        return 1;
    }
    auto roots = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // xcb offers the screens only as a list, so the iterator is stepped to the one the display
    // name selects: ":0.1" takes one step.
    for (int i = 0; i < screenNumber; ++i) xcb_screen_next(&roots);
    screen = roots.data;
    say("ready pid=" + std::to_string(getpid()));

    std::string pending;
    bool running = true;
    while (running) {
        // Waits on commands and X events together, so close requests are answered while no command
        // arrives. The result fields start at zero, so an interrupted poll is not mistaken for
        // input.
        pollfd entries[2] = {{0, POLLIN, 0}, {xcb_get_file_descriptor(connection), POLLIN, 0}};
        if (poll(entries, 2, -1) < 0 && errno != EINTR) break;
        while (auto* event = xcb_poll_for_event(connection)) {
            handleEvent(event);
            std::free(event);
        }
        if (xcb_connection_has_error(connection)) {
            say("disconnected");
            return 1;
        }
        if (entries[0].revents & (POLLIN | POLLHUP)) {
            char buffer[4096];
            const auto got = read(0, buffer, sizeof buffer);
            // End of input means that the controlling test has closed its side or ended; the
            // program then leaves the loop and disconnects normally.
            if (got <= 0) break;
            pending.append(buffer, static_cast<std::size_t>(got));
            std::size_t end;
            // One read can hold several commands or part of one. After "ping\nexi" the ping is
            // handled and "exi" stays in `pending` until the rest of the line arrives.
            while (running && (end = pending.find('\n')) != std::string::npos) {
                const std::string line = pending.substr(0, end);
                pending.erase(0, end + 1);
                const std::string reply = handle(line, running);
                if (!reply.empty()) say(reply);
                // Checked after each command, so that losing the server ends the program at once
                // with status 1 instead of running the remaining lines.
                if (xcb_connection_has_error(connection)) {
                    say("disconnected");
                    return 1;
                }
            }
        }
    }
    // Closing the connection makes the server destroy the windows that are still open.
    xcb_disconnect(connection);
    return 0;
}
