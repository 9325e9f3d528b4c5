// Measures the switcher as a user meets it, outside the test run: for each window count, a private display (Xvfb
// and openbox), that many test windows over four desktops, and the vindrel program driven through XTest, round
// after round. Reports the median and 90th percentile of each figure in milliseconds, beside the program's own
// performance lines.
//
// With --part sidebar (or all, the default) a tray (trayer) joins the display and the sidebar and start-up are
// measured too: exec to the tray icon embedded and to "Launch ready", the resident memory after 30 s idle with
// the icon strip shown, the edge reveal to mapped and to full width, and the sidebar's refresh durations.
//
// With --peers the window manager's own switcher is measured after Vindrel, on the same display and the same
// windows, with Vindrel stopped: openbox's Alt-Tab (its configuration here binds Alt-Tab to NextWindow), and
// rofi's window list typed into as the search panel is (skipped, and said so, when rofi is not on the PATH); a
// second table gives Vindrel's figures beside theirs.
//
//   vindrel-end-to-end-measure [--windows 30,300,1000] [--rounds 20] [--part switcher|sidebar|all] [--peers]
//                              [--report <file.md>]
#include <algorithm>
#include <cctype>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "EndToEnd/EndToEndKeys.hpp"
#include "EndToEnd/EndToEndScreen.hpp"
#include "EndToEnd/EndToEndVindrel.hpp"
#include "EndToEnd/EndToEndWindows.hpp"
#include "VindrelCore/Domain/Settings/AppSettings.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "X11/X11TestEnvironment.hpp"
#include "X11/X11TestPointer.hpp"
#include "X11/X11TestTray.hpp"

using namespace vindrel::test_support;
using Clock = std::chrono::steady_clock;
using Kind = EndToEndScreen::EventKind;

namespace {

constexpr double deadline = 30;
// A peer that does not switch to the window asked for is given up on sooner: the round counts as missed.
constexpr double peerDeadline = 5;

// Ctrl-C or SIGTERM ends the run after the current step: what was measured is still reported, and every
// process the run started is stopped.
std::atomic<bool> interrupted = false;
extern "C" void interrupt(int) { interrupted = true; }

double milliseconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// One figure's samples in milliseconds; missed rounds are counted, never guessed.
struct Samples {
    std::vector<double> values;
    int missed = 0;

