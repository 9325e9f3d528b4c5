#include "EndToEnd/EndToEndVindrel.hpp"

#include "EndToEnd/EndToEndScreen.hpp"

namespace vindrel::test_support {

EndToEndProgram::Environment EndToEndVindrel::environment(const std::string& display, const std::filesystem::path& home,
                                                          const std::filesystem::path& supportDirectory) {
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
        // The machine's session bus and its notices are not part of a test run.
        {"DBUS_SESSION_BUS_ADDRESS", std::nullopt},
    };
}

EndToEndVindrel::EndToEndVindrel(const std::string& executable, const std::string& display, const Options& options)
    : supportDirectory_(options.supportDirectory.empty() ? home_ / "support" : options.supportDirectory) {
    auto changes = environment(display, home_.path(), supportDirectory_);
    for (const auto& [name, value] : options.environment) changes[name] = value;
    program_ = std::make_unique<EndToEndProgram>(executable, options.arguments, changes);
}

bool EndToEndVindrel::isPanelTitle(const std::string& title) {
    const std::string prefix = "Vindrel ", suffix = " Windows";
    return title.size() > prefix.size() + suffix.size() && title.starts_with(prefix) && title.ends_with(suffix);
}

std::optional<xcb_window_t> EndToEndVindrel::findPanel(EndToEndScreen& screen) {
    // The panel is made once and kept: its id does not change, its title does.
    if (!panel_) panel_ = screen.windowOf(pid(), isPanelTitle);
    return panel_;
}

std::optional<xcb_window_t> EndToEndVindrel::waitForPanel(EndToEndScreen& screen, double seconds) {
    screen.waitUntil([&] { return findPanel(screen).has_value(); }, seconds);
    return panel_;
}

}  // namespace vindrel::test_support
