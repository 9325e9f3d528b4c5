/*
 * Starts the program under test in a throwaway home folder and then watches it from outside. The
 * constructor puts the stub and any settings file on disk before it launches the process, and the
 * stored environment and folders serve later starts as well. Tests then learn what happened
 * through two channels: windows and events seen by an EndToEndScreen, and files written by the
 * program or the stub, awaited with inotify. The panel's window id is cached at its first sighting
 * and shared by the panel methods.
 */
#include "EndToEnd/EndToEndVindrel.hpp"

#include <nlohmann/json.hpp>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "EndToEnd/EndToEndScreen.hpp"
#include "X11/X11TestDeadline.hpp"

namespace vindrel::test_support {

EndToEndProgram::Environment EndToEndVindrel::environment(const std::string& display, const std::filesystem::path& home,
                                                          const std::filesystem::path& supportDirectory) {
    // The inherited PATH follows `home`/bin, so the stub wins the search for "xdg-open" while
    // other tools are still found.
    return {
        {"DISPLAY", display},
        {"QT_QPA_PLATFORM", "xcb"},
        {"LC_ALL", "C.UTF-8"},
        {"HOME", home.string()},
        {"XDG_CONFIG_HOME", (home / "config").string()},
        {"XDG_DATA_HOME", (home / "data").string()},
        {"XDG_CACHE_HOME", (home / "cache").string()},
        {"VINDREL_SUPPORT_DIR", supportDirectory.string()},
        {"VINDREL_LOG_STDERR", "1"},
        {"VINDREL_PERFORMANCE_LOG", "1"},
        // One font set on every machine, so a pane's controls sit where the tests click.
        {"FONTCONFIG_FILE", VINDREL_END_TO_END_FONTS},
        {"PATH", (home / "bin").string() + ":" + (std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin:/bin")},
        // The machine's session bus and its notices are not part of a test run. "disabled:" rather than no address:
        // without one, libdbus starts a bus for the display from a forked child, which can deadlock in a
        // sanitized program's allocator and hold the program (and whoever waits for it) for good.
        {"DBUS_SESSION_BUS_ADDRESS", "disabled:"},
    };
}

// The initialisers rely on the declaration order in the class: home_ must exist before
// supportDirectory_ is derived from it, and both before environment_ is built. program_ is
// declared after home_, so it is destroyed before the temporary folder is.
EndToEndVindrel::EndToEndVindrel(const std::string& executable, const std::string& display, const Options& options)
    : supportDirectory_(options.supportDirectory.empty() ? home_ / "support" : options.supportDirectory),
      executable_(executable),
      environment_(environment(display, home_.path(), supportDirectory_)) {
    // A name that is already present is replaced. Replacing VINDREL_SUPPORT_DIR here does not
    // change supportDirectory_, which recentTitles reads; use the supportDirectory option to move
    // both.
    for (const auto& [name, value] : options.environment) environment_[name] = value;
    // The stub records its arguments; the program starts it directly, never through a shell.
    std::filesystem::create_directories(home_ / "bin");
    const auto stub = home_ / "bin" / "xdg-open";
    // The temporary stream closes at the end of the statement, so the script is complete before
    // anything can run it. "$*" joins the arguments with spaces, which makes one line per call,
    // and the log lands beside the stub, where openedAddresses reads it.
    std::ofstream(stub, std::ios::trunc) << "#!/bin/sh\nprintf '%s\\n' \"$*\" >> \"$(dirname \"$0\")/xdg-open.log\"\n";
    // Without the execute bit the stub could not be started.
    std::filesystem::permissions(stub, std::filesystem::perms::owner_all);
    if (options.configuration) {
        std::filesystem::create_directories(supportDirectory_);
        std::filesystem::permissions(supportDirectory_, std::filesystem::perms::owner_all);
        std::ofstream(supportDirectory_ / "config.json", std::ios::binary | std::ios::trunc) << *options.configuration;
    }
    // The start comes last because the stub and the settings must be in place by then.
    program_ = std::make_unique<EndToEndProgram>(executable_, options.arguments, environment_, home_.path().string());
}

std::string EndToEndVindrel::configuration(const std::function<void(AppSettings&)>& change) {
    AppSettings settings;
    // Set before `change` runs, so a test can still turn it off.
    settings.onboardingCompleted = true;
    if (change) change(settings);
    return settings.toJson().dump(2);
}

// A missing log leaves the stream failed and the loop unentered, so no calls yet means an empty
// list.
std::vector<std::string> EndToEndVindrel::openedAddresses() const {
    std::vector<std::string> calls;
    std::ifstream log(home_ / "bin" / "xdg-open.log");
    for (std::string line; std::getline(log, line);) calls.push_back(line);
    return calls;
}

// The arguments replace those of the first start, including the default "--skip-welcome". The
// caller owns the new process; pid() and the panel methods keep following the first one.
std::unique_ptr<EndToEndProgram> EndToEndVindrel::startAgain(const std::vector<std::string>& arguments) const {
    return std::make_unique<EndToEndProgram>(executable_, arguments, environment_, home_.path().string());
}

bool EndToEndVindrel::isPanelTitle(const std::string& title) {
    const std::string prefix = "Vindrel ", suffix = " Windows";
    // The length check stops prefix and suffix from sharing the space: "Vindrel Windows" has 15
    // characters, passes both other tests, and is refused because more than 8 + 8 are needed.
    return title.size() > prefix.size() + suffix.size() && title.starts_with(prefix) && title.ends_with(suffix);
}

std::optional<xcb_window_t> EndToEndVindrel::findPanel(EndToEndScreen& screen) {
    // The panel is made once and kept: its id does not change, its title does.
    if (!panel_) panel_ = screen.windowOf(pid(), isPanelTitle);
    return panel_;
}

std::optional<xcb_window_t> EndToEndVindrel::waitForPanel(EndToEndScreen& screen, double seconds) {
    // The wait's own result can be dropped: panel_ is still empty if the time ran out.
    screen.waitUntil([&] { return findPanel(screen).has_value(); }, seconds);
    return panel_;
}

std::optional<EndToEndScreen::Event> EndToEndVindrel::waitForPanelMap(EndToEndScreen& screen, std::size_t mark,
                                                                     double seconds) {
    std::optional<EndToEndScreen::Event> mapped;
    // Kept between checks. The parent is asked for again only while it is unknown or still the
    // root, since the window manager may put its frame around the panel later.
    xcb_window_t frame = XCB_NONE;
    screen.waitUntil([&] {
        const auto panel = findPanel(screen);
        if (!panel) return false;
        mapped = screen.findEvent(mark, EndToEndScreen::EventKind::mapped, *panel);
        // A panel made and shown at once may map before its own notices reach us: the window manager's frame
        // around it maps in the same moment.
        if (!mapped && (frame == XCB_NONE || frame == screen.x().root())) frame = screen.parentOf(*panel);
        if (!mapped && frame != XCB_NONE && frame != screen.x().root()) {
            // Callers get the panel's id whichever of the two windows' maps was seen.
            if ((mapped = screen.findEvent(mark, EndToEndScreen::EventKind::mapped, frame))) mapped->window = *panel;
        }
        return mapped.has_value();
    }, seconds);
    return mapped;
}

std::vector<std::string> EndToEndVindrel::recentTitles() const {
    std::ifstream in(supportDirectory_ / "window-activity.json");
    // With exceptions turned off, a missing or half-written file gives a discarded value, and so
    // an empty list, instead of a throw in the middle of a wait.
    const auto document = nlohmann::json::parse(in, nullptr, false);
    if (document.is_discarded() || !document.is_object() || !document.contains("entries") || !document["entries"].is_array())
        return {};
    std::vector<std::pair<std::uint64_t, std::string>> entries;
    for (const auto& entry : document["entries"]) {
        // Entries without the needed fields or types are skipped, as get would throw on a wrong
        // type.
        if (!entry.is_object() || !entry.contains("focusSequence") || !entry.contains("title")) continue;
        if (!entry["focusSequence"].is_number_unsigned() || !entry["title"].is_string()) continue;
        entries.emplace_back(entry["focusSequence"].get<std::uint64_t>(), entry["title"].get<std::string>());
    }
    // Highest sequence first: 3, 7, 5 becomes 7, 5, 3. Equal numbers keep their order in the file.
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::string> titles;
    for (auto& entry : entries) titles.push_back(std::move(entry.second));
    return titles;
}

bool EndToEndVindrel::waitForRecentTitles(const std::vector<std::string>& mostRecentFirst, double seconds) const {
    return waitForFiles(supportDirectory_, [&] {
        const auto titles = recentTitles();
        // The size test must come first, because std::equal reads as many titles as are expected.
        // Further titles are ignored: expecting A accepts A, B.
        return titles.size() >= mostRecentFirst.size() && std::equal(mostRecentFirst.begin(), mostRecentFirst.end(), titles.begin());
    }, seconds);
}

bool EndToEndVindrel::waitForOpened(const std::string& address, double seconds) const {
    return waitForFiles(home_ / "bin", [&] {
        const auto opened = openedAddresses();
        return std::find(opened.begin(), opened.end(), address) != opened.end();
    }, seconds);
}

bool EndToEndVindrel::waitForFiles(const std::filesystem::path& folder, const std::function<bool()>& holds, double seconds) {
    std::error_code error;
    // inotify cannot watch a folder that does not exist yet.
    std::filesystem::create_directories(folder, error);
    const int watcher = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    // Without a watcher there is nothing to wait on, so the condition is asked just once.
    if (watcher < 0) return holds();
    // Files written atomically (a new file moved into the folder) and files written in place.
    ::inotify_add_watch(watcher, folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE | IN_CREATE);
    const Deadline deadline(seconds);
    // Asked only after the watch is set: a file written between an earlier check and the watch
    // would go unnoticed.
    bool result = holds();
    while (!result && !deadline.expired()) {
        pollfd entry{watcher, POLLIN, 0};
        if (::poll(&entry, 1, deadline.remainingMilliseconds()) > 0) {
            char buffer[4096];
            // Empties the non-blocking queue; events left in it would make the next poll return at
            // once.
            while (::read(watcher, buffer, sizeof buffer) > 0) {
            }
        }
        // Also asked after a timeout, so a change right at the deadline still counts.
        result = holds();
    }
    ::close(watcher);
    return result;
}

}  // namespace vindrel::test_support
