#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "VindrelPlatform/System/ApplicationIconSource.hpp"

namespace vindrel {

// Finds an installed application's desktop entry, and its icon, through the XDG data folders: the entry named
// exactly "<id>.desktop", else the first whose StartupWMClass is the id. The id is what another program
// stated (its WM_CLASS), so it is checked against [A-Za-z0-9._-]+ and only ever compared with file names
// that were listed, never joined to a path. Entries are read once, each capped in size.
class DesktopEntryIconLocator {
public:
    static constexpr std::size_t maximumEntryBytes = 64 * 1024;
    static constexpr std::size_t maximumEntriesPerFolder = 4096;
    static constexpr std::uintmax_t maximumImageFileBytes = 8 * 1024 * 1024;

    // The data folders in precedence order; each one's "applications" folder is read.
    explicit DesktopEntryIconLocator(std::vector<std::filesystem::path> dataDirectories);
    // $XDG_DATA_HOME (default ~/.local/share), then $XDG_DATA_DIRS (default /usr/local/share:/usr/share).
    static DesktopEntryIconLocator fromEnvironment();

    std::optional<ApplicationIconLocation> icon(const std::string& bundleIdentifier);
    // The file of the installed application's entry, found the same way; none for an unacceptable id.
    std::optional<std::filesystem::path> entry(const std::string& bundleIdentifier);

    static bool isAcceptableIdentifier(std::string_view identifier);
    // The keys of an entry's [Desktop Entry] group that name and find an application (unlocalized).
    struct EntryKeys {
        std::optional<std::string> type;
        std::optional<std::string> name;
        std::optional<std::string> icon;
        std::optional<std::string> startupWMClass;

        bool operator==(const EntryKeys&) const = default;
    };
    static EntryKeys parse(std::string_view contents);
    // Reads and parses the "*.desktop" regular file at the path, up to the size cap; none when it cannot.
    static std::optional<EntryKeys> read(const std::filesystem::path& path);
    // An Icon value as a theme name or an absolute path to a regular image file of bounded size.
    static std::optional<ApplicationIconLocation> location(const std::string& iconValue);

private:
    void buildIndex();

    std::vector<std::filesystem::path> dataDirectories_;
    bool indexed_ = false;
    // First folder wins for both.
    std::unordered_map<std::string, std::string> iconByFileName_;
    std::unordered_map<std::string, std::string> iconByWMClass_;
    std::unordered_map<std::string, std::filesystem::path> entryByFileName_;
    std::unordered_map<std::string, std::filesystem::path> entryByWMClass_;
};

}  // namespace vindrel