    void add(std::optional<double> value) {
        if (value && std::isfinite(*value)) values.push_back(*value);
        else ++missed;
    }
    // Nearest rank: the value below which the share of samples lies.
    std::optional<double> rank(double share) const {
        if (values.empty()) return std::nullopt;
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        const auto index = static_cast<std::size_t>(std::ceil(share * static_cast<double>(sorted.size()))) - 1;
        return sorted[std::min(index, sorted.size() - 1)];
    }
    std::optional<double> median() const {
        if (values.empty()) return std::nullopt;
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        const auto middle = sorted.size() / 2;
        return sorted.size() % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
    }
};

std::string show(std::optional<double> value) {
    if (!value) return "-";
    std::ostringstream out;
    out << std::fixed << std::setprecision(value < 10 ? 2 : 1) << *value;
    return out.str();
}

// The figures in the order they are reported.
const std::vector<std::pair<std::string, std::string>> figureNames = {
    {"hold-map", "Super+Tab held: Tab press to panel mapped"},
    {"hold-paint", "Super+Tab held: Tab press to panel drawn"},
    {"app-hold-main", "app: event=hold-main eventAge (press to preparation start)"},
    {"app-hold-delay", "app: event=hold-delay actual"},
    {"app-hold-prepared", "app: event=hold-prepared duration"},
    {"app-present-return", "app: event=present-return total"},
    {"hold-release-focus", "hold: Super release to target focused (same desktop)"},
    {"tap-release-focus", "tap: Super release to target focused (same desktop)"},
    {"app-window-activate", "app: event=window-activate duration"},
    {"search-first-key", "search panel: first letter to repainted"},
    {"search-next-key", "search panel: each further letter to repainted"},
    {"hold-letter-first", "Super+Tab held, panel drawn: a letter's press to the filtered list's first repaint"},
    {"hold-letter-last", "Super+Tab held, panel drawn: a letter's press to the panel's last repaint"},
    {"desktop-busy-until", "desktop switch: the window manager's step to the program's last busy moment"},
    {"desktop-cpu", "desktop switch: the program's CPU time in the 1.5 s after the step"},
    {"start-search-map", "vindrel --show-search: exec to search panel mapped"},
    {"start-search-paint", "vindrel --show-search: exec to the result table's first draw (its log line)"},
    {"start-search-listed", "vindrel --show-search: exec to the panel listing the windows (its selected row drawn)"},
    {"start-tray", "vindrel: exec to our icon embedded in the tray"},
    {"start-ready", "vindrel: exec to \"Launch ready\" (its log line)"},
    {"idle-rss", "resident memory after 30 s idle with the icon strip (MB, one sample)"},
    {"reveal-map", "pointer at the right edge to sidebar mapped"},
    {"reveal-full", "pointer at the right edge to sidebar at full width"},
    {"app-edge-trigger", "app: event=edge-trigger age"},
    {"app-sidebar-present", "app: sidebar event=present-return total"},
    {"app-sidebar-refresh", "app: SidebarRefresh durationMS (every refresh of a round)"},
};

// The peers' figures, reported only with --peers.
const std::vector<std::pair<std::string, std::string>> peerFigureNames = {
    {"openbox-hold-release-focus", "openbox Alt-Tab held: Alt release to target focused"},
    {"openbox-tap-release-focus", "openbox Alt-Tab tapped: Alt release to target focused"},
    {"rofi-search-first-key", "rofi -show window: first letter to repainted"},
    {"rofi-search-next-key", "rofi -show window: each further letter to repainted"},
};

// Vindrel's figure beside the same figure of each peer that has one.
struct Comparison {
    std::string name;
    std::string vindrel;
    std::vector<std::string> peers;
};
const std::vector<Comparison> comparisons = {
    {"hold: Super release to target focused", "hold-release-focus", {"openbox-hold-release-focus"}},
    {"tap: Super release to target focused", "tap-release-focus", {"openbox-tap-release-focus"}},
    {"search: first letter to repainted", "search-first-key", {"rofi-search-first-key"}},
    {"search: each further letter to repainted", "search-next-key", {"rofi-search-next-key"}},
};

using Figures = std::map<std::string, Samples>;

// A peer's figures are keyed by its name and a dash.
std::string peerOf(const std::string& key) { return key.substr(0, key.find('-')); }

bool isSkipped(const std::vector<std::string>& skipped, const std::string& key) {
    return std::find(skipped.begin(), skipped.end(), peerOf(key)) != skipped.end();
}

// The selected row's highlight: a band of the palette's blue, far more pixels of it than a focus frame has.
bool showsSelectedRow(const EndToEndScreen::Image& image) {
    const auto blue = std::count_if(image.pixels.begin(), image.pixels.end(), [](std::uint32_t pixel) {
        const int red = static_cast<int>((pixel >> 16) & 0xFF);
        const int green = static_cast<int>((pixel >> 8) & 0xFF);
        const int bluePart = static_cast<int>(pixel & 0xFF);
        return bluePart > 150 && bluePart > red + 60 && green > 90;
    });
    return blue > 3000;
}

// The search field drawn where the hold's list began: the panel's top band no longer shows the hold's pixels. The
// window manager's resize to the search's height comes before or after the repaint, and either way shows the
// hold's first rows for a moment, which is no repaint.
constexpr std::uint16_t searchHeaderRows = 40;
// The band of a search window (the search panel's field, rofi's prompt) where a typed letter shows.
constexpr std::uint16_t typedTextRows = 80;

bool showsSearchHeader(const EndToEndScreen::Image& image, const EndToEndScreen::Image& hold) {
    if (image.width != hold.width) return EndToEndScreen::isPainted(image);
    const auto band =
        static_cast<std::ptrdiff_t>(std::min({image.height, hold.height, int{searchHeaderRows}}) * image.width);
    return !std::equal(image.pixels.begin(), image.pixels.begin() + band, hold.pixels.begin());
}

// A number of the first line from `from` on that holds the event, in milliseconds (the program logs seconds).
std::optional<double> loggedMilliseconds(const EndToEndProgram& program, std::size_t from, const std::string& event,
                                         const std::string& key) {
    for (const auto& line : program.lines(from)) {
        if (line.text.find("event=" + event + " ") == std::string::npos) continue;
        const std::regex number(" " + key + "=([-0-9.e+]+)");
        std::smatch match;
        if (std::regex_search(line.text, match, number)) return std::stod(match[1]) * 1000;
    }
    return std::nullopt;
}

class Run {
public:
    Run(const std::string& display, int windowCount, const EndToEndProgram::Environment& environment = {})
        : display_(display), screen_(display), keys_(display) {
        options_.environment = environment;
        if (std::getenv("VINDREL_MEASURE_LOGS") != nullptr) options_.environment["VINDREL_LOG_MONOTONIC"] = "1";
        screen_.showDesktop(0);
        windows_ = std::make_unique<EndToEndWindows>(display, EndToEndWindows::population(windowCount));
        const auto ids = windows_->ids();
        screen_.waitUntil([&] {
            const auto listed = screen_.x().clientList();
            return std::all_of(ids.begin(), ids.end(), [&](auto id) { return std::find(listed.begin(), listed.end(), id) != listed.end(); });
        }, 120);
        // Every window in the recent list: the most the panel ever shows.
        options_.configuration = EndToEndVindrel::configuration(
            [](vindrel::AppSettings& settings) { settings.switcherDesktopScope = vindrel::SwitcherDesktopScope::allDesktops; });
    }

    ~Run() { keepLog(); }

    bool start(const std::vector<std::string>& arguments) {
        keepLog();
        vindrel_.reset();
        options_.arguments = arguments;
        vindrel_ = std::make_unique<EndToEndVindrel>(VINDREL_EXECUTABLE, display_, options_);
        return vindrel_->program().waitForLine("Hotkeys registered", 120).has_value();
    }

    // Two windows on the first desktop focused in turn: a switch goes from one to the other.
    bool focusPair() {
        std::vector<std::string> recent;
        for (const auto* title : {"Photo 1", "Photo 2"}) {
            const auto id = windows_->titled(title).id;
            screen_.requestActivation(id);
            if (!screen_.waitUntil([&] { return screen_.inputFocus() == id; }, deadline)) return false;
            recent.insert(recent.begin(), title);
            // A peer keeps its own order: only Vindrel says when it has seen the focus move.
            if (vindrel_ && !vindrel_->waitForRecentTitles(recent, deadline)) return false;
        }
        return true;
    }

