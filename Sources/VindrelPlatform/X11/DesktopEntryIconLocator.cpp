#include "VindrelPlatform/X11/DesktopEntryIconLocator.hpp"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <system_error>

#include "VindrelCore/Support/AtomicFile.hpp"
#include "VindrelPlatform/Xdg/DesktopEntry.hpp"

namespace vindrel {

namespace {

// Classes remembered at most; a client inventing classes cannot grow the memory without bound.
constexpr std::size_t maximumRememberedApplications = 4096;

std::string asciiLowercase(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return result;
}

// A string value with its escapes read; a name is shown on one line, so line breaks and tabs become spaces.
std::string unescapedName(std::string_view value) {
    std::string result;
    for (std::size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        if (c == '\\' && i + 1 < value.size()) {
            switch (value[++i]) {
                case 's':
                case 'n':
                case 't':
                case 'r': c = ' '; break;
                case '\\': c = '\\'; break;
                default: result += '\\'; c = value[i];
            }
        }
        result += c;
    }
    return result;
}

std::optional<std::string> nonEmpty(const std::map<std::string, std::string>& group, const std::string& key) {
    const auto found = group.find(key);
    if (found == group.end() || found->second.empty()) return std::nullopt;
    return found->second;
}

std::string messagesLocale() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') return value;
    }
    return {};
}

}  // namespace

DesktopEntryIconLocator::DesktopEntryIconLocator(std::vector<std::filesystem::path> dataDirectories,
                                                 std::string locale)
    : dataDirectories_(std::move(dataDirectories)), locale_(std::move(locale)) {}

std::shared_ptr<DesktopEntryIconLocator> DesktopEntryIconLocator::fromEnvironment() {
    return std::make_shared<DesktopEntryIconLocator>(DesktopEntry::dataDirectories(), messagesLocale());
}

const std::shared_ptr<DesktopEntryIconLocator>& DesktopEntryIconLocator::standard() {
    static const std::shared_ptr<DesktopEntryIconLocator> instance = fromEnvironment();
    return instance;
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

std::vector<std::string> DesktopEntryIconLocator::localeKeys(std::string_view locale) {
    // lang_COUNTRY.ENCODING@MODIFIER: the encoding never takes part in the match.
    std::string_view modifier;
    if (const std::size_t at = locale.find('@'); at != std::string_view::npos) {
        modifier = locale.substr(at);
        locale = locale.substr(0, at);
    }
    if (const std::size_t dot = locale.find('.'); dot != std::string_view::npos) locale = locale.substr(0, dot);
    if (locale.empty() || locale == "C" || locale == "POSIX") return {};
    std::string_view language = locale;
    std::string_view country;
    if (const std::size_t underscore = locale.find('_'); underscore != std::string_view::npos) {
        language = locale.substr(0, underscore);
        country = locale.substr(underscore);
    }
    std::vector<std::string> keys;
    const std::string withCountry = std::string(language) + std::string(country);
    if (!country.empty() && !modifier.empty()) keys.push_back(withCountry + std::string(modifier));
    if (!country.empty()) keys.push_back(withCountry);
    if (!modifier.empty()) keys.push_back(std::string(language) + std::string(modifier));
    keys.emplace_back(language);
    return keys;
}

DesktopEntryIconLocator::EntryKeys DesktopEntryIconLocator::parse(std::string_view contents, std::string_view locale) {
    EntryKeys keys;
    const auto group = DesktopEntry::mainGroup(contents);
    keys.icon = nonEmpty(group, "Icon");
    keys.startupWMClass = nonEmpty(group, "StartupWMClass");
    keys.type = nonEmpty(group, "Type");
    for (const std::string& key : localeKeys(locale)) {
        if ((keys.name = nonEmpty(group, "Name[" + key + "]"))) break;
    }
    if (!keys.name) keys.name = nonEmpty(group, "Name");
    if (keys.name) keys.name = unescapedName(*keys.name);
    return keys;
}

std::optional<DesktopEntryIconLocator::EntryKeys> DesktopEntryIconLocator::read(const std::filesystem::path& path,
                                                                                std::string_view locale) {
    const std::string fileName = path.filename().string();
    if (fileName.size() <= 8 || fileName.compare(fileName.size() - 8, 8, ".desktop") != 0) return std::nullopt;
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error) || error) return std::nullopt;
    const auto contents = readRegularFile(path, maximumEntryBytes);
    if (!contents) return std::nullopt;
    return parse(*contents, locale);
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

