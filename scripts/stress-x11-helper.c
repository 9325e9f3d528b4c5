// The X clients of scripts/stress-x11.sh that the test client cannot play: window churn in short-lived processes,
// desktop-switch storms, a window retitling as fast as it can, windows whose properties no toolkit would write, and
// Super+Tab holds typed through XTest. Built by the script with cc; one subcommand a run, on $DISPLAY:
//   wait-wm <seconds>                        until an EWMH manager manages windows (a probe shows in its list)
//   wait-clients <at-least> <quiet-ms> <seconds>
//                                            until the manager lists that many windows and the list is still that long
//   churn <windows> <batch> <linger-ms> <desktop>
//                                            each batch opened by a process of its own, kept a moment, then destroyed
//                                            (odd batches) or left to the server to destroy when the process exits
//   churn-server <batch> <linger-ms> <desktop>
//                                            the same by this one long-lived process, that many windows for each
//                                            count read from standard input, answered by "churned <n> ..."
//   storm <switches>                         _NET_CURRENT_DESKTOP requests over four desktops, ending on the first
//   retitle <seconds>                        one window renamed as fast as the server takes it
//   hostile <mib>                            windows with malformed, cyclic and huge properties (up to <mib> MiB
//                                            each, or the largest the server accepts); kept until standard input closes
//   wm-crash                                 icons whose stated size wraps in 32 bits, which crash openbox; taken away
//                                            once the manager is gone (or after 15 s)
//   activate <window>                        asks the manager to activate it (as a pager does) and waits for it
//   hold <window> <window> <hold-ms>         Super held, Tab tapped, Super let go after <hold-ms>; expects the other
//                                            window of the pair to become active
// Reports one line each on standard output; exits 1 when what it waited for did not come.
#define _GNU_SOURCE
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static xcb_connection_t* connection;
static xcb_screen_t* screen;

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static void pause_ms(int milliseconds) {
    struct timespec t = {milliseconds / 1000, (long)(milliseconds % 1000) * 1000000L};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {}
}

static void connect_display(void) {
    connection = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(connection)) {
        fprintf(stderr, "stress-x11-helper: cannot connect to %s\n", getenv("DISPLAY") ? getenv("DISPLAY") : "(no DISPLAY)");
        exit(2);
    }
    screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
}

static xcb_atom_t atom(const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, (uint16_t)strlen(name), name), NULL);
    xcb_atom_t value = reply ? reply->atom : XCB_NONE;
    free(reply);
    return value;
}

// A reply proves that the server has handled everything sent before it.
static void sync_server(void) { free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), NULL)); }

static void set_property(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, uint8_t format, uint32_t count, const void* data) {
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, property, type, format, count, data);
}

static void set_text(xcb_window_t window, const char* name, const char* type, const char* text) {
    set_property(window, atom(name), atom(type), 8, (uint32_t)strlen(text), text);
}

static void set_cardinal(xcb_window_t window, const char* name, uint32_t value) {
    set_property(window, atom(name), XCB_ATOM_CARDINAL, 32, 1, &value);
}

static xcb_window_t create_window(int x, int y, int width, int height) {
    xcb_window_t window = xcb_generate_id(connection);
    uint32_t values[] = {screen->white_pixel, XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE};
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, (int16_t)x, (int16_t)y, (uint16_t)width, (uint16_t)height, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    return window;
}

// An ordinary application window: title, class, our pid, this host, and mapped.
static xcb_window_t open_window(const char* title, const char* instance_and_class, size_t class_length) {
    xcb_window_t window = create_window(40, 40, 320, 200);
    set_text(window, "_NET_WM_NAME", "UTF8_STRING", title);
    set_property(window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, (uint32_t)strlen(title), title);
    set_property(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, (uint32_t)class_length, instance_and_class);
    set_cardinal(window, "_NET_WM_PID", (uint32_t)getpid());
    char host[256] = {0};
    gethostname(host, sizeof host - 1);
    set_property(window, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING, 8, (uint32_t)strlen(host), host);
    return window;
}