    xcb_window_t other(xcb_window_t window) const {
        const auto one = windows_->titled("Photo 1").id, two = windows_->titled("Photo 2").id;
        return window == one ? two : one;
    }

    // Waits until the program finished verifying its activation, so the next round starts from rest.
    void waitForActivation(std::size_t from, Figures& figures) {
        vindrel_->program().waitForLine("event=window-activate", deadline, from);
        figures["app-window-activate"].add(loggedMilliseconds(vindrel_->program(), from, "window-activate", "duration"));
    }

    void holdRound(Figures& figures) {
        const auto target = other(screen_.inputFocus());
        const auto lines = vindrel_->program().lineCount();
        const auto mark = screen_.mark();
        keys_.press(EndToEndKeys::super);
        const auto pressed = keys_.press(EndToEndKeys::tab);
        keys_.release(EndToEndKeys::tab);
        xcb_window_t panel = XCB_NONE;
        if (const auto mapped = vindrel_->waitForPanelMap(screen_, mark, deadline)) {
            panel = mapped->window;
            figures["hold-map"].add(milliseconds(pressed, mapped->time));
            const auto drawn = screen_.waitForPixels(panel, EndToEndScreen::isPainted, deadline);
            figures["hold-paint"].add(drawn ? std::optional(milliseconds(pressed, Clock::now())) : std::nullopt);
        } else {
            figures["hold-map"].add(std::nullopt);
            figures["hold-paint"].add(std::nullopt);
        }
        const auto& program = vindrel_->program();
        figures["app-hold-main"].add(loggedMilliseconds(program, lines, "hold-main", "eventAge"));
        figures["app-hold-delay"].add(loggedMilliseconds(program, lines, "hold-delay", "actual"));
        figures["app-hold-prepared"].add(loggedMilliseconds(program, lines, "hold-prepared", "duration"));
        figures["app-present-return"].add(loggedMilliseconds(program, lines, "present-return", "total"));
        const auto focusMark = screen_.mark();
        const auto released = keys_.release(EndToEndKeys::super);
        note(released, "hold: Super released");
        const auto focused = screen_.waitForEvent(focusMark, Kind::focusIn, target, deadline);
        if (focused) note(focused->time, "hold: target focused");
        figures["hold-release-focus"].add(focused ? std::optional(milliseconds(released, focused->time)) : std::nullopt);
        waitForActivation(lines, figures);
        if (panel != XCB_NONE) screen_.waitUntil([&] { return !screen_.isViewable(panel); }, deadline);
    }

    void tapRound(Figures& figures) {
        const auto target = other(screen_.inputFocus());
        const auto lines = vindrel_->program().lineCount();
        keys_.press(EndToEndKeys::super);
        keys_.tap(EndToEndKeys::tab);
        const auto mark = screen_.mark();
        const auto released = keys_.release(EndToEndKeys::super);
        note(released, "tap: Super released");
        const auto focused = screen_.waitForEvent(mark, Kind::focusIn, target, deadline);
        if (focused) note(focused->time, "tap: target focused");
        figures["tap-release-focus"].add(focused ? std::optional(milliseconds(released, focused->time)) : std::nullopt);
        waitForActivation(lines, figures);
    }

    // The search panel opened by a later start, typed into: the time from each letter to the panel's first changed
    // pixels.
    void searchRound(Figures& figures) {
        if (vindrel_->startAgain({"--show-search"})->waitForExit(deadline) != 0) {
            figures["search-first-key"].add(std::nullopt);
            return;
        }
        xcb_window_t panel = XCB_NONE;
        if (!screen_.waitUntil([&] {
                const auto found = vindrel_->findPanel(screen_);
                if (!found || screen_.inputFocus() != *found) return false;
                panel = *found;
                return true;
            }, deadline)) {
            figures["search-first-key"].add(std::nullopt);
            return;
        }
        // As for rofi: the first letter once the panel's pixels stand still, so both start from a drawn window.
        const auto painted = screen_.waitForPixels(panel, EndToEndScreen::isPainted, deadline);
        typeSearch(panel, painted ? settled(panel, *painted) : painted, figures, "");
        keys_.tap(EndToEndKeys::escape);
        screen_.waitUntil([&] { return !screen_.isViewable(panel); }, deadline);
        restorePair();
    }

    // "kern" typed into a window that holds the keyboard, from its pixels `before` on: the time from each letter to
    // the window's first changed pixels, as the figures search-first-key and search-next-key under the prefix.
    // Only the window's top band, where the typed text shows, is read while waiting: a panel of a thousand rows takes
    // milliseconds to read (and keeps the server busy meanwhile), which would be counted in the figure.
    void typeSearch(xcb_window_t window, std::optional<EndToEndScreen::Image> before, Figures& figures,
                    const std::string& prefix, double seconds = deadline) {
        if (before) before = screen_.capture(window, typedTextRows);
        bool first = true;
        for (const char letter : std::string("kern")) {
            if (!before) break;
            const auto typed = keys_.tap(static_cast<std::uint32_t>(letter));
            const auto after =
                screen_.waitForPixels(window, [&](const auto& image) { return !(image == *before); }, seconds, typedTextRows);
            figures[prefix + (first ? "search-first-key" : "search-next-key")].add(
                after ? std::optional(milliseconds(typed, Clock::now())) : std::nullopt);
            first = false;
            // The list may draw a moment after the field: the next letter starts from still pixels.
            before = after ? settled(window, *after, typedTextRows) : after;
        }
    }

