#include "X11/X11TestWindowManager.hpp"

#ifndef VINDREL_WINDOW_MANAGER_HOMES
#define VINDREL_WINDOW_MANAGER_HOMES ""
#endif

namespace vindrel::test_support {
namespace {

// The GNOME-family managers read their settings (key bindings, workspaces) through GSettings; the key file
// backend reads them from the home folder without a settings daemon.
const X11TestWindowManager::Environment gsettingsFromHome{{"GSETTINGS_BACKEND", "keyfile"}};

// i3 keeps a workspace only while it holds a window, so a new window has no other desktop to open on; a user moves
// it with a command, here one i3-msg call for all of them (workspace "N+1" is desktop N once each has a window).
std::vector<std::string> i3Moves(const std::vector<X11TestWindowManager::Move>& moves) {
    std::string commands;
    for (const auto& move : moves)
        commands += "[id=" + std::to_string(move.window) + "] move container to workspace number " +
                    std::to_string(move.desktop + 1) + "; ";
    return {"i3-msg", "-q", commands};
}

}  // namespace

const std::vector<X11TestWindowManager>& X11TestWindowManager::all() {
    static const std::vector<X11TestWindowManager> managers{
        {"openbox", {"openbox", "--config-file", "{openbox-config}", "--sm-disable"}, false, {}, false},
        // Its key bindings come from xfconf, over the bus; the system's defaults (which bind Super+Tab) are left
        // out so that the home folder's are the only ones.
        {"xfwm4", {"xfwm4", "--compositor=off", "--sm-client-disable"}, true,
         {{"XDG_CONFIG_DIRS", "{home}/no-system-configuration"}}, false},
        {"metacity", {"metacity", "--no-composite", "--sm-disable"}, false, gsettingsFromHome, false},
        {"marco", {"marco", "--no-composite", "--sm-disable"}, false, gsettingsFromHome, false},
        {"mutter", {"mutter", "--x11", "--sm-disable"}, true, gsettingsFromHome, false},
        // KWin's shortcuts belong to kglobalaccel, which the bus starts on demand and which reads the home folder.
        {"kwin_x11", {"kwin_x11"}, true, {{"KWIN_COMPOSE", "N"}, {"QT_QPA_PLATFORM", "xcb"}}, false},
        {"icewm", {"icewm"}, false, {}, false},
        {"fluxbox", {"fluxbox", "-rc", "{home}/.fluxbox/init"}, false, {}, false},
        {"i3", {"i3", "-c", "{home}/.config/i3/config"}, false, {}, true, i3Moves},
        {"awesome", {"awesome", "-c", "{home}/.config/awesome/rc.lua"}, false, {}, false},
    };
    return managers;
}

const X11TestWindowManager* X11TestWindowManager::named(std::string_view name) {
    for (const auto& manager : all())
        if (manager.name == name) return &manager;
    return nullptr;
}

std::filesystem::path X11TestWindowManager::templates() { return VINDREL_WINDOW_MANAGER_HOMES; }

namespace {

std::string substituted(std::string text, std::string_view placeholder, const std::string& value) {
    for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size()))
        text.replace(at, placeholder.size(), value);
    return text;
}

}  // namespace

std::vector<std::string> X11TestWindowManager::commandIn(const std::filesystem::path& home,
                                                         const std::string& openboxConfig) const {
    std::vector<std::string> result;
    if (sessionBus) result = {"dbus-run-session", "--"};
    for (const auto& argument : command)
        result.push_back(substituted(substituted(argument, "{home}", home.string()), "{openbox-config}", openboxConfig));
    return result;
}

X11TestWindowManager::Environment X11TestWindowManager::environmentIn(const std::filesystem::path& home) const {
    Environment result{
        {"HOME", home.string()},
        {"XDG_CONFIG_HOME", (home / ".config").string()},
        {"XDG_DATA_HOME", (home / ".local/share").string()},
        {"XDG_CACHE_HOME", (home / ".cache").string()},
        {"XDG_RUNTIME_DIR", (home / ".runtime").string()},
        // GTK's accessibility bridge would start a bus of its own.
        {"NO_AT_BRIDGE", "1"},
    };
    // Without a bus of its own a manager gets none: libdbus would otherwise start one for the display.
    if (!sessionBus) result.emplace_back("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    for (const auto& [variable, value] : environment)
        result.emplace_back(variable, value ? std::optional(substituted(*value, "{home}", home.string())) : std::nullopt);
    return result;
}

}  // namespace vindrel::test_support
