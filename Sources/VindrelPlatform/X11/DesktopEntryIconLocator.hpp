#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "VindrelPlatform/System/ApplicationIconSource.hpp"

namespace vindrel {

// Finds an application's desktop entry, and with it its name and icon, through the XDG data folders, as desktop
// environments do: an entry whose StartupWMClass is the window's WM_CLASS class, else its instance name; then an
// entry whose desktop file id (without ".desktop") is the class, else the instance name; each compared without
// regard to ASCII case. Only "Type=Application" entries name an application. An entry of an earlier folder
// shadows every entry with its desktop file id in later folders, whatever keys it holds and even when it cannot
// be read; a "Hidden=true" entry is a deleted one: it shadows and names nothing. Undisplayed entries still name
// their application. What other programs state (WM_CLASS) is only compared with the ids and keys listed, never
// joined to a path. Entries are read on first use, each capped in size, and again at each rebuild(). Any thread.
class DesktopEntryIconLocator {
public:
    static constexpr std::size_t maximumEntryBytes = 64 * 1024;
    static constexpr std::size_t maximumEntriesPerFolder = 4096;
    static constexpr int maximumFolderDepth = 3;
    static constexpr std::uintmax_t maximumImageFileBytes = 8 * 1024 * 1024;

    // The data folders in precedence order; each one's "applications" folder is read. Names are localised for
    // the locale ("de_AT.UTF-8@euro"), or the first of a colon-separated list that an entry has a name for
    // ("fr_CA:fr:de_DE.UTF-8"); empty, "C" or "POSIX": not at all.
    explicit DesktopEntryIconLocator(std::vector<std::filesystem::path> dataDirectories, std::string locale = {});
    // $XDG_DATA_HOME (default ~/.local/share), then $XDG_DATA_DIRS (default /usr/local/share:/usr/share); the
    // languages of $LANGUAGE, then the locale of messages ($LC_ALL, else $LC_MESSAGES, else $LANG).
    static std::shared_ptr<DesktopEntryIconLocator> fromEnvironment();
    // One locator from the environment for the whole process, so that every list names and draws an
    // application from the same entry.
    static const std::shared_ptr<DesktopEntryIconLocator>& standard();

    // The keys of an entry's [Desktop Entry] group that name and find an application.
    struct EntryKeys {
        std::optional<std::string> type;
        // Localised for the locale given to parse(), unescaped, on one line.
        std::optional<std::string> name;
        std::optional<std::string> icon;
        std::optional<std::string> startupWMClass;
        // "Hidden=true": the entry stands for one deleted.
        bool hidden = false;

        bool operator==(const EntryKeys&) const = default;
    };
    struct Entry {
        // "org.gnome.Nautilus.desktop"; an entry in a subfolder joins the folder names with '-'.
        std::string desktopFileId;
        std::filesystem::path path;
        EntryKeys keys;

        bool operator==(const Entry&) const = default;
    };

    // The entry of a running application's windows, by their WM_CLASS class and instance name (either may be
    // empty). It is remembered for the class, so that the lookups by bundle identifier below find the same
    // entry for the application.
    std::optional<Entry> application(const std::string& wmClass, const std::string& instanceName);
    // The entry of the application with this bundle identifier (a WM_CLASS class): the one last found for its
    // windows, else the one its class alone finds.
    std::optional<Entry> installedApplication(const std::string& bundleIdentifier);
    std::optional<ApplicationIconLocation> icon(const std::string& bundleIdentifier);
    std::optional<std::filesystem::path> entry(const std::string& bundleIdentifier);
    // The locale names are given in.
    const std::string& locale() const { return locale_; }
    // The data folders read, in precedence order.
    const std::vector<std::filesystem::path>& dataDirectories() const { return dataDirectories_; }

    // Reads every entry again, outside the lock, so lookups meanwhile keep the index they had; the classes
    // already seen are matched afresh, those that matched nothing too. True when what the entries say changed.
    bool rebuild();
    // Counts the rebuilds that changed the index.
    std::uint64_t generation() const;
    // Whether an identifier may name a file of our own ([A-Za-z0-9._-]{1,255}).
    static bool isAcceptableIdentifier(std::string_view identifier);
    // The locale keys a localised value is looked up under, most specific first: "de_AT@euro", "de_AT",
    // "de@euro", "de" for "de_AT.UTF-8@euro"; each locale of a colon-separated list in turn, a key once.
    static std::vector<std::string> localeKeys(std::string_view locale);
    static EntryKeys parse(std::string_view contents, std::string_view locale = {});
    // Reads and parses the "*.desktop" regular file at the path, up to the size cap; none when it cannot.
    static std::optional<EntryKeys> read(const std::filesystem::path& path, std::string_view locale = {});
    // An Icon value as a theme name or an absolute path to a regular image file of bounded size.
    static std::optional<ApplicationIconLocation> location(const std::string& iconValue);

private:
    struct Index {
        // One per desktop file id that names an application, in precedence order.
        std::vector<Entry> entries;
        // ASCII-lowercased StartupWMClass values and desktop file ids without ".desktop": the first entry of each.
        std::unordered_map<std::string, std::size_t> byStartupWMClass;
        std::unordered_map<std::string, std::size_t> byDesktopFileId;
    };
    struct Application {
        std::string instanceName;
        // None: its windows have no entry.
        std::optional<std::size_t> entry;
    };

    Index readIndex() const;
    void ensureIndexedLocked();
    std::optional<std::size_t> matchLocked(const std::string& wmClass, const std::string& instanceName) const;

    std::vector<std::filesystem::path> dataDirectories_;
    std::string locale_;
    mutable std::mutex mutex_;
    std::optional<Index> index_;
    std::uint64_t generation_ = 0;
    // What each class's windows found, by class.
    std::unordered_map<std::string, Application> applications_;
};

}  // namespace vindrel