    // rofi's window list, started afresh each round, typed into as the search panel is once its window is drawn,
    // still and holds the keyboard; then Escape, and rofi's exit. rofi takes the keyboard with a grab and leaves
    // the focus where it was.
    void rofiSearchRound(Figures& figures, const std::string& rofi, const EndToEndProgram::Environment& environment,
                         const std::string& pidFile) {
        std::optional<EndToEndProgram> program;
        try {
            program.emplace(rofi, std::vector<std::string>{"-no-config", "-pid", pidFile, "-show", "window"}, environment);
        } catch (const std::exception& error) {
            std::cerr << "rofi did not start: " << error.what() << "\n";
            figures["rofi-search-first-key"].add(std::nullopt);
            return;
        }
        std::optional<xcb_window_t> window;
        screen_.waitUntil([&] {
            for (const auto candidate : screen_.windowsOf(program->pid()))
                if (screen_.isViewable(candidate)) window = candidate;
            return window.has_value();
        }, peerDeadline);
        std::optional<EndToEndScreen::Image> before;
        if (window) {
            before = screen_.waitForPixels(*window, [&](const auto& image) {
                return EndToEndScreen::isPainted(image) && keyboardHeldByAnother();
            }, peerDeadline);
        }
        if (!before) {
            figures["rofi-search-first-key"].add(std::nullopt);
            return;
        }
        typeSearch(*window, settled(*window, *before), figures, "rofi-", peerDeadline);
        keys_.tap(EndToEndKeys::escape);
        if (!program->waitForExit(peerDeadline)) std::cerr << "rofi did not exit on Escape\n";
    }

    // The search panel took the focus: give it back to a window of the pair.
    void restorePair() {
        screen_.requestActivation(windows_->titled("Photo 2").id);
        screen_.waitUntil([&] { return screen_.inputFocus() == windows_->titled("Photo 2").id; }, deadline);
    }

    // A letter typed into a hold of every window once its panel is drawn and still: the time from the letter's
    // press to the first repaint that shows the filtered list under the search field, and to the last repaint
    // (the pixels then stay still for 300 ms). The search the letter began is escaped and the focus given back
    // to the pair.
    void holdLetterRound(Figures& figures) {
        // The application turns inactive a moment after a search panel closed, which cancels a hold begun
        // meanwhile: nothing to wait on but that moment.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const auto mark = screen_.mark();
        keys_.press(EndToEndKeys::super);
        keys_.tap(EndToEndKeys::tab);
        std::optional<xcb_window_t> panel;
        std::optional<EndToEndScreen::Image> hold;
        if (const auto mapped = vindrel_->waitForPanelMap(screen_, mark, deadline)) {
            panel = mapped->window;
            // Icons may arrive after the first frame: the letter comes once the hold's pixels stand still.
            hold = screen_.waitForSteadyPixels(*panel, 0.3, deadline);
        }
        std::optional<Clock::time_point> typed;
        std::optional<Clock::time_point> first, last;
        if (hold) {
            typed = keys_.tap('k');
            note(*typed, "hold letter: typed");
            // Only the header's rows are read while waiting: a whole panel of a thousand rows takes milliseconds
            // to read, and that would be counted in the figure.
            auto shown = screen_.waitForPixels(*panel, [&](const auto& image) { return showsSearchHeader(image, *hold); },
                                               deadline, searchHeaderRows);
            if (shown) {
                first = last = Clock::now();
                note(*first, "hold letter: filtered list shown");
                // Each change restarts the wait; the last one is the time of the last repaint.
                std::optional<EndToEndScreen::Image> previous;
                const auto still = std::chrono::milliseconds(300);
                const auto settled = screen_.waitForPixels(*panel, [&](const auto& image) {
                    const auto now = Clock::now();
                    // The first whole picture is where the changes are counted from; its header is already one
                    // when it differs from the rows first seen.
                    if (!previous) {
                        const auto seen = static_cast<std::ptrdiff_t>(shown->pixels.size());
                        if (image.width != shown->width || static_cast<std::ptrdiff_t>(image.pixels.size()) < seen ||
                            !std::equal(shown->pixels.begin(), shown->pixels.end(), image.pixels.begin()))
                            last = now;
                        previous = image;
                        return false;
                    }
                    if (image == *previous) return now - *last >= still;
                    previous = image;
                    last = now;
                    return false;
                }, deadline);
                if (!settled) last.reset();
            }
        }
        figures["hold-letter-first"].add(first ? std::optional(milliseconds(*typed, *first)) : std::nullopt);
        figures["hold-letter-last"].add(last ? std::optional(milliseconds(*typed, *last)) : std::nullopt);
        keys_.release(EndToEndKeys::super);
        if (panel) {
            keys_.tap(EndToEndKeys::escape);
            screen_.waitUntil([&] { return !screen_.isViewable(*panel); }, deadline);
        }
        restorePair();
    }

    // A pager's desktop switch, then the program's CPU time sampled every 2 ms for 1.5 s: when it last worked and
    // how much. A busy moment is a sample with more than 0.1 ms of CPU.
    void desktopRound(Figures& figures, int desktop) {
        const auto cpu = [pid = vindrel_->program().pid()] {
            double total = 0;
            std::error_code error;
            for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
                std::ifstream stat(task.path() / "schedstat");
                double nanoseconds = 0;
                if (stat >> nanoseconds) total += nanoseconds / 1e6;
            }
            return total;
        };
        if (!screen_.showDesktop(desktop, deadline)) {
            figures["desktop-busy-until"].add(std::nullopt);
            figures["desktop-cpu"].add(std::nullopt);
            return;
        }
        const auto step = Clock::now();
        const double start = cpu();
        double last = start;
        auto busyUntil = step;
        while (Clock::now() - step < std::chrono::milliseconds(1500)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            const double now = cpu();
            if (now - last > 0.1) busyUntil = Clock::now();
            last = now;
        }
        figures["desktop-busy-until"].add(milliseconds(step, busyUntil));
        figures["desktop-cpu"].add(last - start);
    }

