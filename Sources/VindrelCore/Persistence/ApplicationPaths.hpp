#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace vindrel {

// The support folder that holds the settings and history files, and where each file lies in it.
// Building it touches nothing on disk: each store creates the folder just before it writes.
struct ApplicationPaths {
    using Environment = std::map<std::string, std::string>;

    static constexpr const char* supportDirectoryEnvironmentVariable = "VINDREL_SUPPORT_DIR";

    std::filesystem::path baseDirectory;

    explicit ApplicationPaths(std::filesystem::path baseDirectory);
    // The default folder for the running bundle identifier and this process's environment.
    static ApplicationPaths standard();

    std::filesystem::path configFile() const { return baseDirectory / "config.json"; }
    std::filesystem::path searchMemoryFile() const { return baseDirectory / "search-memory.json"; }
    std::filesystem::path windowActivityFile() const { return baseDirectory / "window-activity.json"; }
    std::filesystem::path userDefaultsFile() const { return baseDirectory / "user-defaults.json"; }

    // The override variable when it is not blank (taken untrimmed, as the folder itself); else the
    // per-user data folder plus the folder name.
    static std::filesystem::path defaultBaseDirectory(const std::optional<std::string>& bundleIdentifier,
                                                      const Environment& environment);
    // "vindrel" for the production identifier only; "vindrel-dev" for any other and for none.
    static std::string supportDirectoryName(const std::optional<std::string>& bundleIdentifier);
    // $XDG_DATA_HOME when absolute, else the home folder + ".local/share"; the home folder is $HOME,
    // or the password database's entry when HOME is unset.
    static std::filesystem::path userDataDirectory(const Environment& environment);
    // $HOME, else the password database's entry; none when neither names a folder.
    static std::optional<std::filesystem::path> homeDirectory(const Environment& environment);
    // $XDG_CONFIG_HOME when absolute, else the home folder + ".config"; none without a home folder.
    static std::optional<std::filesystem::path> userConfigDirectory(const Environment& environment);
    static Environment processEnvironment();

    bool operator==(const ApplicationPaths&) const = default;
};

}  // namespace vindrel
