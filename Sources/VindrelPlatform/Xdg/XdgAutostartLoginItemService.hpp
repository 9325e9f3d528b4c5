#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "VindrelCore/Persistence/ApplicationPaths.hpp"
#include "VindrelPlatform/System/LoginItemService.hpp"

namespace vindrel {

// Launch at Login as an XDG autostart entry, "<bundle identifier>.desktop" in the autostart folder of the user's
// configuration folder, which every XDG session starts at login. The entry runs this program's own file with
// no argument; nothing from the settings or the environment reaches its Exec line.
class XdgAutostartLoginItemService final : public LoginItemService {
public:
    struct Configuration {
        // None: no configuration folder is known, so nothing can be registered.
        std::optional<std::filesystem::path> configDirectory;
        std::string bundleIdentifier;
        // This program's absolute path; none when it cannot be told.
        std::optional<std::filesystem::path> executable;
        std::string name;
    };

    static constexpr std::size_t maximumEntryBytes = 64 * 1024;

    explicit XdgAutostartLoginItemService(Configuration configuration);
    // For this process: its environment, /proc/self/exe and the running bundle identifier.
    static Configuration standardConfiguration(const ApplicationPaths::Environment& environment);

    // The autostart folder, none without a configuration folder.
    static std::optional<std::filesystem::path> autostartDirectory(const ApplicationPaths::Environment& environment);
    // None when the service is unavailable.
    std::optional<std::filesystem::path> entryPath() const;

    // Enabled while the entry exists and is neither hidden nor switched off for the session; not registered
    // when it is absent or so disabled; not found without a configuration folder or program path; unreadable
    // when the entry cannot be read or is no regular file.
    std::int64_t status() override;
    // Writes the entry whole (0644, atomically; the folder is made 0700), replacing a disabled one.
    void registerItem() override;
    // Removes the entry; nothing to do when there is none.
    void unregisterItem() override;

private:
    Configuration configuration_;
};

}  // namespace vindrel