// Mapped minimised: the manager keeps the window but draws no frame for it.
static void set_iconic(xcb_window_t window) {
    const uint32_t hints[9] = {3, 1, 3, 0, 0, 0, 0, 0, 0};  // input and state given; the state is IconicState
    set_property(window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, hints);
}

static uint32_t cardinal_of(xcb_window_t window, const char* name, uint32_t fallback) {
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, atom(name), XCB_ATOM_ANY, 0, 1), NULL);
    uint32_t value = fallback;
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4) memcpy(&value, xcb_get_property_value(reply), 4);
    free(reply);
    return value;
}

static int client_count(void) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, screen->root, atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 0, 1u << 20), NULL);
    int count = reply && reply->format == 32 ? xcb_get_property_value_length(reply) / 4 : -1;
    free(reply);
    return count;
}

static int lists_client(xcb_window_t window) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, screen->root, atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 0, 1u << 20), NULL);
    int found = 0;
    if (reply && reply->format == 32) {
        const xcb_window_t* windows = xcb_get_property_value(reply);
        for (int i = 0; i < xcb_get_property_value_length(reply) / 4 && !found; ++i) found = windows[i] == window;
    }
    free(reply);
    return found;
}

static int wait_wm(double seconds) {
    const double end = now() + seconds;
    while (now() < end) {
        xcb_window_t check = cardinal_of(screen->root, "_NET_SUPPORTING_WM_CHECK", XCB_NONE);
        if (check != XCB_NONE && cardinal_of(check, "_NET_SUPPORTING_WM_CHECK", XCB_NONE) == check) {
            // A manager announces itself before its event loop runs: a window it manages proves it is ready.
            xcb_window_t probe = create_window(0, 0, 1, 1);
            xcb_map_window(connection, probe);
            sync_server();
            int managed = 0;
            for (int i = 0; i < 50 && !managed; ++i, pause_ms(10)) managed = lists_client(probe);
            xcb_destroy_window(connection, probe);
            sync_server();
            if (managed) {
                printf("wm ready\n");
                return 0;
            }
        }
        pause_ms(50);
    }
    printf("wm missing after %.0f s\n", seconds);
    return 1;
}

static int wait_clients(int at_least, int quiet_ms, double seconds) {
    const double end = now() + seconds;
    int last = -1;
    double since = now();
    while (now() < end) {
        int count = client_count();
        if (count != last) {
            last = count;
            since = now();
        } else if (count >= at_least && (now() - since) * 1000 >= quiet_ms) {
            printf("clients %d\n", count);
            return 0;
        }
        pause_ms(50);
    }
    printf("clients %d (wanted %d, still changing or short after %.0f s)\n", last, at_least, seconds);
    return 1;
}

// One batch of windows opened, kept a moment and destroyed (or left to the server when the process exits).
static void open_batch(int first, int count, int linger_ms, uint32_t desktop, int destroy) {
    xcb_window_t* windows = calloc((size_t)count, sizeof *windows);
    const uint32_t no_focus = 0;
    for (int i = 0; i < count; ++i) {
        char title[64];
        snprintf(title, sizeof title, "churn %d", first + i);
        windows[i] = open_window(title, "churn\0Churn", 12);
        set_cardinal(windows[i], "_NET_WM_DESKTOP", desktop);
        // Mapped without taking the focus, so that the holds' windows keep it.
        set_property(windows[i], atom("_NET_WM_USER_TIME"), XCB_ATOM_CARDINAL, 32, 1, &no_focus);
        xcb_map_window(connection, windows[i]);
    }
    sync_server();
    pause_ms(linger_ms);
    if (destroy) {
        for (int i = 0; i < count; ++i) xcb_destroy_window(connection, windows[i]);
        sync_server();
    }
    free(windows);
}

// In a process of its own, so that every batch is a new windowed process that exits.
static void churn_batch(int first, int count, int linger_ms, uint32_t desktop, int destroy) {
    connect_display();
    open_batch(first, count, linger_ms, desktop, destroy);
    xcb_disconnect(connection);
    _exit(0);
}

