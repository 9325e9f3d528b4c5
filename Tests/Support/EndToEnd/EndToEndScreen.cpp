/*
 * Keeps a growing log of what happens to windows on an X display and answers direct questions
 * about their state and pixels over the same connection. Windows present at the start are selected
 * by the constructor, later ones as create, reparent and client-list events come in. Events enter
 * the log when pump or waitUntil drains the xcb queue through handle, so a caller takes a mark,
 * acts, then searches or waits from that index. Queries are round trips that may queue more
 * events, which is why the waiting loops look at the queue again. Nothing here locks, so one
 * object belongs to one thread at a time.
 */
#include "EndToEnd/EndToEndScreen.hpp"

#include <QtGui/QImage>
#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "X11/X11TestDeadline.hpp"

namespace vindrel::test_support {
namespace {

template <typename Reply>
using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply>
Owned<Reply> own(Reply* reply) {
    // xcb hands out replies allocated with malloc, hence free and not delete. A null reply (a
    // failed request, such as one about a window that is gone) gives an empty pointer, which
    // callers test.
    return Owned<Reply>(reply, &std::free);
}

// Structure events bring a window's own map, unmap and destroy notices, property events its title
// and pid changes, focus events the FocusIn that handle filters. Dropping a bit silences the
// matching case there.
constexpr std::uint32_t watchedEvents =
    XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_FOCUS_CHANGE;

}  // namespace

// The atoms are looked up through connection_, so that member must stay declared before them:
// members are built in declaration order, not in the order of this list.
EndToEndScreen::EndToEndScreen(const std::string& display)
    : connection_(display),
      activeAtom_(connection_.atom("_NET_ACTIVE_WINDOW")),
      clientListAtom_(connection_.atom("_NET_CLIENT_LIST")),
      nameAtom_(connection_.atom("_NET_WM_NAME")),
      pidAtom_(connection_.atom("_NET_WM_PID")) {
    selectExisting();
}

void EndToEndScreen::select(xcb_window_t window, bool discovered) {
    // The insertion comes last in the test, so neither none nor the root gets into the set. A
    // window found a second time, say by its creation and then by the client list, stops here and
    // is not recorded as mapped again.
    if (window == XCB_NONE || window == connection_.root() || !selected_.insert(window).second) return;
    xcb_change_window_attributes(connection_.connection(), window, XCB_CW_EVENT_MASK, &watchedEvents);
    // The server takes one connection's requests in order, so the mask is in force before the
    // state is read: a map made earlier shows up here, a later one comes as an event. The reply
    // also forces the mask change out of the output buffer.
    if (discovered && isViewable(window)) record(EventKind::mapped, window);
}

// Top-level windows and those the window manager put into its frames.
void EndToEndScreen::selectExisting() {
    auto* c = connection_.connection();
    auto tree = own(xcb_query_tree_reply(c, xcb_query_tree(c, connection_.root()), nullptr));
    if (!tree) return;
    const auto* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    // All child queries are sent before the first reply is read, so the second level costs about
    // one round trip instead of one for each child.
    std::vector<xcb_query_tree_cookie_t> cookies;
    for (int i = 0; i < count; ++i) {
        // Passing false keeps windows that were there before the test out of the log as mapped.
        select(children[i], false);
        cookies.push_back(xcb_query_tree(c, children[i]));
    }
    for (auto cookie : cookies) {
        auto inner = own(xcb_query_tree_reply(c, cookie, nullptr));
        // A child may have been destroyed since the first query; its reply is then null and the
        // rest still counts.
        if (!inner) continue;
        const auto* grandchildren = xcb_query_tree_children(inner.get());
        for (int i = 0; i < xcb_query_tree_children_length(inner.get()); ++i) select(grandchildren[i], false);
    }
    // The last mask changes follow the last reply and would otherwise sit in xcb's output buffer,
    // with no events coming for those windows.
    xcb_flush(c);
}

// The time is that of handling, not of the server: events left in the queue until a late pump get
// that late time.
void EndToEndScreen::record(EventKind kind, xcb_window_t window) { events_.push_back(Event{kind, window, Clock::now()}); }

void EndToEndScreen::handle(xcb_generic_event_t* event) {
    const auto root = connection_.root();
    // The top bit marks an event sent by another client; masking it treats such an event like the
    // server's own, so 147 becomes 19, a map notice. Errors of unchecked requests arrive with type
    // 0 and end in the default case.
    switch (event->response_type & 0x7f) {
        case XCB_CREATE_NOTIFY: {
            const auto* created = reinterpret_cast<xcb_create_notify_event_t*>(event);
            if (created->parent == root) {
                select(created->window);
                xcb_flush(connection_.connection());
            }
            break;
        }
        case XCB_REPARENT_NOTIFY:
            select(reinterpret_cast<xcb_reparent_notify_event_t*>(event)->window);
            xcb_flush(connection_.connection());
            break;
        case XCB_MAP_NOTIFY: {
            const auto* mapped = reinterpret_cast<xcb_map_notify_event_t*>(event);
            // A watched window reports its own map; the root's copy is only for windows not watched.
            if (mapped->event == mapped->window || !selected_.count(mapped->window)) record(EventKind::mapped, mapped->window);
            break;
        }
        case XCB_UNMAP_NOTIFY: {
            const auto* unmapped = reinterpret_cast<xcb_unmap_notify_event_t*>(event);
            if (unmapped->event == unmapped->window || !selected_.count(unmapped->window))
                record(EventKind::unmapped, unmapped->window);
            break;
        }
        case XCB_DESTROY_NOTIFY: {
            const auto* destroyed = reinterpret_cast<xcb_destroy_notify_event_t*>(event);
            if (destroyed->event == destroyed->window || !selected_.count(destroyed->window)) {
                record(EventKind::destroyed, destroyed->window);
                // The server may give the id to a new window later. Forgetting it here lets select
                // watch that one afresh, and its pid is read anew.
                selected_.erase(destroyed->window);
                pids_.erase(destroyed->window);
            }
            break;
        }
        case XCB_FOCUS_IN: {
            const auto* focus = reinterpret_cast<xcb_focus_in_event_t*>(event);
            // Only the window the focus really arrives at, and not the return of the focus a grab borrowed.
            const bool arrives = focus->detail == XCB_NOTIFY_DETAIL_ANCESTOR || focus->detail == XCB_NOTIFY_DETAIL_INFERIOR ||
                                 focus->detail == XCB_NOTIFY_DETAIL_NONLINEAR;
            // Virtual details go to windows the focus merely passes through. When it moves from
            // another top-level window to a client inside a frame, the frame gets a nonlinear
            // virtual event and the client a nonlinear one, so the client alone is recorded.
            if (arrives && focus->mode != XCB_NOTIFY_MODE_GRAB && focus->mode != XCB_NOTIFY_MODE_UNGRAB)
                record(EventKind::focusIn, focus->event);
            break;
        }
        case XCB_PROPERTY_NOTIFY: {
            const auto* property = reinterpret_cast<xcb_property_notify_event_t*>(event);
            if (property->window == root && property->atom == activeAtom_) {
                // The property is read now, not as it was when the event was sent: after two quick
                // changes both records may name the later window.
                record(EventKind::activeWindowChanged, activeWindow());
            } else if (property->window == root && property->atom == clientListAtom_) {
                // Catches clients not selected before; one that is viewable already is recorded as
                // mapped by select.
                for (auto client : connection_.clientList()) select(client);
                xcb_flush(connection_.connection());
            } else if (property->atom == nameAtom_) {
                record(EventKind::titleChanged, property->window);
            } else if (property->atom == pidAtom_) {
                pids_.erase(property->window);
            }
            break;
        }
        default:
            break;
    }
}

void EndToEndScreen::pump() {
    auto* c = connection_.connection();
    // Handling an event may make round trips that queue further events: read until none is left.
    while (auto* event = xcb_poll_for_event(c)) {
        handle(event);
        std::free(event);
    }
}

std::size_t EndToEndScreen::mark() {
    // Draining first puts events that have already arrived below the mark, so a later wait does
    // not take them for the effect of the next action.
    pump();
    return events_.size();
}

std::optional<EndToEndScreen::Event> EndToEndScreen::findEvent(std::size_t from, EventKind kind, xcb_window_t window) const {
    for (std::size_t index = from; index < events_.size(); ++index) {
        const auto& event = events_[index];
        if (event.kind == kind && (window == XCB_NONE || event.window == window)) return event;
    }
    return std::nullopt;
}

std::optional<EndToEndScreen::Event> EndToEndScreen::waitForEvent(std::size_t from, EventKind kind, xcb_window_t window,
                                                                  double seconds) {
    std::optional<Event> found;
    // Each check searches from the mark again, so an event logged before the call is found at
    // once. On a timeout the last search has left `found` empty.
    waitUntil([&] { return (found = findEvent(from, kind, window)).has_value(); }, seconds);
    return found;
}

bool EndToEndScreen::waitUntil(const std::function<bool()>& condition, double seconds) {
    const Deadline deadline(seconds);
    auto* c = connection_.connection();
    for (;;) {
        pump();
        if (condition()) return true;
        // The condition's own round trips may have queued events; look again before waiting.
        if (auto* event = xcb_poll_for_event(c)) {
            handle(event);
            std::free(event);
            continue;
        }
        // Checked after the condition, so even a wait of zero seconds tests it once. A broken
        // connection brings no more events, so the wait ends early.
        if (deadline.expired() || xcb_connection_has_error(c)) return false;
        // poll sees the socket but not events xcb moved to its own queue while reading a reply.
        // That queue must be found empty before sleeping here, or the wait could sleep on an event
        // it already has.
        pollfd entry{xcb_get_file_descriptor(c), POLLIN, 0};
        poll(&entry, 1, deadline.remainingMilliseconds());
    }
}

void EndToEndScreen::watch(xcb_window_t window) {
    select(window);
    xcb_flush(connection_.connection());
}

xcb_window_t EndToEndScreen::inputFocus() {
    auto* c = connection_.connection();
    auto reply = own(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    return reply ? reply->focus : XCB_NONE;
}

xcb_window_t EndToEndScreen::activeWindow() {
    const auto values = connection_.values(connection_.root(), "_NET_ACTIVE_WINDOW");
    return values.empty() ? XCB_NONE : values.front();
}

int EndToEndScreen::currentDesktop() {
    const auto values = connection_.values(connection_.root(), "_NET_CURRENT_DESKTOP");
    return values.empty() ? -1 : static_cast<int>(values.front());
}

bool EndToEndScreen::showDesktop(int index, double seconds) {
    connection_.sendRootMessage(connection_.root(), "_NET_CURRENT_DESKTOP",
                                {static_cast<std::uint32_t>(index), XCB_CURRENT_TIME});
    return waitUntil([&] { return currentDesktop() == index; }, seconds);
}

// Sends the request without waiting for the result; a caller that needs the window active has to
// wait for it. A desktop of -1 means all desktops, so no switch is made.
void EndToEndScreen::requestActivation(xcb_window_t window) {
    // The window manager activates on the current desktop only: show the window's desktop first.
    if (const auto desktop = desktopOf(window); desktop && *desktop >= 0 && *desktop != currentDesktop()) showDesktop(*desktop);
    // A pager's request (source 2): the window manager does not second-guess it.
    connection_.sendRootMessage(window, activeAtom_, {2, XCB_CURRENT_TIME});
}

std::optional<int> EndToEndScreen::desktopOf(xcb_window_t window) {
    const auto values = connection_.values(window, "_NET_WM_DESKTOP");
    if (values.empty()) return std::nullopt;
    // The value 0xFFFFFFFF, which stands for all desktops, becomes -1 here; requestActivation
    // relies on that.
    return static_cast<int>(values.front());
}

bool EndToEndScreen::isViewable(xcb_window_t window) {
    auto* c = connection_.connection();
    auto reply = own(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

bool EndToEndScreen::exists(xcb_window_t window) {
    auto* c = connection_.connection();
    return own(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr)) != nullptr;
}

std::optional<EndToEndScreen::Frame> EndToEndScreen::frameOf(xcb_window_t window) {
    auto* c = connection_.connection();
    auto geometry = own(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
    if (!geometry) return std::nullopt;
    // A window's own geometry is relative to its parent, which may be a frame. Translating its
    // origin gives root coordinates: a borderless client at 4,30 in a borderless frame at 100,200
    // yields 104,230.
    auto placed = own(xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, connection_.root(), 0, 0), nullptr));
    if (!placed) return std::nullopt;
    return Frame{placed->dst_x, placed->dst_y, geometry->width, geometry->height};
}

xcb_window_t EndToEndScreen::parentOf(xcb_window_t window) {
    auto* c = connection_.connection();
    auto tree = own(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
    return tree ? tree->parent : XCB_NONE;
}

bool EndToEndScreen::isIconic(xcb_window_t window) {
    const auto state = connection_.values(window, "WM_STATE");
    // The first value of WM_STATE is the state, and 3 is iconic. A window without the property
    // counts as not iconic.
    return !state.empty() && state.front() == 3;
}

std::string EndToEndScreen::title(xcb_window_t window) {
    if (auto text = connection_.text(window, "_NET_WM_NAME")) return *text;
    return connection_.text(window, "WM_NAME").value_or("");
}

std::vector<xcb_window_t> EndToEndScreen::windowsOf(pid_t pid) {
    pump();
    // Read once a window, with or without a pid (a later change of the property drops the entry), and the
    // windows not read yet all in one go, so a loop over them costs one round trip.
    auto* c = connection_.connection();
    std::vector<std::pair<xcb_window_t, xcb_get_property_cookie_t>> unread;
    for (auto window : selected_)
        if (!pids_.count(window))
            unread.emplace_back(window, xcb_get_property(c, 0, window, pidAtom_, XCB_ATOM_CARDINAL, 0, 1));
    for (const auto& [window, cookie] : unread) {
        auto reply = own(xcb_get_property_reply(c, cookie, nullptr));
        std::optional<pid_t> owner;
        // Accepts exactly one 32-bit value. A missing property, a wrong type or a vanished window
        // leaves the owner empty, and that is cached too, so the window is not asked again until a
        // pid change or its destruction drops the entry.
        if (reply && reply->format == 32 && xcb_get_property_value_length(reply.get()) == 4)
            owner = static_cast<pid_t>(*static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get())));
        pids_.emplace(window, owner);
    }
    std::vector<xcb_window_t> result;
    // Each selected window has an entry by now, and an empty one never equals a pid. The set is
    // ordered, so results come by ascending window id, and windowOf returns the lowest match.
    for (auto window : selected_)
        if (pids_[window] == pid) result.push_back(window);
    return result;
}

std::optional<xcb_window_t> EndToEndScreen::windowOf(pid_t pid, const std::function<bool(const std::string&)>& wanted) {
    for (auto window : windowsOf(pid))
        if (wanted(title(window))) return window;
    return std::nullopt;
}

std::optional<EndToEndScreen::Image> EndToEndScreen::capture(xcb_window_t window, std::optional<std::uint16_t> rows) {
    auto* c = connection_.connection();
    auto geometry = own(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
    // Depth 32 is a window with an alpha channel (a translucent panel); both come as 32 bits a pixel.
    if (!geometry || (geometry->depth != 24 && geometry->depth != 32) || geometry->width == 0 || geometry->height == 0)
        return std::nullopt;
    // The server refuses an image request reaching beyond the window, so 40 rows asked of a window
    // 30 high become 30.
    const std::uint16_t height = rows ? std::min(*rows, geometry->height) : geometry->height;
    auto image = own(xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, geometry->width, height, ~0u), nullptr));
    // The server also refuses when the window is not viewable or lies partly off the screen;
    // waitForPixels simply tries again.
    if (!image) return std::nullopt;
    Image result;
    result.width = geometry->width;
    result.height = height;
    const auto count = static_cast<std::size_t>(result.width) * static_cast<std::size_t>(result.height);
    // Anything but 32 bits a pixel is not read.
    if (static_cast<std::size_t>(xcb_get_image_data_length(image.get())) != count * 4) return std::nullopt;
    result.pixels.resize(count);
    std::memcpy(result.pixels.data(), xcb_get_image_data(image.get()), count * 4);
    // The top byte holds alpha or padding. Clearing it makes equal colours compare equal:
    // 0xFF336699 becomes 0x00336699.
    for (auto& pixel : result.pixels) pixel &= 0xFFFFFFu;
    return result;
}