    // Another client has grabbed the keyboard: a grab of our own fails. One that succeeds is let go at once.
    bool keyboardHeldByAnother() {
        auto* c = screen_.x().connection();
        auto* reply = xcb_grab_keyboard_reply(
            c, xcb_grab_keyboard(c, 0, screen_.x().root(), XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
            nullptr);
        const bool held = reply != nullptr && reply->status == XCB_GRAB_STATUS_ALREADY_GRABBED;
        if (reply != nullptr && reply->status == XCB_GRAB_STATUS_SUCCESS) {
            xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
            xcb_flush(c);
        }
        std::free(reply);
        return held;
    }

    // The pixels once two looks a millisecond apart agree.
    std::optional<EndToEndScreen::Image> settled(xcb_window_t panel, EndToEndScreen::Image last,
                                                 std::optional<std::uint16_t> rows = std::nullopt) {
        return screen_.waitForPixels(panel, [&](const auto& image) {
            const bool same = image == last;
            last = image;
            return same;
        }, deadline, rows);
    }

    // A start of `vindrel --show-search` with no program running: exec to the panel mapped, and drawn.
    void startRound(Figures& figures) {
        keepLog();
        vindrel_.reset();
        const auto mark = screen_.mark();
        options_.arguments = {"--skip-welcome", "--show-search"};
        vindrel_ = std::make_unique<EndToEndVindrel>(VINDREL_EXECUTABLE, display_, options_);
        const auto started = vindrel_->program().startedAt();
        if (const auto mapped = vindrel_->waitForPanelMap(screen_, mark, deadline)) {
            figures["start-search-map"].add(milliseconds(started, mapped->time));
            note(mapped->time, "start: search panel mapped");
            // With results: the program's line on the result table's first draw, as it reached us.
            const auto drawn = vindrel_->program().waitForLine("event=first-table-draw", deadline);
            figures["start-search-paint"].add(drawn ? std::optional(milliseconds(started, drawn->arrival)) : std::nullopt);
            // What a user waits for: the panel mapped before the registry's
            // first windows says so in its empty state; the list is there once its selected row is drawn.
            const auto listed = screen_.waitForPixels(mapped->window, showsSelectedRow, deadline);
            figures["start-search-listed"].add(listed ? std::optional(milliseconds(started, Clock::now())) : std::nullopt);
        } else {
            std::cerr << "\nno search panel mapped after a start; its log:\n" << vindrel_->program().errorText();
            figures["start-search-map"].add(std::nullopt);
            figures["start-search-paint"].add(std::nullopt);
            figures["start-search-listed"].add(std::nullopt);
        }
        keepLog();
        vindrel_.reset();
    }

    // A start with no program running: exec to our icon in the tray, and to the program's "Launch ready".
    void trayStartRound(Figures& figures) {
        keepLog();
        vindrel_.reset();
        const auto panels = X11TestTray::panels(screen_.x());
        options_.arguments = {"--skip-welcome"};
        vindrel_ = std::make_unique<EndToEndVindrel>(VINDREL_EXECUTABLE, display_, options_);
        const auto started = vindrel_->program().startedAt();
        const auto pid = vindrel_->pid();
        // The panels are found before the start, so the time is the embedding's alone.
        std::optional<Clock::time_point> embedded;
        if (!X11TestTray::waitForIcons(screen_.x(), pid, panels, deadline).empty()) embedded = Clock::now();
        figures["start-tray"].add(embedded ? std::optional(milliseconds(started, *embedded)) : std::nullopt);
        const auto ready = vindrel_->program().waitForLine("Launch ready", deadline);
        figures["start-ready"].add(ready ? std::optional(milliseconds(started, ready->arrival)) : std::nullopt);
    }

    // The pointer pushed into the last column, timed to the sidebar's map and full width; then away, until it
    // is gone again.
    void revealRound(Figures& figures, X11TestPointer& pointer) {
        constexpr int width = 1920, height = 1080, fullWidth = 220;
        pointer.moveTo(width / 2, height / 2);
        const auto lines = vindrel_->program().lineCount();
        const auto mark = screen_.mark();
        const auto pushed = Clock::now();
        pointer.moveTo(width - 1, height / 2);
        std::optional<xcb_window_t> sidebar;
        std::optional<EndToEndScreen::Event> mapped;
        screen_.waitUntil([&] {
            if (!sidebar) sidebar = screen_.windowOf(vindrel_->pid(), [](const std::string& title) { return title == "Vindrel Sidebar"; });
            return sidebar && (mapped = screen_.findEvent(mark, Kind::mapped, *sidebar));
        }, deadline);
        figures["reveal-map"].add(mapped ? std::optional(milliseconds(pushed, mapped->time)) : std::nullopt);
        std::optional<Clock::time_point> full;
        if (sidebar) {
            auto* c = screen_.x().connection();
            screen_.waitUntil([&] {
                auto* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, *sidebar), nullptr);
                const bool wide = geometry && geometry->width == fullWidth;
                std::free(geometry);
                if (wide) full = Clock::now();
                return wide;
            }, deadline);
        }
        figures["reveal-full"].add(full ? std::optional(milliseconds(pushed, *full)) : std::nullopt);
        const auto& program = vindrel_->program();
        figures["app-edge-trigger"].add(loggedMilliseconds(program, lines, "edge-trigger", "age"));
        figures["app-sidebar-present"].add(loggedMilliseconds(program, lines, "present-return", "total"));
        const auto gone = screen_.mark();
        pointer.moveTo(width / 2, height / 2);
        if (sidebar) screen_.waitForEvent(gone, Kind::unmapped, *sidebar, deadline);
        static const std::regex refresh(" durationMS=([-0-9.e+]+)");
        for (const auto& line : program.lines(lines)) {
            std::smatch match;
            if (std::regex_search(line.text, match, refresh)) figures["app-sidebar-refresh"].add(std::stod(match[1]));
        }
    }

    // A start with the icon strip shown, left alone for 30 s: its resident memory then, in megabytes.
    void idleMemory(Figures& figures) {
        vindrel_.reset();
        auto iconStrip = nlohmann::json::parse(*options_.configuration);
        iconStrip["sidebarInactiveMode"] = "icons";
        EndToEndVindrel::Options options = options_;
        options.arguments = {"--skip-welcome"};
        options.configuration = iconStrip.dump(2);
        vindrel_ = std::make_unique<EndToEndVindrel>(VINDREL_EXECUTABLE, display_, options);
        if (!vindrel_->program().waitForLine("Launch ready", deadline)) {
            figures["idle-rss"].add(std::nullopt);
            return;
        }
        // Idle is the point: nothing to wait on but time.
        for (int second = 0; second < 30 && !interrupted; ++second) std::this_thread::sleep_for(std::chrono::seconds(1));
        std::ifstream status("/proc/" + std::to_string(vindrel_->pid()) + "/status");
        std::optional<double> megabytes;
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmRSS:", 0) == 0) megabytes = std::stod(line.substr(6)) / 1024;
        figures["idle-rss"].add(megabytes);
        vindrel_.reset();
    }

    // A peer's switch, as a user makes it: the modifier held, Tab pressed; held until the peer's list is on
    // screen, or let go at once (a quick tap). The time from the release to focus arriving at the other window.
    void peerSwitchRound(Figures& figures, const std::string& peer, std::uint32_t modifier, bool hold) {
        const auto target = other(screen_.inputFocus());
        const auto mark = screen_.mark();
        keys_.press(modifier);
        if (hold) {
            keys_.press(EndToEndKeys::tab);
            keys_.release(EndToEndKeys::tab);
            screen_.waitForEvent(mark, Kind::mapped, XCB_NONE, peerDeadline);
        } else {
            keys_.tap(EndToEndKeys::tab);
        }
        const auto focusMark = screen_.mark();
        const auto released = keys_.release(modifier);
        const auto focused = screen_.waitForEvent(focusMark, Kind::focusIn, target, peerDeadline);
        figures[peer + (hold ? "-hold-release-focus" : "-tap-release-focus")].add(
            focused ? std::optional(milliseconds(released, focused->time)) : std::nullopt);
        // The next round starts once the peer's list is gone again.
        for (std::size_t index = mark; index < screen_.events().size(); ++index) {
            const auto event = screen_.events()[index];
            if (event.kind == Kind::mapped) screen_.waitUntil([&] { return !screen_.isViewable(event.window); }, peerDeadline);
        }
        // A round that went elsewhere puts the pair back in front.
        if (!focused) focusPair();
    }

    EndToEndVindrel& vindrel() { return *vindrel_; }