// Every batch by this one process, which lives on between requests, as an application that opens and closes
// windows all day: each line on standard input asks for that many windows; "churned <n>" answers it.
static int churn_server(int batch, int linger_ms, uint32_t desktop) {
    char line[64];
    int made = 0;
    while (fgets(line, sizeof line, stdin)) {
        const double start = now();
        const int total = atoi(line);
        for (int done = 0; done < total;) {
            const int count = total - done < batch ? total - done : batch;
            open_batch(made, count, linger_ms, desktop, 1);
            done += count;
            made += count;
        }
        printf("churned %d windows in %.1f s\n", total, now() - start);
    }
    return 0;
}

static int churn(int total, int batch, int linger_ms, uint32_t desktop) {
    const double start = now();
    int made = 0, processes = 0, failed = 0;
    while (made < total) {
        const int count = total - made < batch ? total - made : batch;
        fflush(stdout);
        pid_t child = fork();
        if (child < 0) {
            perror("fork");
            return 1;
        }
        if (child == 0) churn_batch(made, count, linger_ms, desktop, processes % 2);
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
        made += count;
        ++processes;
        if (processes % 200 == 0) printf("churn progress %d windows %.1f s\n", made, now() - start);
    }
    printf("churn %d windows in %d processes (%d failed) in %.1f s\n", made, processes, failed, now() - start);
    return failed ? 1 : 0;
}

static void request_desktop(uint32_t desktop) {
    xcb_client_message_event_t message = {0};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = screen->root;
    message.type = atom("_NET_CURRENT_DESKTOP");
    message.data.data32[0] = desktop;
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection, 0, screen->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   (const char*)&message);
}

// Waits until the manager reports the desktop, as it does once it has handled every request before the one for it.
static int wait_desktop(uint32_t desktop, double seconds) {
    const double end = now() + seconds;
    while (now() < end) {
        if (cardinal_of(screen->root, "_NET_CURRENT_DESKTOP", 99) == desktop) return 1;
        pause_ms(1);
    }
    return 0;
}

// Bursts of three switches, each burst ending on a desktop other than the one before it, as fast as the manager
// follows; then back to the first desktop.
static int storm(int switches) {
    const double start = now();
    uint32_t current = cardinal_of(screen->root, "_NET_CURRENT_DESKTOP", 0);
    int sent = 0;
    while (sent < switches) {
        for (int i = 0; i < 3; ++i, ++sent) request_desktop(current = (current + 1) % 4);
        if (!wait_desktop(current, 10)) {
            printf("storm: desktop %u not reached after %d switches\n", current, sent);
            return 1;
        }
    }
    if (current != 0) {
        request_desktop(0);
        if (!wait_desktop(0, 10)) {
            printf("storm %d switches: the first desktop did not come back\n", sent);
            return 1;
        }
    }
    printf("storm %d switches in %.2f s\n", sent, now() - start);
    return 0;
}

static int retitle(double seconds) {
    xcb_window_t window = open_window("retitle 0", "retitler\0Retitler", 18);
    xcb_map_window(connection, window);
    sync_server();
    const double start = now();
    long count = 0;
    while (now() - start < seconds) {
        char title[64];
        snprintf(title, sizeof title, "retitle %ld", ++count);
        set_text(window, "_NET_WM_NAME", "UTF8_STRING", title);
        set_property(window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, (uint32_t)strlen(title), title);
        // Bounded only by the server: a round trip now and then keeps our queue from growing without end.
        if (count % 64 == 0) sync_server();
    }
    sync_server();
    const double spent = now() - start;
    printf("retitle %ld titles in %.1f s (%.0f/s)\n", count, spent, (double)count / spent);
    xcb_destroy_window(connection, window);
    sync_server();
    return 0;
}

