#include "VindrelPlatform/Xdg/IconThemeLookup.hpp"

#include <charconv>
#include <cstdlib>
#include <system_error>

#include "VindrelCore/Support/AtomicFile.hpp"
#include "VindrelPlatform/Xdg/DesktopEntry.hpp"

namespace vindrel {

namespace {

constexpr const char* fallbackTheme = "hicolor";
constexpr const char* extensions[] = {".png", ".svg", ".xpm"};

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
    if (error != std::errc() || end != last || value < 0 || value > 65536) return std::nullopt;
    return value;
}

bool isFile(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) && !error;
}

}  // namespace

IconThemeLookup::IconThemeLookup(std::vector<std::filesystem::path> baseDirectories, std::string themeName)
    : baseDirectories_(std::move(baseDirectories)), themeName_(std::move(themeName)) {}

std::vector<std::filesystem::path> IconThemeLookup::baseDirectoriesFromEnvironment() {
    std::vector<std::filesystem::path> directories;
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
        directories.push_back(std::filesystem::path(home) / ".icons");
    for (const auto& data : DesktopEntry::dataDirectories()) directories.push_back(data / "icons");
    directories.emplace_back("/usr/share/pixmaps");
    return directories;
}

const IconThemeLookup::Theme* IconThemeLookup::theme(const std::string& name) {
    if (const auto found = themes_.find(name); found != themes_.end()) return found->second ? &*found->second : nullptr;
    std::optional<Theme> result;
    for (const auto& base : baseDirectories_) {
        const auto contents = readRegularFile(base / name / "index.theme", maximumIndexBytes);
        if (!contents) continue;
        const auto groups = DesktopEntry::groups(*contents);
        const auto main = groups.find("Icon Theme");
        if (main == groups.end()) continue;
        result.emplace();
        if (const auto inherits = main->second.find("Inherits"); inherits != main->second.end())
            result->parents = commaSeparated(inherits->second);
        const auto listed = main->second.find("Directories");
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
            directory.minSize = number(group->second, "MinSize").value_or(*size);
            directory.maxSize = number(group->second, "MaxSize").value_or(*size);
            directory.threshold = number(group->second, "Threshold").value_or(2);
            directory.scale = number(group->second, "Scale").value_or(1);
            result->directories.push_back(std::move(directory));
        }
        break;
    }
    const auto inserted = themes_.emplace(name, std::move(result)).first;
    return inserted->second ? &*inserted->second : nullptr;
}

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

std::optional<std::filesystem::path> IconThemeLookup::lookupIcon(const std::string& iconName, int size, int scale,
                                                                 const std::string& themeName, const Theme& inTheme) {
    for (const Directory& directory : inTheme.directories) {
        if (!matchesSize(directory, size, scale)) continue;
        for (const auto& base : baseDirectories_) {
            for (const char* extension : extensions) {
                auto path = base / themeName / directory.name / (iconName + extension);
                if (isFile(path)) return path;
            }
        }
    }
    std::optional<std::filesystem::path> closest;
    long closestDistance = 0;
    for (const Directory& directory : inTheme.directories) {
        const long distance = sizeDistance(directory, size, scale);
        // Only a nearer folder replaces what was found: the first among equals stays.
        if (closest && distance >= closestDistance) continue;
        for (const auto& base : baseDirectories_) {
            bool found = false;
            for (const char* extension : extensions) {
                auto path = base / themeName / directory.name / (iconName + extension);
                if (!isFile(path)) continue;
                closest = std::move(path);
                closestDistance = distance;
                found = true;
                break;
            }
            if (found) break;
        }
    }
    return closest;
}

std::optional<std::filesystem::path> IconThemeLookup::findInTheme(const std::string& iconName, int size, int scale,
                                                                  const std::string& themeName,
                                                                  std::set<std::string>& visited) {
    // A theme inheriting itself, directly or not, is looked through once.
    if (visited.size() >= maximumInheritedThemes || !visited.insert(themeName).second) return std::nullopt;
    if (themeName.empty() || themeName.find('/') != std::string::npos || themeName == "." || themeName == "..")
        return std::nullopt;
    const Theme* found = theme(themeName);
    if (found == nullptr) return std::nullopt;
    if (auto path = lookupIcon(iconName, size, scale, themeName, *found)) return path;
    const std::vector<std::string> parents = found->parents;
    for (const std::string& parent : parents) {
        if (auto path = findInTheme(iconName, size, scale, parent, visited)) return path;
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> IconThemeLookup::lookupFallbackIcon(const std::string& iconName) {
    for (const auto& base : baseDirectories_) {
        for (const char* extension : extensions) {
            auto path = base / (iconName + extension);
            if (isFile(path)) return path;
        }
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> IconThemeLookup::find(const std::string& iconName, int size, int scale) {
    if (iconName.empty() || iconName.find('/') != std::string::npos || iconName.find('\0') != std::string::npos ||
        size <= 0 || scale <= 0)
        return std::nullopt;
    std::lock_guard lock(mutex_);
    std::set<std::string> visited;
    if (!themeName_.empty()) {
        if (auto path = findInTheme(iconName, size, scale, themeName_, visited)) return path;
    }
    std::set<std::string> fallbackVisited;
    if (auto path = findInTheme(iconName, size, scale, fallbackTheme, fallbackVisited)) return path;
    return lookupFallbackIcon(iconName);
}

}  // namespace vindrel
