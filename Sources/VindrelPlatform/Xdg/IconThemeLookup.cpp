/*
 * Finds icon files by name, size and scale from an index held in memory, so that repeated lookups
 * need no disk access. find() asks the themes in chain order, then the loose icons of the base
 * folders, and remembers the answer. The chain is built on first use: readTheme() parses a theme's
 * index, indexTheme() maps icon names to candidates in its folders, and the inherited themes
 * follow. One mutex covers the chain, the loose icons and the answers, and they last until
 * invalidate() drops them together.
 */
#include "VindrelPlatform/Xdg/IconThemeLookup.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <map>
#include <set>
#include <string_view>

#include "VindrelCore/Support/AtomicFile.hpp"
#include "VindrelPlatform/Xdg/DesktopEntry.hpp"

namespace vindrel {

namespace {

constexpr const char* fallbackTheme = "hicolor";
// Candidates store an index into this array, and paths are rebuilt from it.
constexpr std::string_view extensions[] = {".png", ".svg", ".xpm"};

// Empty items are dropped: "a, ,b," gives "a" and "b".
std::vector<std::string> commaSeparated(const std::string& value) {
    std::vector<std::string> items;
    std::size_t start = 0;
    while (start <= value.size()) {
        const std::size_t end = std::min(value.find(',', start), value.size());
        std::string item = value.substr(start, end - start);
        while (!item.empty() && item.front() == ' ') item.erase(item.begin());
        while (!item.empty() && item.back() == ' ') item.pop_back();
        if (!item.empty()) items.push_back(std::move(item));
        start = end + 1;
    }
    return items;
}

std::optional<int> number(const std::map<std::string, std::string>& group, const char* key) {
    const auto found = group.find(key);
    if (found == group.end()) return std::nullopt;
    int value = 0;
    const auto* first = found->second.data();
    const auto* last = first + found->second.size();
    const auto [end, error] = std::from_chars(first, last, value);
    // The whole value must be digits, so "48px" is refused. The upper bound also keeps sums such
    // as size plus threshold far inside an int.
    if (error != std::errc() || end != last || value < 0 || value > 65536) return std::nullopt;
    return value;
}

// The index of the icon extension a file name ends with, and the name without it.
std::optional<std::pair<std::uint32_t, std::string_view>> iconFile(std::string_view fileName) {
    for (std::uint32_t index = 0; index < std::size(extensions); ++index) {
        const std::string_view extension = extensions[index];
        // The strict comparison refuses a file called just ".png", which would leave an empty icon
        // name.
        if (fileName.size() > extension.size() && fileName.ends_with(extension))
            return std::pair{index, fileName.substr(0, fileName.size() - extension.size())};
    }
    return std::nullopt;
}

// Keeps a folder name from an index inside the theme's own folder. The empty component also rules
// out names such as "a//b" or "a/".
bool isPlainComponent(std::string_view component) {
    return !component.empty() && component != "." && component != "..";
}

// One folder's entries: its subfolders and its regular files (links followed), read in one pass.
struct Listing {
    std::set<std::string, std::less<>> folders;
    std::vector<std::string> files;
};

// None when the folder cannot be opened. `reads` counts the attempt either way.
std::optional<Listing> list(const std::filesystem::path& path, std::uint64_t& reads) {
    ++reads;
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return std::nullopt;
    // On success the stream owns the descriptor and closedir() closes it; the failure path must
    // close it by hand.
    DIR* folder = ::fdopendir(descriptor);
    if (folder == nullptr) {
        ::close(descriptor);
        return std::nullopt;
    }
    Listing listing;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        unsigned char type = entry->d_type;
        // Links and file systems that do not say are asked once, here, rather than at every lookup.
        if (type == DT_LNK || type == DT_UNKNOWN) {
            struct stat status {};
            // Follows the link, so a dangling one fails here and is skipped. What is neither a
            // folder nor a regular file ends up in neither list.
            if (::fstatat(descriptor, entry->d_name, &status, 0) != 0) continue;
            type = S_ISDIR(status.st_mode) ? DT_DIR : S_ISREG(status.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        if (type == DT_DIR) listing.folders.emplace(name);
        if (type == DT_REG) listing.files.emplace_back(name);
    }
    ::closedir(folder);
    return listing;
}

}  // namespace

IconThemeLookup::IconThemeLookup(std::vector<std::filesystem::path> baseDirectories, std::string themeName)
    : baseDirectories_(std::move(baseDirectories)), themeName_(std::move(themeName)) {}

// The order matters: the first folder with a usable index.theme defines a theme, and loose icons
// are gathered in this order too.
std::vector<std::filesystem::path> IconThemeLookup::baseDirectoriesFromEnvironment() {
    std::vector<std::filesystem::path> directories;
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
        directories.push_back(std::filesystem::path(home) / ".icons");
    for (const auto& data : DesktopEntry::dataDirectories()) directories.push_back(data / "icons");
    directories.emplace_back("/usr/share/pixmaps");
    return directories;
}

std::optional<IconThemeLookup::Theme> IconThemeLookup::readTheme(const std::string& name) {
    // Names also come from the Inherits key of a file, so one that is not a single path component
    // is refused before it is joined to a path.
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") return std::nullopt;
    // The first index with an "Icon Theme" group describes the theme, and later ones are not read.
    // The icons themselves are still collected from all base folders by indexTheme().
    for (const auto& base : baseDirectories_) {
        ++fileSystemReads_;
        const auto contents = readRegularFile(base / name / "index.theme", maximumIndexBytes);
        if (!contents) continue;
        const auto groups = DesktopEntry::groups(*contents);
        const auto main = groups.find("Icon Theme");
        if (main == groups.end()) continue;
        Theme theme;
        theme.name = name;
        if (const auto inherits = main->second.find("Inherits"); inherits != main->second.end())
            theme.parents = commaSeparated(inherits->second);
        const auto listed = main->second.find("Directories");
        // The listed order is kept, because a candidate refers to its folder by position in
        // theme.directories. A listed folder without a group of its own is left out.
        for (const std::string& directoryName : listed == main->second.end() ? std::vector<std::string>{}
                                                                             : commaSeparated(listed->second)) {
            const auto group = groups.find(directoryName);
            if (group == groups.end()) continue;
            const auto size = number(group->second, "Size");
            // A folder without its size cannot be matched to one.
            if (!size) continue;
            Directory directory;
            directory.name = directoryName;
            directory.size = *size;
            const auto type = group->second.find("Type");
            if (type != group->second.end() && type->second == "Fixed") directory.type = Directory::Type::fixed;
            if (type != group->second.end() && type->second == "Scalable") directory.type = Directory::Type::scalable;
            // Missing limits fall back to the size itself, the threshold to 2 and the scale to 1.
            // A threshold folder stating just Size=48 thus serves 46 to 50 at scale 1.
            directory.minSize = number(group->second, "MinSize").value_or(*size);
            directory.maxSize = number(group->second, "MaxSize").value_or(*size);
            directory.threshold = number(group->second, "Threshold").value_or(2);
            directory.scale = number(group->second, "Scale").value_or(1);
            theme.directories.push_back(std::move(directory));
        }
        indexTheme(theme);
        return theme;
    }
    return std::nullopt;
}

// Fills theme.icons, from icon name to the files that carry it, by checking the theme's folders
// under each base folder. Afterwards lookupIcon() works from memory alone.
void IconThemeLookup::indexTheme(Theme& theme) {
    // Counts across all base folders, so the limit holds for the theme as a whole.
    std::size_t indexed = 0;
    for (std::uint32_t base = 0; base < baseDirectories_.size(); ++base) {
        const std::filesystem::path root = baseDirectories_[base] / theme.name;
        // Each folder is listed once, its parents first: a folder the index names but no parent holds costs
        // nothing more, and most of "hicolor"'s are such.
        std::map<std::string, std::optional<Listing>, std::less<>> listings;
        const auto listingOf = [&](const std::string& relative) -> const std::optional<Listing>& {
            const auto found = listings.find(relative);
            if (found != listings.end()) return found->second;
            // A failed listing is stored as well, so a missing folder is tried once. References
            // handed out stay valid while the map grows.
            return listings.emplace(relative, list(root / relative, fileSystemReads_)).first->second;
        };
        // This base folder does not hold the theme; the one failed open is all it costs.
        if (!listingOf("")) continue;
        for (std::uint32_t directory = 0; directory < theme.directories.size(); ++directory) {
            const std::string& name = theme.directories[directory].name;
            std::string parent;
            bool present = true;
            std::size_t start = 0;
            // For "48x48/apps" the root listing must hold "48x48", then the listing of "48x48"
            // must hold "apps". The walk stops at the first component not found, before anything
            // below it is opened.
            while (present && start <= name.size()) {
                const std::size_t end = std::min(name.find('/', start), name.size());
                const std::string_view component = std::string_view(name).substr(start, end - start);
                const auto& listing = listingOf(parent);
                present = isPlainComponent(component) && listing && listing->folders.contains(component);
                if (!parent.empty()) parent += '/';
                parent += component;
                start = end + 1;
            }
            if (!present) continue;
            const auto& listing = listingOf(parent);
            if (!listing) continue;
            for (const std::string& file : listing->files) {
                const auto icon = iconFile(file);
                if (!icon || indexed >= maximumIndexedFiles) continue;
                ++indexed;
                theme.icons[std::string(icon->second)].push_back(Candidate{directory, base, icon->first});
            }
        }
    }
    // The files were gathered base folder by base folder; sorting brings each icon's candidates
    // into the order lookupIcon() relies on.
    for (auto& [name, candidates] : theme.icons) std::sort(candidates.begin(), candidates.end());
}

// The caller holds mutex_. The reference is good until invalidate() resets the chain, so it must
// not outlive the lock.
const std::vector<IconThemeLookup::Theme>& IconThemeLookup::chainLocked() {
    if (chain_) return *chain_;
    // Set before the walk, so a chain that turns out empty is remembered too and not searched for
    // again.
    chain_.emplace();
    std::set<std::string> visited;
    // Depth first, each theme once, so a theme inheriting itself, directly or not, ends the walk there.
    const auto walk = [&](const auto& self, const std::string& name) -> void {
        // A name counts as visited even when no theme is found for it, and counts towards the
        // limit.
        if (visited.size() >= maximumInheritedThemes || !visited.insert(name).second) return;
        std::optional<Theme> theme = readTheme(name);
        if (!theme) return;
        // Copied, since the theme is moved into the chain next, and the chain may relocate its
        // themes as the recursion adds more.
        const std::vector<std::string> parents = theme->parents;
        chain_->push_back(std::move(*theme));
        for (const std::string& parent : parents) self(self, parent);
    };
    if (!themeName_.empty()) walk(walk, themeName_);
    // Looked through last, once, whether or not the chosen theme inherits it.
    if (!visited.contains(fallbackTheme)) {
        // A walk that reached the limit would otherwise turn the fallback theme away at once.
        visited.clear();
        walk(walk, fallbackTheme);
    }
    return *chain_;
}

// Whether a folder serves the size as it is. The scale must be equal: a 64 folder at scale 1 does
// not match size 32 at scale 2, though the pixels agree.
bool IconThemeLookup::matchesSize(const Directory& directory, int size, int scale) {
    if (directory.scale != scale) return false;
    switch (directory.type) {
        case Directory::Type::fixed: return directory.size == size;
        case Directory::Type::scalable: return directory.minSize <= size && size <= directory.maxSize;
        case Directory::Type::threshold:
            return directory.size - directory.threshold <= size && size <= directory.size + directory.threshold;
    }
    return false;
}

// How far a folder is from the wanted size, 0 when within its range. Size 32 at scale 2 wants 64
// pixels: a fixed 48 folder at scale 1 is 16 away, and a fixed 32 folder at scale 2 is 0 away.
long IconThemeLookup::sizeDistance(const Directory& directory, int size, int scale) {
    // In pixels of the screen, so that a folder of another scale competes fairly.
    const long wanted = static_cast<long>(size) * scale;
    const long directoryScale = directory.scale;
    switch (directory.type) {
        case Directory::Type::fixed: return std::labs(directory.size * directoryScale - wanted);
        case Directory::Type::scalable:
            if (wanted < directory.minSize * directoryScale) return directory.minSize * directoryScale - wanted;
            if (wanted > directory.maxSize * directoryScale) return wanted - directory.maxSize * directoryScale;
            return 0;
        case Directory::Type::threshold:
            if (wanted < (directory.size - directory.threshold) * directoryScale)
                return (directory.size - directory.threshold) * directoryScale - wanted;
            if (wanted > (directory.size + directory.threshold) * directoryScale)
                return wanted - (directory.size + directory.threshold) * directoryScale;
            return 0;
    }
    return 0;
}

// Looks for a folder that fits, then settles for the nearest. An icon the theme has in some size
// is therefore always answered here, and find() does not go on to a parent theme that might hold
// the exact size.
std::optional<std::filesystem::path> IconThemeLookup::lookupIcon(const Theme& theme, const std::string& iconName,
                                                                 int size, int scale) const {
    const auto found = theme.icons.find(iconName);
    if (found == theme.icons.end()) return std::nullopt;
    const auto path = [&](const Candidate& candidate) {
        return baseDirectories_[candidate.base] / theme.name / theme.directories[candidate.directory].name /
               (iconName + std::string(extensions[candidate.extension]));
    };
    // Candidates come in folder order, so the first whose folder fits is the one a walk of the folders finds.
    for (const Candidate& candidate : found->second) {
        if (matchesSize(theme.directories[candidate.directory], size, scale)) return path(candidate);
    }
    const Candidate* closest = nullptr;
    long closestDistance = 0;
    for (const Candidate& candidate : found->second) {
        const long distance = sizeDistance(theme.directories[candidate.directory], size, scale);
        // Only a nearer folder replaces what was found: the first among equals stays.
        if (closest != nullptr && distance >= closestDistance) continue;
        closest = &candidate;
        closestDistance = distance;
    }
    return closest == nullptr ? std::nullopt : std::optional(path(*closest));
}

// Serves icons lying directly in the base folders, outside any theme, whatever size was asked for.
// The listing is made at the first miss in the themes and kept. The caller holds mutex_.
std::optional<std::filesystem::path> IconThemeLookup::lookupFallbackIcon(const std::string& iconName) {
    if (!fallbackIcons_) {
        fallbackIcons_.emplace();
        std::size_t indexed = 0;
        for (std::uint32_t base = 0; base < baseDirectories_.size(); ++base) {
            const auto listing = list(baseDirectories_[base], fileSystemReads_);
            if (!listing) continue;
            for (const std::string& file : listing->files) {
                const auto icon = iconFile(file);
                if (!icon || indexed >= maximumIndexedFiles) continue;
                ++indexed;
                (*fallbackIcons_)[std::string(icon->second)].push_back(Candidate{0, base, icon->first});
            }
        }
        for (auto& [name, candidates] : *fallbackIcons_) std::sort(candidates.begin(), candidates.end());
    }
    const auto found = fallbackIcons_->find(iconName);
    if (found == fallbackIcons_->end() || found->second.empty()) return std::nullopt;
    // The folder number of these candidates is a filler 0 and is not used for the path.
    const Candidate& first = found->second.front();
    return baseDirectories_[first.base] / (iconName + std::string(extensions[first.extension]));
}

std::optional<std::filesystem::path> IconThemeLookup::find(const std::string& iconName, int size, int scale) {
    // The name becomes part of a file name, so it must be a single path component without a null
    // byte.
    if (iconName.empty() || iconName.find('/') != std::string::npos || iconName.find('\0') != std::string::npos ||
        size <= 0 || scale <= 0)
        return std::nullopt;
    // Older entries name the file ("foo.png"); the theme knows the icon.
    std::string name = iconName;
    // "foo.png" is cut to "foo". One extension is removed, so "foo.svg.png" becomes "foo.svg".
    if (const auto icon = iconFile(name)) name.resize(icon->second.size());
    // The last two fields are digits alone, so different requests cannot share a key.
    const std::string key = name + '\n' + std::to_string(size) + '\n' + std::to_string(scale);
    // Held through the disk reads of a first lookup, so other threads wait for the index instead
    // of building it twice.
    std::lock_guard lock(mutex_);
    if (const auto answered = answers_.find(key); answered != answers_.end()) return answered->second;
    std::optional<std::filesystem::path> result;
    for (const Theme& theme : chainLocked()) {
        if ((result = lookupIcon(theme, name, size, scale))) break;
    }
    if (!result) result = lookupFallbackIcon(name);
    // Emptied as a whole when full. Forgotten answers are worked out again from the index in
    // memory.
    if (answers_.size() >= maximumRememberedAnswers) answers_.clear();
    // Misses are stored too, so an icon installed later is not found until invalidate() is called.
    answers_.emplace(key, result);
    return result;
}

// The answers derive from the other two, so all three go together. The next find() reads the disk
// again, for the same theme name and base folders.
void IconThemeLookup::invalidate() {
    std::lock_guard lock(mutex_);
    chain_.reset();
    fallbackIcons_.reset();
    answers_.clear();
}

// Counts index files tried and folders opened, failures included, over the object's life;
// invalidate() does not reset it.
std::uint64_t IconThemeLookup::fileSystemReadCount() const {
    std::lock_guard lock(mutex_);
    return fileSystemReads_;
}

}  // namespace vindrel