// Writes `bytes` bytes of `fill` to the property in pieces the server takes; returns the bytes it accepted.
static size_t huge_property(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, uint8_t format, size_t bytes,
                            const void* head, size_t head_bytes, uint32_t fill) {
    const size_t limit = (size_t)xcb_get_maximum_request_length(connection) * 4;
    size_t piece = limit > (1u << 22) + 1024 ? (1u << 22) : (limit - 1024) & ~(size_t)3;
    uint32_t* buffer = malloc(piece);
    for (size_t i = 0; i < piece / 4; ++i) buffer[i] = fill;
    const size_t unit = format / 8;
    xcb_void_cookie_t first = xcb_change_property_checked(connection, XCB_PROP_MODE_REPLACE, window, property, type, format,
                                                          (uint32_t)(head_bytes / unit), head);
    xcb_generic_error_t* error = xcb_request_check(connection, first);
    size_t written = error ? 0 : head_bytes;
    free(error);
    while (!error && written < bytes) {
        const size_t size = bytes - written < piece ? bytes - written : piece;
        xcb_void_cookie_t cookie =
            xcb_change_property_checked(connection, XCB_PROP_MODE_APPEND, window, property, type, format, (uint32_t)(size / unit), buffer);
        if ((error = xcb_request_check(connection, cookie)) == NULL) written += size;
        free(error);
    }
    free(buffer);
    return written;
}

static xcb_window_t hostile_window(const char* title) {
    xcb_window_t window = open_window(title, "hostile\0Hostile", 16);
    return window;
}