void DesktopEntryIconLocator::buildIndexLocked() {
    indexed_ = true;
    std::set<std::string> seen;
    for (const auto& dataDirectory : dataDirectories_) {
        const std::filesystem::path folder = dataDirectory / "applications";
        std::error_code error;
        std::filesystem::recursive_directory_iterator walk(
            folder, std::filesystem::directory_options::skip_permission_denied, error);
        if (error) continue;
        // Sorted by id, so that which of a folder's entries comes first never depends on the file system.
        std::vector<std::pair<std::string, std::filesystem::path>> listed;
        std::size_t visited = 0;
        for (auto it = walk; it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            if (error || ++visited > maximumEntriesPerFolder) break;
            if (it.depth() >= maximumFolderDepth) it.disable_recursion_pending();
            const std::filesystem::path& path = it->path();
            if (path.extension() != ".desktop") continue;
            std::string id = path.lexically_relative(folder).generic_string();
            std::replace(id.begin(), id.end(), '/', '-');
            listed.emplace_back(std::move(id), path);
        }
        std::sort(listed.begin(), listed.end());
        for (auto& [id, path] : listed) {
            if (seen.contains(id)) continue;
            std::optional<EntryKeys> keys = read(path, locale_);
            if (!keys) continue;
            // Whatever keys it holds, a later folder's entry of this id is shadowed.
            seen.insert(id);
            entries_.push_back(Entry{id, path, std::move(*keys)});
        }
    }
    for (std::size_t index = 0; index < entries_.size(); ++index) {
        const Entry& entry = entries_[index];
        if (entry.keys.startupWMClass) byStartupWMClass_.try_emplace(asciiLowercase(*entry.keys.startupWMClass), index);
        const std::string_view id(entry.desktopFileId);
        byDesktopFileId_.try_emplace(asciiLowercase(id.substr(0, id.size() - 8)), index);
    }
}

std::optional<std::size_t> DesktopEntryIconLocator::matchLocked(const std::string& wmClass,
                                                                const std::string& instanceName) const {
    for (const auto* index : {&byStartupWMClass_, &byDesktopFileId_}) {
        for (const std::string* name : {&wmClass, &instanceName}) {
            if (name->empty()) continue;
            if (const auto found = index->find(asciiLowercase(*name)); found != index->end()) return found->second;
        }
    }
    return std::nullopt;
}

std::optional<DesktopEntryIconLocator::Entry> DesktopEntryIconLocator::application(const std::string& wmClass,
                                                                                   const std::string& instanceName) {
    std::lock_guard lock(mutex_);
    if (!indexed_) buildIndexLocked();
    const std::optional<std::size_t> found = matchLocked(wmClass, instanceName);
    if (!wmClass.empty()) {
        if (applications_.size() >= maximumRememberedApplications && !applications_.contains(wmClass))
            applications_.clear();
        applications_[wmClass] = found;
    }
    if (!found) return std::nullopt;
    return entries_[*found];
}

std::optional<DesktopEntryIconLocator::Entry> DesktopEntryIconLocator::installedApplication(
    const std::string& bundleIdentifier) {
    std::lock_guard lock(mutex_);
    if (!indexed_) buildIndexLocked();
    const auto remembered = applications_.find(bundleIdentifier);
    const std::optional<std::size_t> found =
        remembered != applications_.end() ? remembered->second : matchLocked(bundleIdentifier, {});
    if (!found) return std::nullopt;
    return entries_[*found];
}

std::optional<ApplicationIconLocation> DesktopEntryIconLocator::icon(const std::string& bundleIdentifier) {
    const std::optional<Entry> found = installedApplication(bundleIdentifier);
    if (!found || !found->keys.icon) return std::nullopt;
    return location(*found->keys.icon);
}

std::optional<std::filesystem::path> DesktopEntryIconLocator::entry(const std::string& bundleIdentifier) {
    const std::optional<Entry> found = installedApplication(bundleIdentifier);
    if (!found) return std::nullopt;
    return found->path;
}

}  // namespace vindrel
