#pragma once

#include <xcb/xcb.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "EndToEnd/EndToEndProgram.hpp"
#include "EndToEnd/EndToEndScreen.hpp"
#include "VindrelCore/Domain/Settings/AppSettings.hpp"
#include "Support/TemporaryDirectory.hpp"

namespace vindrel::test_support {

// The vindrel program as a user starts it on the test display: Qt on xcb, a support folder of its own (and
// home, data and configuration folders of its own, so nothing of the machine's user is read or written),
// logging to standard error with every performance event.
class EndToEndVindrel {
public:
    struct Options {
        std::vector<std::string> arguments{"--skip-welcome"};
        // Further changes to the environment, applied last.
        EndToEndProgram::Environment environment;
        // Empty: a temporary folder removed with the value.
        std::filesystem::path supportDirectory;
        // When set, written as the settings file "config.json" before the start.
        std::optional<std::string> configuration;
    };

    EndToEndVindrel(const std::string& executable, const std::string& display, const Options& options);
    EndToEndVindrel(const std::string& executable, const std::string& display) : EndToEndVindrel(executable, display, Options{}) {}

    EndToEndProgram& program() { return *program_; }
    // Another start with the same environment and folders, as a user's second start (it hands over to the first).
    std::unique_ptr<EndToEndProgram> startAgain(const std::vector<std::string>& arguments) const;
    pid_t pid() const { return program_->pid(); }
    const std::filesystem::path& supportDirectory() const { return supportDirectory_; }
    // The program's home folder, where it also runs (a file dialog opens there).
    const std::filesystem::path& home() const { return home_.path(); }
    // What the program asked the desktop to open: the arguments of each call of the "xdg-open" it finds first on
    // its PATH, a stub that only records them (nothing is really opened), one line each.
    std::vector<std::string> openedAddresses() const;
    // Waits until the stub was asked to open this address.
    bool waitForOpened(const std::string& address, double seconds) const;

    // The switcher panel: the program's window titled "Vindrel ... Windows" (its recent, current-application and
    // search titles); none before the program made it.
    std::optional<xcb_window_t> findPanel(EndToEndScreen& screen);
    // Waits until the panel exists and returns it.
    std::optional<xcb_window_t> waitForPanel(EndToEndScreen& screen, double seconds);
    static bool isPanelTitle(const std::string& title);
    // The panel's first map from the screen's event `mark` on, waiting until the deadline.
    std::optional<EndToEndScreen::Event> waitForPanelMap(EndToEndScreen& screen, std::size_t mark, double seconds);

    // The titles of the activity file ("window-activity.json" in the support folder), most recent focus first;
    // empty while there is none or it cannot be read.
    std::vector<std::string> recentTitles() const;
    // Waits until the activity file begins with these titles, most recent first: the program has seen those focus
    // changes (it writes the file shortly after each). Waits on the folder's changes, never sleeps.
    bool waitForRecentTitles(const std::vector<std::string>& mostRecentFirst, double seconds) const;
    // Waits until `holds` is true, checking it whenever a file in the folder is written; never sleeps.
    static bool waitForFiles(const std::filesystem::path& folder, const std::function<bool()>& holds, double seconds);

    // The settings file ("config.json") of a user who completed onboarding, with the given changes made.
    static std::string configuration(const std::function<void(AppSettings&)>& change = {});

    // The environment a run gets, before the options' own changes: the folders in `home`, and `home`/bin first on
    // the PATH (where the stub "xdg-open" is).
    static EndToEndProgram::Environment environment(const std::string& display, const std::filesystem::path& home,
                                                    const std::filesystem::path& supportDirectory);

private:
    TemporaryDirectory home_;
    std::filesystem::path supportDirectory_;
    std::string executable_;
    EndToEndProgram::Environment environment_;
    std::unique_ptr<EndToEndProgram> program_;
    std::optional<xcb_window_t> panel_;
};

}  // namespace vindrel::test_support