std::optional<EndToEndScreen::Image> EndToEndScreen::waitForPixels(xcb_window_t window,
                                                                   const std::function<bool(const Image&)>& wanted,
                                                                   double seconds, std::optional<std::uint16_t> rows) {
    const Deadline deadline(seconds);
    for (;;) {
        pump();
        auto image = capture(window, rows);
        if (image && wanted(*image)) return image;
        if (deadline.expired()) return std::nullopt;
        // Pixels change without an event to wait on: look again a millisecond later.
        pollfd entry{xcb_get_file_descriptor(connection_.connection()), POLLIN, 0};
        // Sleeps one millisecond at most, less when an X event arrives or the deadline is nearer.
        poll(&entry, 1, std::min(1, deadline.remainingMilliseconds()));
    }
}

std::optional<EndToEndScreen::Image> EndToEndScreen::waitForSteadyPixels(xcb_window_t window, double steady, double seconds) {
    std::optional<Image> last;
    std::optional<Deadline> unchanged;
    return waitForPixels(window, [&](const Image& now) {
        // Any difference restarts the steady period. With steady at 0.2 and the last change seen
        // at 0.15 seconds, the first capture after 0.35 that still matches is returned. `seconds`
        // must therefore leave room for `steady` after the last change. Sizes are compared too,
        // since 2 by 3 and 3 by 2 pixels can hold the same values.
        if (!last || last->width != now.width || last->height != now.height || last->pixels != now.pixels) {
            last = now;
            unchanged.emplace(steady);
            return false;
        }
        return unchanged->expired();
    }, seconds);
}

bool EndToEndScreen::isPainted(const Image& image) {
    // An empty image gives false without touching front(), as the predicate then never runs.
    return std::any_of(image.pixels.begin(), image.pixels.end(), [&](auto pixel) { return pixel != image.pixels.front(); });
}

bool EndToEndScreen::savePng(const Image& image, const std::filesystem::path& path) {
    if (image.pixels.empty()) return false;
    std::error_code error;
    // A failure to make the folder is not reported here; the save below then fails and returns
    // false.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), error);
    // Opaque, as QImage's 32-bit RGB format expects.
    std::vector<std::uint32_t> opaque(image.pixels);
    for (auto& pixel : opaque) pixel |= 0xFF000000u;
    // QImage uses this buffer without copying it, so `opaque` has to outlive `picture`. Rows are
    // packed, four bytes a pixel with no padding.
    const QImage picture(reinterpret_cast<const uchar*>(opaque.data()), image.width, image.height, image.width * 4,
                         QImage::Format_RGB32);
    return picture.save(QString::fromStdString(path.string()), "PNG");
}

bool EndToEndScreen::saveScreenshot(const std::filesystem::path& path) {
    const auto image = captureScreen();
    return image && savePng(*image, path);
}

}  // namespace vindrel::test_support