private:
    // With VINDREL_MEASURE_LOGS=<folder>, each program's log is kept there with the measurement's own moments
    // among its lines (as "MEASURE ..."), each stamped from the program's start, for reading a round's timeline.
    void note(Clock::time_point at, const std::string& text) {
        if (vindrel_ && std::getenv("VINDREL_MEASURE_LOGS") != nullptr)
            notes_.emplace_back(std::chrono::duration<double>(at - vindrel_->program().startedAt()).count(), "MEASURE " + text);
    }

    void keepLog() {
        const char* folder = std::getenv("VINDREL_MEASURE_LOGS");
        if (vindrel_ == nullptr || folder == nullptr || *folder == '\0') return;
        static int kept = 0;
        std::vector<std::pair<double, std::string>> lines = notes_;
        // The program stamps its lines with the monotonic clock, which is the steady clock here; a line without a
        // stamp keeps the time it reached us.
        const double started = std::chrono::duration<double>(vindrel_->program().startedAt().time_since_epoch()).count();
        std::istringstream text(vindrel_->program().timedErrorLines());
        for (std::string line; std::getline(text, line);) {
            double at = line.size() > 1 && line[0] == '+' ? std::atof(line.c_str() + 1) : 0.0;
            std::string rest = line.substr(line.find(' ') + 1);
            if (!rest.empty() && std::isdigit(static_cast<unsigned char>(rest[0])) && rest.find(" [") != std::string::npos) {
                at = std::atof(rest.c_str()) - started;
                rest = rest.substr(rest.find(' ') + 1);
            }
            lines.emplace_back(at, rest);
        }
        std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::ofstream out(std::string(folder) + "/" + std::to_string(windows_->ids().size()) + "-" + std::to_string(++kept) + ".log");
        char stamp[32];
        for (const auto& [at, line] : lines) {
            std::snprintf(stamp, sizeof stamp, "+%.4f ", at);
            out << stamp << line << '\n';
        }
        notes_.clear();
    }

    std::vector<std::pair<double, std::string>> notes_;
    std::string display_;
    EndToEndScreen screen_;
    EndToEndKeys keys_;
    std::unique_ptr<EndToEndWindows> windows_;
    EndToEndVindrel::Options options_;
    std::unique_ptr<EndToEndVindrel> vindrel_;
};

