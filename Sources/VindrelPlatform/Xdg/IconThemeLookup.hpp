#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vindrel {

// The file of a named icon, found as the freedesktop icon theme lookup finds it: in the chosen theme and the
// themes it inherits, then in "hicolor", then among the unthemed icons of the base folders; in each theme a
// folder made for the size first, else the folder whose size is nearest. Extensions are tried in the order
// png, svg, xpm. Icon names come from other programs' entries: a name holding '/' or a NUL finds nothing.
// Themes' indexes are read once each, capped in size. Any thread.
class IconThemeLookup {
public:
    static constexpr std::size_t maximumIndexBytes = 256 * 1024;
    static constexpr std::size_t maximumInheritedThemes = 16;

    // The base folders in order; the theme the user chose (empty: none, so "hicolor" alone).
    IconThemeLookup(std::vector<std::filesystem::path> baseDirectories, std::string themeName);
    // $HOME/.icons, the "icons" folder of each XDG data folder, then /usr/share/pixmaps.
    static std::vector<std::filesystem::path> baseDirectoriesFromEnvironment();

    // The icon at `size` pixels of `scale`; none when no theme nor base folder has it.
    std::optional<std::filesystem::path> find(const std::string& iconName, int size, int scale = 1);

private:
    struct Directory {
        enum class Type { fixed, scalable, threshold };
        std::string name;
        Type type = Type::threshold;
        int size = 0;
        int minSize = 0;
        int maxSize = 0;
        int threshold = 2;
        int scale = 1;
    };
    struct Theme {
        std::vector<Directory> directories;
        std::vector<std::string> parents;
    };

    const Theme* theme(const std::string& name);
    std::optional<std::filesystem::path> findInTheme(const std::string& iconName, int size, int scale,
                                                     const std::string& themeName, std::set<std::string>& visited);
    std::optional<std::filesystem::path> lookupIcon(const std::string& iconName, int size, int scale,
                                                    const std::string& themeName, const Theme& inTheme);
    std::optional<std::filesystem::path> lookupFallbackIcon(const std::string& iconName);
    static bool matchesSize(const Directory& directory, int size, int scale);
    static long sizeDistance(const Directory& directory, int size, int scale);

    std::vector<std::filesystem::path> baseDirectories_;
    std::string themeName_;
    std::mutex mutex_;
    // None: the theme has no index in any base folder.
    std::map<std::string, std::optional<Theme>> themes_;
};

}  // namespace vindrel