static int hostile(int mib) {
    const size_t huge = (size_t)mib << 20;
    xcb_window_t windows[64];
    int count = 0;
    char host[256] = {0};
    gethostname(host, sizeof host - 1);

    // Transient cycles: itself, two, three.
    xcb_window_t self = windows[count++] = hostile_window("transient self");
    set_property(self, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1, &self);
    xcb_window_t a = windows[count++] = hostile_window("transient A");
    xcb_window_t b = windows[count++] = hostile_window("transient B");
    set_property(a, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1, &b);
    set_property(b, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1, &a);
    xcb_window_t ring[3];
    for (int i = 0; i < 3; ++i) {
        char title[32];
        snprintf(title, sizeof title, "transient ring %d", i);
        ring[i] = windows[count++] = hostile_window(title);
    }
    for (int i = 0; i < 3; ++i) set_property(ring[i], XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1, &ring[(i + 1) % 3]);
    xcb_window_t to_root = windows[count++] = hostile_window("transient for the root");
    set_property(to_root, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1, &screen->root);
    const xcb_window_t nowhere = 0x1fffffff;
    xcb_window_t to_nowhere = windows[count++] = hostile_window("transient for no window");
    set_property(to_nowhere, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1, &nowhere);

    // Icons whose stated sizes overflow, run past the data or come in the wrong shape.
    struct {
        const char* title;
        uint32_t words[8];
        int length;
    } icons[] = {
        {"icon 4294967295x4294967295", {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFF00FF00u}, 3},
        {"icon 2147483648x2", {0x80000000u, 2, 0xFF00FF00u}, 3},
        {"icon 0x0", {0, 0}, 2},
        {"icon 1x4294967295", {1, 0xFFFFFFFFu, 0xFF00FF00u}, 3},
        {"icon width only", {16}, 1},
        {"icon 1x1 then 4294967295x1", {1, 1, 0xFF00FF00u, 0xFFFFFFFFu, 1, 0xFF00FF00u}, 6},
    };
    for (size_t i = 0; i < sizeof icons / sizeof icons[0]; ++i) {
        xcb_window_t window = windows[count++] = hostile_window(icons[i].title);
        set_property(window, atom("_NET_WM_ICON"), XCB_ATOM_CARDINAL, 32, (uint32_t)icons[i].length, icons[i].words);
    }
    xcb_window_t icon8 = windows[count++] = hostile_window("icon of 8-bit format");
    set_property(icon8, atom("_NET_WM_ICON"), XCB_ATOM_CARDINAL, 8, 7, "\x10\0\0\0\x10\0\0");
    xcb_window_t icon16 = windows[count++] = hostile_window("icon of 16-bit format");
    const uint16_t halves[] = {16, 0, 16, 0, 0xFFFF};
    set_property(icon16, atom("_NET_WM_ICON"), XCB_ATOM_CARDINAL, 16, 5, halves);
    xcb_window_t icon_string = windows[count++] = hostile_window("icon typed STRING");
    const uint32_t small_icon[] = {1, 1, 0xFFFF0000u};
    set_property(icon_string, atom("_NET_WM_ICON"), XCB_ATOM_STRING, 32, 3, small_icon);
    // Ten thousand 1x1 icons in one list.
    xcb_window_t icon_many = windows[count++] = hostile_window("icon list of 10000");
    uint32_t* many = malloc(30000 * sizeof *many);
    for (int i = 0; i < 10000; ++i) many[3 * i] = 1, many[3 * i + 1] = 1, many[3 * i + 2] = 0xFF0000FFu;
    set_property(icon_many, atom("_NET_WM_ICON"), XCB_ATOM_CARDINAL, 32, 30000, many);
    free(many);

    // Properties of the wrong format, type or size.
    xcb_window_t pid8 = windows[count++] = hostile_window("pid of 8-bit format");
    set_property(pid8, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 8, 3, "\1\2\3");
    xcb_window_t pid_max = windows[count++] = hostile_window("pid 4294967295");
    set_cardinal(pid_max, "_NET_WM_PID", 0xFFFFFFFFu);
    xcb_window_t desktop_far = windows[count++] = hostile_window("desktop 2147483647");
    set_cardinal(desktop_far, "_NET_WM_DESKTOP", 0x7FFFFFFFu);
    xcb_window_t desktop16 = windows[count++] = hostile_window("desktop of 16-bit format");
    const uint16_t one = 1;
    set_property(desktop16, atom("_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, 16, 1, &one);
    // Atoms that do not exist (ids far past any interned atom), a hundred thousand of them.
    uint32_t* bogus = malloc(100000 * sizeof *bogus);
    for (uint32_t i = 0; i < 100000; ++i) bogus[i] = 0x3F000000u + i;
    xcb_window_t types = windows[count++] = hostile_window("100000 window types that do not exist");
    set_property(types, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 100000, bogus);
    xcb_window_t states = windows[count++] = hostile_window("100000 states that do not exist");
    set_property(states, atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 100000, bogus);
    free(bogus);
    xcb_window_t class_plain = windows[count++] = hostile_window("class without terminators");
    set_property(class_plain, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, 5, "plain");
    xcb_window_t class_empty = windows[count++] = hostile_window("class of terminators only");
    set_property(class_empty, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, 3, "\0\0\0");
    xcb_window_t compound = windows[count++] = hostile_window("");
    xcb_delete_property(connection, compound, atom("_NET_WM_NAME"));
    set_property(compound, XCB_ATOM_WM_NAME, atom("COMPOUND_TEXT"), 8, 9, "\x1b%G\xff\x1b$(\x80\x1b");
    xcb_window_t latin_as_utf8 = windows[count++] = hostile_window("");
    set_property(latin_as_utf8, atom("_NET_WM_NAME"), XCB_ATOM_STRING, 8, 7, "caf\xe9 \xff!");
    xcb_window_t title32 = windows[count++] = hostile_window("");
    const uint32_t wide[] = {0x41, 0x42, 0x1F600};
    set_property(title32, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 32, 3, wide);
    // The extremes of a window's size and place.
    xcb_window_t tiny = windows[count++] = create_window(-30000, -30000, 1, 1);
    set_text(tiny, "_NET_WM_NAME", "UTF8_STRING", "1x1 far off-screen");
    xcb_window_t vast = windows[count++] = create_window(0, 0, 32767, 32767);
    set_text(vast, "_NET_WM_NAME", "UTF8_STRING", "32767x32767");

    // Huge properties, each on its own window, written in pieces; the server may refuse before the end.
    struct {
        const char* title;
        const char* property;
        const char* type;
        uint8_t format;
        uint32_t fill;
    } bigs[] = {
        {"huge title", "_NET_WM_NAME", "UTF8_STRING", 8, 0x78787878u},
        {"huge legacy title", "WM_NAME", "STRING", 8, 0x79797979u},
        {"huge class", "WM_CLASS", "STRING", 8, 0x7A7A7A7Au},
        {"huge icon", "_NET_WM_ICON", "CARDINAL", 32, 0xFF336699u},
        {"huge host name", "WM_CLIENT_MACHINE", "STRING", 8, 0x68686868u},
    };
    for (size_t i = 0; i < sizeof bigs / sizeof bigs[0]; ++i) {
        xcb_window_t window = windows[count++] = hostile_window(bigs[i].title);
        // openbox lays out a title in full each time it draws the frame (a desktop switch takes seconds with one
        // of a few MiB): minimised, the window is still listed and read, and the manager draws nothing of it.
        set_iconic(window);
        uint32_t head[2] = {0x78787878u, 0x78787878u};
        size_t head_bytes = 8;
        if (bigs[i].format == 32) {
            // A square icon as large as the property: its stated size matches the pixels that follow.
            uint32_t side = 1;
            while ((size_t)(side + 1) * (side + 1) * 4 + 8 <= huge) ++side;
            head[0] = head[1] = side;
            const size_t written = huge_property(window, atom(bigs[i].property), atom(bigs[i].type), 32, (size_t)side * side * 4 + 8, head,
                                                 head_bytes, bigs[i].fill);
            printf("hostile %s: %zu bytes (%ux%u)\n", bigs[i].title, written, side, side);
        } else {
            const size_t written = huge_property(window, atom(bigs[i].property), atom(bigs[i].type), 8, huge, head, head_bytes, bigs[i].fill);
            printf("hostile %s: %zu bytes\n", bigs[i].title, written);
        }
    }

    for (int i = 0; i < count; ++i) xcb_map_window(connection, windows[i]);
    sync_server();
    printf("hostile %d windows mapped\n", count);
    fflush(stdout);
    // Kept until the script closes our input.
    char buffer[256];
    while (read(0, buffer, sizeof buffer) > 0) {}
    return 0;
}

// Icons whose stated width times height wraps to a small number in 32 bits. They make openbox 3.6 crash, so they are
// shown apart from the other hostile windows and taken away again once the manager is gone or has outlived them.
static int wm_crash(void) {
    const uint32_t icons[][4] = {{0x10000u, 0x10000u, 0xFF00FF00u, 0xFF00FF00u}, {0x10001u, 0xFFFFu, 0xFF00FF00u, 0}};
    const int lengths[] = {4, 3};
    const xcb_window_t check = cardinal_of(screen->root, "_NET_SUPPORTING_WM_CHECK", XCB_NONE);
    xcb_window_t windows[2];
    for (int i = 0; i < 2; ++i) {
        windows[i] = open_window(i ? "icon 65537x65535" : "icon 65536x65536", "hostile\0Hostile", 16);
        set_property(windows[i], atom("_NET_WM_ICON"), XCB_ATOM_CARDINAL, 32, (uint32_t)lengths[i], icons[i]);
        xcb_map_window(connection, windows[i]);
    }
    sync_server();
    int gone = 0;
    for (int i = 0; i < 750 && !gone; ++i, pause_ms(20)) gone = check == XCB_NONE || cardinal_of(check, "_NET_SUPPORTING_WM_CHECK", XCB_NONE) != check;
    for (int i = 0; i < 2; ++i) xcb_destroy_window(connection, windows[i]);
    sync_server();
    printf("wm-crash: the window manager %s\n", gone ? "went away" : "outlived the icons");
    return 0;
}

static int wait_active(xcb_window_t expected, double seconds, double* took) {
    const double start = now();
    while (now() - start < seconds) {
        if (cardinal_of(screen->root, "_NET_ACTIVE_WINDOW", XCB_NONE) == expected) {
            *took = now() - start;
            return 1;
        }
        pause_ms(10);
    }
    return 0;
}

static int activate(xcb_window_t window) {
    xcb_client_message_event_t message = {0};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atom("_NET_ACTIVE_WINDOW");
    message.data.data32[0] = 2;  // a pager
    xcb_send_event(connection, 0, screen->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   (const char*)&message);
    sync_server();
    double took = 0;
    if (!wait_active(window, 10, &took)) {
        printf("activate 0x%x: not active after 10 s\n", window);
        return 1;
    }
    printf("activate 0x%x in %.0f ms\n", window, took * 1000);
    return 0;
}

static xcb_keycode_t key_code(xcb_keysym_t symbol) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* reply =
        xcb_get_keyboard_mapping_reply(connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, (uint8_t)count), NULL);
    xcb_keycode_t code = 0;
    if (reply) {
        const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(reply);
        for (int i = 0; i < count * reply->keysyms_per_keycode && code == 0; ++i)
            if (symbols[i] == symbol) code = (xcb_keycode_t)(setup->min_keycode + i / reply->keysyms_per_keycode);
    }
    free(reply);
    return code;
}

