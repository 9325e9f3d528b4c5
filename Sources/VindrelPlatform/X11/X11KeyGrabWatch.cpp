#include "VindrelPlatform/X11/X11KeyGrabWatch.hpp"

#include <xcb/record.h>
#include <xcb/res.h>
#include <xcb/xcb.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <thread>

#include "VindrelPlatform/X11/X11InputSupport.hpp"

namespace vindrel::x11 {
namespace {

constexpr std::uint8_t ungrabKeyRequest = 34;
// The categories of the recorded data: a client's request, a client gone, the end of the recording.
constexpr std::uint8_t fromClient = 1;
constexpr std::uint8_t clientDied = 3;
constexpr std::uint8_t startOfData = 4;
constexpr std::uint8_t endOfData = 5;

bool hasRecord(xcb_connection_t* connection) {
    const auto* extension = xcb_get_extension_data(connection, &xcb_record_id);
    if (!extension || !extension->present) return false;
    auto version = reply(xcb_record_query_version_reply(connection, xcb_record_query_version(connection, 1, 13), nullptr));
    return static_cast<bool>(version);
}

// Whether the client of that resource base runs in this process (XRes names the process of a live client).
bool isOwnClient(xcb_connection_t* connection, std::uint32_t base) {
    const xcb_res_client_id_spec_t wanted{base, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    auto answer = reply(xcb_res_query_client_ids_reply(connection, xcb_res_query_client_ids(connection, 1, &wanted), nullptr));
    if (!answer) return false;
    for (auto id = xcb_res_query_client_ids_ids_iterator(answer.get()); id.rem > 0; xcb_res_client_id_value_next(&id)) {
        // The value names which client and which kind of id it holds, then its length.
        const auto& [which, length] = *id.data;
        (void)length;
        if (!(which.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) || xcb_res_client_id_value_value_length(id.data) < 1)
            continue;
        return static_cast<pid_t>(*xcb_res_client_id_value_value(id.data)) == getpid();
    }
    return false;
}

}  // namespace

struct X11KeyGrabWatch::State {
    // The context is made and ended on `control`; its data comes to `data`, which only the thread reads.
    xcb_connection_t* control = nullptr;
    xcb_connection_t* data = nullptr;
    xcb_record_context_t context = 0;
    std::function<void()> changed;
    std::thread thread;

    ~State() {
        if (data) xcb_disconnect(data);
        if (control) xcb_disconnect(control);
    }
};

std::unique_ptr<X11KeyGrabWatch> X11KeyGrabWatch::start(const std::string& display, std::function<void()> changed) {
    auto state = std::make_unique<State>();
    state->changed = std::move(changed);
    state->control = connectToDisplay(display);
    if (!state->control || !hasRecord(state->control)) return nullptr;
    state->data = connectToDisplay(display);
    if (!state->data || !hasRecord(state->data)) return nullptr;

    state->context = xcb_generate_id(state->control);
    xcb_record_range_t range{};
    range.core_requests = {ungrabKeyRequest, ungrabKeyRequest};
    range.client_died = 1;
    const xcb_record_client_spec_t clients = XCB_RECORD_CS_ALL_CLIENTS;
    if (reply(xcb_request_check(state->control, xcb_record_create_context_checked(state->control, state->context, 0, 1, 1,
                                                                                  &clients, &range))))
        return nullptr;
    xcb_flush(state->control);

    State* watched = state.get();
    state->thread = std::thread([watched] {
        const auto cookie = xcb_record_enable_context(watched->data, watched->context);
        xcb_flush(watched->data);
        // This program's own clients come and go and drop grabs (a hold's keys, a probe of the Super key): they
        // let go of nothing another program held, and are told apart by their process while they live.
        std::set<std::uint32_t> own;
        // One reply per burst of recorded data, until the context is disabled (end of data) or the display goes.
        while (auto answer = reply(xcb_record_enable_context_reply(watched->data, cookie, nullptr))) {
            if (answer->category == endOfData) break;
            bool ours = false;
            if (answer->category == fromClient) {
                ours = own.count(answer->xid_base) > 0 || isOwnClient(watched->control, answer->xid_base);
                if (ours) own.insert(answer->xid_base);
            } else if (answer->category == clientDied) {
                ours = own.erase(answer->xid_base) > 0;
            } else if (answer->category != startOfData) {
                // The start of the recording is told too: a grab let go while it was being set up is not missed.
                continue;
            }
            if (!ours && watched->changed) watched->changed();
        }
    });
    return std::unique_ptr<X11KeyGrabWatch>(new X11KeyGrabWatch(std::move(state)));
}

X11KeyGrabWatch::X11KeyGrabWatch(std::unique_ptr<State> state) : state_(std::move(state)) {}

X11KeyGrabWatch::~X11KeyGrabWatch() {
    // The thread waits on the data connection's socket: shut, the wait ends with an error at once. The context goes
    // with the control connection.
    shutdown(xcb_get_file_descriptor(state_->data), SHUT_RDWR);
    if (state_->thread.joinable()) state_->thread.join();
}

}  // namespace vindrel::x11
