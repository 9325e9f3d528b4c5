/*
 * Resolves an application to its desktop entry, and from there to a name, a path and an icon
 * location. A lookup takes the lock, builds the index if there is none yet, tries the WM_CLASS
 * strings against two hash maps and returns a copy of the entry found. The maps hold positions in
 * one vector of entries, and so does the memory of classes already seen, so replacing the index
 * means matching those classes again. The folder walk reads only members set at construction,
 * which lets a rebuild scan the disk before it takes the lock.
 */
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

// Only A to Z are folded, whatever the process locale, so index keys and the names looked up fold
// the same way. Bytes above 0x7F pass through unchanged.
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
                // An unknown escape keeps its backslash, so \q stays \q, while A\sB reads as "A
                // B". A backslash that ends the value never enters the switch and is kept too.
                default: result += '\\'; c = value[i];
            }
        }
        result += c;
    }
    return result;
}

// An absent key and a key with an empty value give the same answer, so callers fall back in both
// cases.
std::optional<std::string> nonEmpty(const std::map<std::string, std::string>& group, const std::string& key) {
    const auto found = group.find(key);
    if (found == group.end() || found->second.empty()) return std::nullopt;
    return found->second;
}

// The languages names are wanted in: $LANGUAGE's list first, then the locale of messages.
std::string messageLanguages() {
    std::string languages;
    if (const char* value = std::getenv("LANGUAGE"); value != nullptr && *value != '\0') languages = value;
    // Only the first of the three that is set and not empty counts. With LANGUAGE=fr_CA:fr,
    // LANG=de_DE.UTF-8 and the others unset, the result is "fr_CA:fr:de_DE.UTF-8", which
    // localeKeys() takes apart again.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value == nullptr || *value == '\0') continue;
        if (!languages.empty()) languages += ':';
        languages += value;
        break;
    }
    return languages;
}

}  // namespace

DesktopEntryIconLocator::DesktopEntryIconLocator(std::vector<std::filesystem::path> dataDirectories,
                                                 std::string locale)
    : dataDirectories_(std::move(dataDirectories)), locale_(std::move(locale)) {}

std::shared_ptr<DesktopEntryIconLocator> DesktopEntryIconLocator::fromEnvironment() {
    return std::make_shared<DesktopEntryIconLocator>(DesktopEntry::dataDirectories(), messageLanguages());
}

const std::shared_ptr<DesktopEntryIconLocator>& DesktopEntryIconLocator::standard() {
    // A local static is initialised once even when threads race to it. The environment is read at
    // the first call, and later changes to it are not seen.
    static const std::shared_ptr<DesktopEntryIconLocator> instance = fromEnvironment();
    return instance;
}

bool DesktopEntryIconLocator::isAcceptableIdentifier(std::string_view identifier) {
    if (identifier.empty() || identifier.size() > 255) return false;
    for (const char c : identifier) {
        // The ranges are spelled out so that the answer does not vary with the C locale, as
        // isalnum's would.
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

std::vector<std::string> DesktopEntryIconLocator::localeKeys(std::string_view locale) {
    std::vector<std::string> keys;
    const auto add = [&keys](std::string key) {
        // The first occurrence keeps its place: for "fr_CA:fr" the first part adds fr_CA and fr,
        // and the second part finds fr already there.
        if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(std::move(key));
    };
    while (true) {
        const std::size_t colon = locale.find(':');
        std::string_view one = locale.substr(0, colon);
        // lang_COUNTRY.ENCODING@MODIFIER: the encoding never takes part in the match.
        std::string_view modifier;
        // The modifier is cut off before the encoding because it stands last: cutting
        // "sr_RS.UTF-8@latin" at the dot first would lose "@latin". It keeps its '@', and the
        // country below keeps its '_', so the keys are made by plain joining.
        if (const std::size_t at = one.find('@'); at != std::string_view::npos) {
            modifier = one.substr(at);
            one = one.substr(0, at);
        }
        if (const std::size_t dot = one.find('.'); dot != std::string_view::npos) one = one.substr(0, dot);
        // "C" and "POSIX" add no key, so with nothing else in the list parse() goes straight to
        // the plain Name.
        if (!one.empty() && one != "C" && one != "POSIX") {
            std::string_view language = one;
            std::string_view country;
            if (const std::size_t underscore = one.find('_'); underscore != std::string_view::npos) {
                language = one.substr(0, underscore);
                country = one.substr(underscore);
            }
            const std::string withCountry = std::string(language) + std::string(country);
            if (!country.empty() && !modifier.empty()) add(withCountry + std::string(modifier));
            if (!country.empty()) add(withCountry);
            if (!modifier.empty()) add(std::string(language) + std::string(modifier));
            add(std::string(language));
        }
        // With no colon left, substr() above took the whole rest, so this was the last locale.
        if (colon == std::string_view::npos) break;
        locale.remove_prefix(colon + 1);
    }
    return keys;
}

DesktopEntryIconLocator::EntryKeys DesktopEntryIconLocator::parse(std::string_view contents, std::string_view locale) {
    EntryKeys keys;
    const auto group = DesktopEntry::mainGroup(contents);
    keys.icon = nonEmpty(group, "Icon");
    keys.startupWMClass = nonEmpty(group, "StartupWMClass");
    keys.type = nonEmpty(group, "Type");
    // An absent key compares unequal to the text, so only the exact value "true" sets the flag.
    keys.hidden = nonEmpty(group, "Hidden") == "true";
    for (const std::string& key : localeKeys(locale)) {
        // Assigns and tests in one step: the first key with a non-empty value wins, and when none
        // has one the name stays unset for the plain Name below.
        if ((keys.name = nonEmpty(group, "Name[" + key + "]"))) break;
    }
    if (!keys.name) keys.name = nonEmpty(group, "Name");
    if (keys.name) keys.name = unescapedName(*keys.name);
    return keys;
}

std::optional<DesktopEntryIconLocator::EntryKeys> DesktopEntryIconLocator::read(const std::filesystem::path& path,
                                                                                std::string_view locale) {
    const std::string fileName = path.filename().string();
    // The length is tested first because size() - 8 would wrap on a shorter name. A file named
    // just ".desktop" is refused too, so an entry's id is longer than the suffix that readIndex()
    // cuts off.
    if (fileName.size() <= 8 || fileName.compare(fileName.size() - 8, 8, ".desktop") != 0) return std::nullopt;
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error) || error) return std::nullopt;
    const auto contents = readRegularFile(path, maximumEntryBytes);
    if (!contents) return std::nullopt;
    return parse(*contents, locale);
}

