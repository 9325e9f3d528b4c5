#include "VindrelPlatform/X11/DesktopEntryIconLocator.hpp"

#include <cstdlib>
#include <fstream>
#include <system_error>

#include "VindrelPlatform/Xdg/DesktopEntry.hpp"

namespace vindrel {

namespace {

std::vector<std::filesystem::path> splitPaths(const char* value, const char* fallback) {
    const std::string text = value != nullptr && *value != '\0' ? value : fallback;
    std::vector<std::filesystem::path> paths;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(':', start), text.size());
        const std::string part = text.substr(start, end - start);
        // Relative entries are invalid in these variables and ignored.
        if (!part.empty() && part.front() == '/') paths.emplace_back(part);
        start = end + 1;
    }
    return paths;
}

std::optional<std::string> readCapped(const std::filesystem::path& path, std::size_t cap) {
    std::ifstream stream(path, std::ios::binary);
    if (!stream) return std::nullopt;
    std::string contents(cap + 1, '\0');
    stream.read(contents.data(), static_cast<std::streamsize>(contents.size()));
    const auto read = static_cast<std::size_t>(stream.gcount());
    if (read > cap) return std::nullopt;
    contents.resize(read);
    return contents;
}

}  // namespace

DesktopEntryIconLocator::DesktopEntryIconLocator(std::vector<std::filesystem::path> dataDirectories)
    : dataDirectories_(std::move(dataDirectories)) {}

DesktopEntryIconLocator DesktopEntryIconLocator::fromEnvironment() {
    std::vector<std::filesystem::path> directories;
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome != nullptr && dataHome[0] == '/') {
        directories.emplace_back(dataHome);
    } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        directories.push_back(std::filesystem::path(home) / ".local" / "share");
    }
    for (auto& path : splitPaths(std::getenv("XDG_DATA_DIRS"), "/usr/local/share:/usr/share")) {
        directories.push_back(std::move(path));
    }
    return DesktopEntryIconLocator(std::move(directories));
}

bool DesktopEntryIconLocator::isAcceptableIdentifier(std::string_view identifier) {
    if (identifier.empty() || identifier.size() > 255) return false;
    for (const char c : identifier) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

DesktopEntryIconLocator::EntryKeys DesktopEntryIconLocator::parse(std::string_view contents) {
    EntryKeys keys;
    const auto group = DesktopEntry::mainGroup(contents);
    if (const auto icon = group.find("Icon"); icon != group.end() && !icon->second.empty()) keys.icon = icon->second;
    if (const auto wmClass = group.find("StartupWMClass"); wmClass != group.end() && !wmClass->second.empty())
        keys.startupWMClass = wmClass->second;
    if (const auto type = group.find("Type"); type != group.end() && !type->second.empty()) keys.type = type->second;
    if (const auto name = group.find("Name"); name != group.end() && !name->second.empty()) keys.name = name->second;
    return keys;
}

std::optional<DesktopEntryIconLocator::EntryKeys> DesktopEntryIconLocator::read(const std::filesystem::path& path) {
    const std::string fileName = path.filename().string();
    if (fileName.size() <= 8 || fileName.compare(fileName.size() - 8, 8, ".desktop") != 0) return std::nullopt;
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error) || error) return std::nullopt;
    const std::optional<std::string> contents = readCapped(path, maximumEntryBytes);
    if (!contents) return std::nullopt;
    return parse(*contents);
}

std::optional<ApplicationIconLocation> DesktopEntryIconLocator::location(const std::string& iconValue) {
    if (iconValue.empty() || iconValue.find('\0') != std::string::npos) return std::nullopt;
    if (iconValue.front() == '/') {
        std::error_code error;
        const std::filesystem::path path(iconValue);
        if (!std::filesystem::is_regular_file(path, error) || error) return std::nullopt;
        const std::uintmax_t size = std::filesystem::file_size(path, error);
        if (error || size == 0 || size > maximumImageFileBytes) return std::nullopt;
        return ApplicationIconLocation{ApplicationIconLocation::Kind::imageFile, iconValue};
    }
    // A theme name never names a folder.
    if (iconValue.find('/') != std::string::npos) return std::nullopt;
    return ApplicationIconLocation{ApplicationIconLocation::Kind::themeName, iconValue};
}

void DesktopEntryIconLocator::buildIndex() {
    indexed_ = true;
    for (const auto& dataDirectory : dataDirectories_) {
        std::error_code error;
        std::filesystem::directory_iterator entries(dataDirectory / "applications", error);
        if (error) continue;
        std::size_t seen = 0;
        for (const auto& entry : entries) {
            if (++seen > maximumEntriesPerFolder) break;
            const std::optional<EntryKeys> read = DesktopEntryIconLocator::read(entry.path());
            if (!read) continue;
            const EntryKeys& keys = *read;
            const std::string fileName = entry.path().filename().string();
            entryByFileName_.emplace(fileName, entry.path());
            if (keys.startupWMClass) entryByWMClass_.emplace(*keys.startupWMClass, entry.path());
            if (!keys.icon) continue;
            iconByFileName_.emplace(fileName, *keys.icon);
            if (keys.startupWMClass) iconByWMClass_.emplace(*keys.startupWMClass, *keys.icon);
        }
    }
}

std::optional<ApplicationIconLocation> DesktopEntryIconLocator::icon(const std::string& bundleIdentifier) {
    if (!isAcceptableIdentifier(bundleIdentifier)) return std::nullopt;
    if (!indexed_) buildIndex();
    if (auto found = iconByFileName_.find(bundleIdentifier + ".desktop"); found != iconByFileName_.end()) {
        return location(found->second);
    }
    if (auto found = iconByWMClass_.find(bundleIdentifier); found != iconByWMClass_.end()) {
        return location(found->second);
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> DesktopEntryIconLocator::entry(const std::string& bundleIdentifier) {
    if (!isAcceptableIdentifier(bundleIdentifier)) return std::nullopt;
    if (!indexed_) buildIndex();
    if (auto found = entryByFileName_.find(bundleIdentifier + ".desktop"); found != entryByFileName_.end()) {
        return found->second;
    }
    if (auto found = entryByWMClass_.find(bundleIdentifier); found != entryByWMClass_.end()) return found->second;
    return std::nullopt;
}

}  // namespace vindrel