Figures measureSidebar(const std::string& display, int windowCount, int rounds) {
    Figures figures;
    std::optional<X11TestProcess> tray;
    try {
        tray = X11TestTray::start(display);
    } catch (const std::exception& error) {
        std::cerr << "no tray: " << error.what() << "\n";
        return figures;
    }
    {
        Run run(display, windowCount, {{"VINDREL_TRACE_ACTIVATION", "1"}});
        X11TestPointer pointer(display);
        for (int round = 0; round < rounds && !interrupted; ++round) {
            run.trayStartRound(figures);
            run.revealRound(figures, pointer);
            std::cerr << "|" << std::flush;
        }
        if (!interrupted) run.idleMemory(figures);
    }
    X11TestTray::stop(*tray);
    return figures;
}

// The window manager's configuration of the tests with openbox's own switcher bound to Alt-Tab, written into the
// folder.
std::string peersWindowManagerConfig(const TemporaryDirectory& folder) {
    std::ifstream in(X11TestDisplay::testWindowManagerConfig());
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string empty = "<keyboard></keyboard>";
    const auto at = text.find(empty);
    if (at == std::string::npos) throw std::runtime_error("the tests' openbox configuration has no empty <keyboard>");
    text.replace(at, empty.size(),
                 "<keyboard><keybind key=\"A-Tab\"><action name=\"NextWindow\"><allDesktops>yes</allDesktops>"
                 "<finalactions><action name=\"Focus\"/><action name=\"Raise\"/><action name=\"Unshade\"/>"
                 "</finalactions></action></keybind></keyboard>");
    const auto path = folder / "openbox-peers-rc.xml";
    std::ofstream(path) << text;
    return path.string();
}

// The program's path on the PATH, or none.
std::optional<std::string> onPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const auto candidate = (std::filesystem::path(folder.empty() ? "." : folder) / name).string();
        if (::access(candidate.c_str(), X_OK) == 0 && std::filesystem::is_regular_file(candidate)) return candidate;
    }
    return std::nullopt;
}

void measurePeers(const std::string& display, Run& run, int rounds, const std::optional<std::string>& rofi, Figures& figures) {
    run.focusPair();
    for (int round = 0; round < rounds && !interrupted; ++round) {
        run.peerSwitchRound(figures, "openbox", EndToEndKeys::alt, true);
        run.peerSwitchRound(figures, "openbox", EndToEndKeys::alt, false);
        std::cerr << "o" << std::flush;
    }
    if (!rofi) return;
    // An empty home and configuration of its own, and the fonts Vindrel is given: the user's settings never
    // change the figure.
    const TemporaryDirectory home;
    const EndToEndProgram::Environment environment = {
        {"DISPLAY", display},
        {"LC_ALL", "C.UTF-8"},
        {"HOME", home.path().string()},
        {"XDG_CONFIG_HOME", (home.path() / "config").string()},
        {"XDG_DATA_HOME", (home.path() / "data").string()},
        {"XDG_CACHE_HOME", (home.path() / "cache").string()},
        {"FONTCONFIG_FILE", VINDREL_END_TO_END_FONTS},
        {"DBUS_SESSION_BUS_ADDRESS", "disabled:"},
    };
    for (int round = 0; round < rounds && !interrupted; ++round) {
        run.rofiSearchRound(figures, *rofi, environment, (home.path() / "rofi.pid").string());
        std::cerr << "r" << std::flush;
    }
}

Figures measure(int windowCount, int rounds, bool switcher, bool sidebar, bool peers, const std::optional<std::string>& rofi) {
    Figures figures;
    const TemporaryDirectory configFolder;
    X11TestDisplay::Options options;
    if (peers) options.windowManagerConfig = peersWindowManagerConfig(configFolder);
    X11TestEnvironment::PrivateDisplay display(options);
    if (!display.state().isAvailable()) {
        std::cerr << "no display: " << display.state().unavailableReason << "\n";
        return figures;
    }
    if (sidebar) {
        for (auto& [key, samples] : measureSidebar(display.state().display, windowCount, rounds)) figures[key] = samples;
        if (!switcher) return figures;
    }
    Run run(display.state().display, windowCount);
    if (!run.start({"--skip-welcome"}) || !run.focusPair()) {
        std::cerr << windowCount << " windows: the program did not get ready:\n" << run.vindrel().program().errorText();
        return figures;
    }
    // Holds never follow the search panel at once: the application turns inactive a moment after that panel
    // closes, which today cancels a hold begun meanwhile.
    for (int round = 0; round < rounds && !interrupted; ++round) {
        run.holdRound(figures);
        run.tapRound(figures);
        std::cerr << "." << std::flush;
    }
    for (int round = 0; round < rounds && !interrupted; ++round) {
        // Back on the first desktop at the end, where the pair the other rounds use lives.
        run.desktopRound(figures, round + 1 == rounds ? 0 : (round + 1) % 4);
        std::cerr << "d" << std::flush;
    }
    for (int round = 0; round < rounds && !interrupted; ++round) {
        run.searchRound(figures);
        std::cerr << "/" << std::flush;
    }
    for (int round = 0; round < rounds && !interrupted; ++round) {
        run.holdLetterRound(figures);
        std::cerr << "k" << std::flush;
    }
    for (int round = 0; round < rounds && !interrupted; ++round) {
        run.startRound(figures);
        std::cerr << "+" << std::flush;
    }
    // The last start round left no Vindrel running.
    if (peers && !interrupted) measurePeers(display.state().display, run, rounds, rofi, figures);
    std::cerr << "\n";
    return figures;
}