std::optional<ApplicationIconLocation> DesktopEntryIconLocator::location(const std::string& iconValue) {
    // A NUL would cut the path short in system calls, so such a value is refused before anything
    // is looked up.
    if (iconValue.empty() || iconValue.find('\0') != std::string::npos) return std::nullopt;
    if (iconValue.front() == '/') {
        std::error_code error;
        const std::filesystem::path path(iconValue);
        if (!std::filesystem::is_regular_file(path, error) || error) return std::nullopt;
        const std::uintmax_t size = std::filesystem::file_size(path, error);
        // An empty file is refused as well as one over the cap, since neither can give an image.
        if (error || size == 0 || size > maximumImageFileBytes) return std::nullopt;
        return ApplicationIconLocation{ApplicationIconLocation::Kind::imageFile, iconValue};
    }
    // A theme name never names a folder.
    if (iconValue.find('/') != std::string::npos) return std::nullopt;
    // Whether a theme holds an icon of this name is not looked up here.
    return ApplicationIconLocation{ApplicationIconLocation::Kind::themeName, iconValue};
}

DesktopEntryIconLocator::Index DesktopEntryIconLocator::readIndex() const {
    Index index;
    std::set<std::string> seen;
    for (const auto& dataDirectory : dataDirectories_) {
        const std::filesystem::path folder = dataDirectory / "applications";
        std::error_code error;
        std::filesystem::recursive_directory_iterator walk(
            folder, std::filesystem::directory_options::skip_permission_denied, error);
        // A data folder without a readable "applications" folder is passed over, and the later
        // ones still count.
        if (error) continue;
        // Sorted by id, so that which of a folder's entries comes first never depends on the file system.
        std::vector<std::pair<std::string, std::filesystem::path>> listed;
        std::size_t visited = 0;
        for (auto it = walk; it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            // Every item visited counts, folders and other files too, so the cap bounds the walk
            // itself and not just the entries. On an error or at the cap the walk of this folder
            // ends, and what was listed so far is kept.
            if (error || ++visited > maximumEntriesPerFolder) break;
            // Items directly in the folder have depth 0, so items down to depth 3 are seen and
            // nothing below them.
            if (it.depth() >= maximumFolderDepth) it.disable_recursion_pending();
            const std::filesystem::path& path = it->path();
            if (path.extension() != ".desktop") continue;
            // A folder is no entry, whatever its name.
            std::error_code kind;
            if (it->is_directory(kind)) continue;
            // The file "tools/viewer.desktop" gets the id "tools-viewer.desktop".
            std::string id = path.lexically_relative(folder).generic_string();
            std::replace(id.begin(), id.end(), '/', '-');
            listed.emplace_back(std::move(id), path);
        }
        std::sort(listed.begin(), listed.end());
        for (auto& [id, path] : listed) {
            // Whatever it holds, and even when it cannot be read, a later folder's entry of this id is shadowed.
            if (!seen.insert(id).second) continue;
            std::optional<EntryKeys> keys = read(path, locale_);
            // An entry without a Type compares unequal to "Application" and is dropped too.
            if (!keys || keys->hidden || keys->type != "Application") continue;
            index.entries.push_back(Entry{id, path, std::move(*keys)});
        }
    }
    // Entries stand in precedence order and try_emplace() never replaces, so of two entries
    // claiming a name the earlier one keeps it. Positions, unlike iterators, need no care when the
    // vector grows or the index is moved.
    for (std::size_t position = 0; position < index.entries.size(); ++position) {
        const Entry& entry = index.entries[position];
        if (entry.keys.startupWMClass)
            index.byStartupWMClass.try_emplace(asciiLowercase(*entry.keys.startupWMClass), position);
        const std::string_view id(entry.desktopFileId);
        index.byDesktopFileId.try_emplace(asciiLowercase(id.substr(0, id.size() - 8)), position);
    }
    return index;
}