static void key(uint8_t type, xcb_keycode_t code) {
    xcb_test_fake_input(connection, type, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    sync_server();
}

static int hold(xcb_window_t first, xcb_window_t second, int hold_ms) {
    const xcb_keycode_t super = key_code(0xffeb), tab = key_code(0xff09);
    if (!super || !tab) {
        printf("hold: no key types Super_L or Tab\n");
        return 1;
    }
    const xcb_window_t before = cardinal_of(screen->root, "_NET_ACTIVE_WINDOW", XCB_NONE);
    const xcb_window_t expected = before == first ? second : first;
    key(XCB_KEY_PRESS, super);
    pause_ms(40);
    key(XCB_KEY_PRESS, tab);
    pause_ms(30);
    key(XCB_KEY_RELEASE, tab);
    pause_ms(hold_ms);
    key(XCB_KEY_RELEASE, super);
    double took = 0;
    if (before != first && before != second) {
        printf("hold: 0x%x was active, neither window of the pair\n", before);
        return 1;
    }
    if (!wait_active(expected, 10, &took)) {
        printf("hold: 0x%x -> expected 0x%x, still 0x%x after 10 s\n", before, expected,
               cardinal_of(screen->root, "_NET_ACTIVE_WINDOW", XCB_NONE));
        return 1;
    }
    printf("hold: 0x%x -> 0x%x %.0f ms after Super was let go\n", before, expected, took * 1000);
    return 0;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: stress-x11-helper wait-wm|wait-clients|churn|churn-server|storm|retitle|hostile|wm-crash|activate|hold ...\n");
        return 2;
    }
    const char* command = argv[1];
#define ARG(i) (argc > (i) ? argv[i] : "0")
    signal(SIGPIPE, SIG_IGN);
    setvbuf(stdout, NULL, _IOLBF, 0);
    if (strcmp(command, "churn") == 0)
        return churn(atoi(ARG(2)), atoi(ARG(3)) > 0 ? atoi(ARG(3)) : 25, atoi(ARG(4)), (uint32_t)atoi(ARG(5)));
    connect_display();
    int status = 2;
    if (strcmp(command, "wait-wm") == 0) status = wait_wm(atof(ARG(2)));
    else if (strcmp(command, "wait-clients") == 0) status = wait_clients(atoi(ARG(2)), atoi(ARG(3)), atof(ARG(4)));
    else if (strcmp(command, "churn-server") == 0)
        status = churn_server(atoi(ARG(2)) > 0 ? atoi(ARG(2)) : 25, atoi(ARG(3)), (uint32_t)atoi(ARG(4)));
    else if (strcmp(command, "storm") == 0) status = storm(atoi(ARG(2)));
    else if (strcmp(command, "retitle") == 0) status = retitle(atof(ARG(2)));
    else if (strcmp(command, "hostile") == 0) status = hostile(atoi(ARG(2)));
    else if (strcmp(command, "wm-crash") == 0) status = wm_crash();
    else if (strcmp(command, "activate") == 0) status = activate((xcb_window_t)strtoul(ARG(2), NULL, 0));
    else if (strcmp(command, "hold") == 0)
        status = hold((xcb_window_t)strtoul(ARG(2), NULL, 0), (xcb_window_t)strtoul(ARG(3), NULL, 0), atoi(ARG(4)));
    else fprintf(stderr, "stress-x11-helper: unknown command %s\n", command);
    xcb_disconnect(connection);
    return status;
}
