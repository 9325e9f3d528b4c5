#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace vindrel {

// The file of a named icon, found as the freedesktop icon theme lookup finds it: in the chosen theme and the
// themes it inherits, then in "hicolor" (unless the chosen theme already inherits it), then among the unthemed
// icons of the base folders; in each theme a folder made for the size first, else the folder whose size is
// nearest. Extensions are tried in the order png, svg, xpm; a name given with one of them ("foo.png", as older
// entries write it) is looked up without it. Icon names come from other programs' entries: a name holding '/'
// or a NUL finds nothing.
//
// A theme's folders are listed once, at its first lookup, and every answer is kept, a miss too: a repeated
// lookup touches no file. invalidate() forgets it all, for icons installed since. Themes' indexes are read
// capped in size. Any thread.
class IconThemeLookup {
public:
    static constexpr std::size_t maximumIndexBytes = 256 * 1024;
    static constexpr std::size_t maximumInheritedThemes = 16;
    // Icon files remembered at most per theme, and answers at most; a huge folder costs bounded memory.
    static constexpr std::size_t maximumIndexedFiles = 256 * 1024;
    static constexpr std::size_t maximumRememberedAnswers = 4096;

    // The base folders in order; the theme the user chose (empty: none, so "hicolor" alone).
    IconThemeLookup(std::vector<std::filesystem::path> baseDirectories, std::string themeName);
    // $HOME/.icons, the "icons" folder of each XDG data folder, then /usr/share/pixmaps.
    static std::vector<std::filesystem::path> baseDirectoriesFromEnvironment();

    // The icon at `size` pixels of `scale`; none when no theme nor base folder has it.
    std::optional<std::filesystem::path> find(const std::string& iconName, int size, int scale = 1);
    // Forgets the folders listed and the answers given; the next lookup lists them again.
    void invalidate();
    // Folders listed and index files read so far: what lookups cost the file system.
    std::uint64_t fileSystemReadCount() const;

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
    // One icon file: its folder among the theme's, its base folder and its extension, by index.
    struct Candidate {
        std::uint32_t directory = 0;
        std::uint32_t base = 0;
        std::uint32_t extension = 0;
        auto operator<=>(const Candidate&) const = default;
    };
    struct Theme {
        std::string name;
        std::vector<Directory> directories;
        std::vector<std::string> parents;
        // By icon name without extension, in lookup order: folder, then base folder, then extension.
        std::unordered_map<std::string, std::vector<Candidate>> icons;
    };

    std::optional<Theme> readTheme(const std::string& name);
    void indexTheme(Theme& theme);
    const std::vector<Theme>& chainLocked();
    std::optional<std::filesystem::path> lookupIcon(const Theme& theme, const std::string& iconName, int size,
                                                    int scale) const;
    std::optional<std::filesystem::path> lookupFallbackIcon(const std::string& iconName);
    static bool matchesSize(const Directory& directory, int size, int scale);
    static long sizeDistance(const Directory& directory, int size, int scale);

    std::vector<std::filesystem::path> baseDirectories_;
    std::string themeName_;
    mutable std::mutex mutex_;
    // The themes looked through, in lookup order (the chosen one and its ancestors depth first, "hicolor"
    // last), each once; none until the first lookup.
    std::optional<std::vector<Theme>> chain_;
    // The unthemed icons of the base folders: by name, (base folder, extension) in lookup order.
    std::optional<std::unordered_map<std::string, std::vector<Candidate>>> fallbackIcons_;
    std::unordered_map<std::string, std::optional<std::filesystem::path>> answers_;
    std::uint64_t fileSystemReads_ = 0;
};

}  // namespace vindrel
