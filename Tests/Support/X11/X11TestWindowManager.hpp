#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vindrel::test_support {

// A window manager the X11 tests can run under: how it is started, and the configuration that gives it four
// desktops, focuses new windows and frees the keys the program under test takes (Super with Tab and the key above
// it, Super alone), where the manager binds them by default. Each start runs in a home folder of its own, made
// from the manager's template folder, so nothing of the machine's user is read or written.
struct X11TestWindowManager {
    using Environment = std::vector<std::pair<std::string, std::optional<std::string>>>;

    std::string name;
    // The command, each "{home}" replaced by the manager's home folder. An empty configuration path stands for
    // the tests' own openbox configuration file.
    std::vector<std::string> command;
    // Run on a private session bus of its own (dbus-run-session): the manager reads its settings or its key
    // bindings through the bus. Without one, the manager is given no bus at all.
    bool sessionBus = false;
    // Set (or, without a value, unset) in the manager's environment after the home folder's own variables.
    Environment environment;
    // Workspaces come and go with their windows (i3): the number of desktops is whatever exists, not four.
    bool dynamicDesktops = false;
    // A window to go to a desktop (from 0), as a user moves it there.
    struct Move {
        std::uint32_t window = 0;
        int desktop = 0;
    };
    // Where the manager opens every new window on the current desktop whatever its _NET_WM_DESKTOP asks: the
    // command, run on the display, that moves the windows as a user would. None where the manager honours it.
    std::function<std::vector<std::string>(const std::vector<Move>&)> moveCommand = nullptr;

    // Every manager the tests know, openbox first.
    static const std::vector<X11TestWindowManager>& all();
    // The manager of that name; none when the tests do not know it.
    static const X11TestWindowManager* named(std::string_view name);
    // The folder of the managers' home templates, one sub-folder per manager that needs one.
    static std::filesystem::path templates();

    // The command as it is run from that home folder.
    std::vector<std::string> commandIn(const std::filesystem::path& home, const std::string& openboxConfig) const;
    // The variables the manager runs with in that home folder.
    Environment environmentIn(const std::filesystem::path& home) const;
};

}  // namespace vindrel::test_support