void DesktopEntryIconLocator::ensureIndexedLocked() {
    // The first reading runs with the lock held, so other lookups wait for it. It does not advance
    // the generation.
    if (!index_) index_ = readIndex();
}

bool DesktopEntryIconLocator::rebuild() {
    Index fresh = readIndex();
    std::lock_guard lock(mutex_);
    // The maps are derived from the entries, so comparing the entries, order included, is enough.
    // With no index yet there is nothing to compare with, and the rebuild counts as a change.
    const bool changed = !index_ || index_->entries != fresh.entries;
    index_ = std::move(fresh);
    // Positions from the old index mean nothing in the new one. This must follow the assignment
    // above, because matchLocked() reads index_.
    for (auto& [wmClass, application] : applications_) application.entry = matchLocked(wmClass, application.instanceName);
    if (changed) ++generation_;
    return changed;
}

std::uint64_t DesktopEntryIconLocator::generation() const {
    std::lock_guard lock(mutex_);
    return generation_;
}

std::optional<std::size_t> DesktopEntryIconLocator::matchLocked(const std::string& wmClass,
                                                                const std::string& instanceName) const {
    if (!index_) return std::nullopt;
    // For class "Viewer" and instance "main" the tries are StartupWMClass viewer, StartupWMClass
    // main, id viewer, id main. An entry whose StartupWMClass is "main" therefore wins over
    // viewer.desktop.
    for (const auto* index : {&index_->byStartupWMClass, &index_->byDesktopFileId}) {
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
    ensureIndexedLocked();
    const std::optional<std::size_t> found = matchLocked(wmClass, instanceName);
    if (!wmClass.empty()) {
        // A new class arriving at the cap drops the whole memory. Until their windows are seen
        // again, installedApplication() then finds the dropped classes by class alone. A class
        // already known is overwritten without clearing.
        if (applications_.size() >= maximumRememberedApplications && !applications_.contains(wmClass))
            applications_.clear();
        applications_[wmClass] = Application{instanceName, found};
    }
    if (!found) return std::nullopt;
    // A copy is returned, since another thread's rebuild may replace the index as soon as the lock
    // is released.
    return index_->entries[*found];
}

std::optional<DesktopEntryIconLocator::Entry> DesktopEntryIconLocator::installedApplication(
    const std::string& bundleIdentifier) {
    std::lock_guard lock(mutex_);
    ensureIndexedLocked();
    const auto remembered = applications_.find(bundleIdentifier);
    // A class remembered without an entry answers none and is not matched again here. Otherwise
    // the instance name is passed empty, and matchLocked() skips it.
    const std::optional<std::size_t> found =
        remembered != applications_.end() ? remembered->second.entry : matchLocked(bundleIdentifier, {});
    if (!found) return std::nullopt;
    return index_->entries[*found];
}

std::optional<ApplicationIconLocation> DesktopEntryIconLocator::icon(const std::string& bundleIdentifier) {
    const std::optional<Entry> found = installedApplication(bundleIdentifier);
    if (!found || !found->keys.icon) return std::nullopt;
    // The file checks run on a copy of the entry after the lock is released, so a slow disk does
    // not hold up other lookups.
    return location(*found->keys.icon);
}

std::optional<std::filesystem::path> DesktopEntryIconLocator::entry(const std::string& bundleIdentifier) {
    const std::optional<Entry> found = installedApplication(bundleIdentifier);
    if (!found) return std::nullopt;
    return found->path;
}

}  // namespace vindrel