std::string tableHead(const std::string& first, const std::vector<int>& counts) {
    std::ostringstream head;
    head << "| " << first << " |";
    for (const int count : counts) head << " " << count << " windows |";
    head << "\n|---|";
    for (std::size_t index = 0; index < counts.size(); ++index) head << "---|";
    head << "\n";
    return head.str();
}

// Each comparison's Vindrel median, the best (lowest) peer median with the peer's name, and their ratio.
std::string comparisonTable(std::map<int, Figures>& results, const std::vector<int>& counts,
                            const std::vector<std::string>& skipped) {
    std::ostringstream table;
    table << tableHead("Vindrel / best peer (medians, ms)", counts);
    for (const auto& comparison : comparisons) {
        if (std::all_of(comparison.peers.begin(), comparison.peers.end(), [&](const auto& peer) { return isSkipped(skipped, peer); }))
            continue;
        table << "| " << comparison.name << " |";
        for (const int count : counts) {
            auto& figures = results[count];
            const auto ours = figures[comparison.vindrel].median();
            std::optional<double> best;
            std::string bestName;
            for (const auto& peer : comparison.peers) {
                const auto theirs = figures[peer].median();
                if (theirs && (!best || *theirs < *best)) {
                    best = theirs;
                    bestName = peerOf(peer);
                }
            }
            table << " " << show(ours) << " / " << show(best);
            if (best) table << " " << bestName;
            if (ours && best && *best > 0) {
                std::ostringstream ratio;
                ratio << std::fixed << std::setprecision(2) << *ours / *best;
                table << " = " << ratio.str() << "x";
            }
            table << " |";
        }
        table << "\n";
    }
    return table.str();
}

// `skipped` names the peers that were not measured: their rows are left out, and the report says so.
std::string report(std::map<int, Figures>& results, const std::vector<int>& counts, bool peers,
                   const std::vector<std::string>& skipped) {
    std::ostringstream table;
    table << tableHead("figure (ms, median / p90)", counts);
    auto names = figureNames;
    if (peers) {
        for (const auto& entry : peerFigureNames)
            if (!isSkipped(skipped, entry.first)) names.push_back(entry);
    }
    for (const auto& [key, name] : names) {
        table << "| " << name << " |";
        for (const int count : counts) {
            const auto& samples = results[count][key];
            table << " " << show(samples.median()) << " / " << show(samples.rank(0.9));
            if (samples.missed) table << " (" << samples.missed << " missed)";
            table << " |";
        }
        table << "\n";
    }
    if (peers) table << "\n" << comparisonTable(results, counts, skipped);
    for (const auto& peer : skipped) table << "\n" << peer << " was not found on the PATH: its rows are left out.\n";
    return table.str();
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> counts{30, 300, 1000};
    int rounds = 20;
    std::string reportPath;
    std::string part = "all";
    bool peers = false;
    const auto usage = [&] {
        std::cerr << "usage: " << argv[0]
                  << " [--windows 30,300,1000] [--rounds 20] [--part switcher|sidebar|all] [--peers] [--report file.md]\n";
        return 2;
    };
    for (int index = 1; index < argc; ++index) {
        const std::string option = argv[index];
        if (option == "--peers") {
            peers = true;
            continue;
        }
        // Every other option takes a value.
        if (index + 1 >= argc) return usage();
        const std::string value = argv[++index];
        if (option == "--rounds") {
            rounds = std::max(1, std::atoi(value.c_str()));
        } else if (option == "--part" && (value == "switcher" || value == "sidebar" || value == "all")) {
            part = value;
        } else if (option == "--report") {
            reportPath = value;
        } else if (option == "--windows") {
            counts.clear();
            std::istringstream list(value);
            for (std::string item; std::getline(list, item, ',');) counts.push_back(std::max(6, std::atoi(item.c_str())));
        } else {
            return usage();
        }
    }

    std::optional<std::string> rofi;
    std::vector<std::string> skipped;
    if (peers && !(rofi = onPath("rofi"))) {
        skipped.push_back("rofi");
        std::cerr << "rofi was not found on the PATH: its rows are skipped (scripts/measure-end-to-end.sh installs it "
                     "with --peers).\n";
    }

    std::signal(SIGINT, interrupt);
    std::signal(SIGTERM, interrupt);
    std::map<int, Figures> results;
    std::vector<int> measured;
    for (const int count : counts) {
        if (interrupted) break;
        std::cerr << count << " windows, " << rounds << " rounds ";
        results[count] = measure(count, rounds, part != "sidebar", part != "switcher", peers, rofi);
        measured.push_back(count);
        // Each count's figures are kept as soon as they are there.
        const std::string table = report(results, measured, peers, skipped);
        if (!reportPath.empty()) std::ofstream(reportPath) << table;
    }
    std::cout << report(results, measured, peers, skipped);
    return 0;
}
