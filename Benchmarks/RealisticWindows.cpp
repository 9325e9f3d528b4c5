/*
 * Builds window lists by arithmetic on the window's index, so an equal count and salt give equal
 * items in every run. realisticRegistryWindows starts from the list of realisticWindows, gives
 * each item a new process identifier and fills in the fields the plain list leaves unset,
 * gathering the application records on the way. switcherInputFor then copies both lists into one
 * snapshot, while phoneticIndexFor needs only names and titles. Ages are counted back from
 * realisticNow, so results do not depend on the day of the run.
 */
#include "RealisticWindows.hpp"

#include <array>
#include <map>
#include <unordered_set>
#include <utility>

#include "VindrelCore/Domain/Models/ProcessInstanceID.hpp"

namespace vindrel::benchmarks {

Date realisticNow() { return Date::fromSecondsSince1970(1'800'000'000); }

// Applications repeat every 12 windows but process identifiers every 40, so here one process
// identifier can carry several bundle identifiers: windows 0 and 40 are both process 1000, one
// Firefox, the other Thunderbird. Code that needs one application per process must use
// realisticRegistryWindows.
std::vector<WindowItem> realisticWindows(int count, const std::string& salt) {
    static const std::array<std::pair<const char*, const char*>, 12> applications = {{
        {"Firefox", "org.mozilla.firefox"},
        {"Visual Studio Code", "com.visualstudio.code"},
        {"Terminal", "org.gnome.Terminal"},
        {"Slack", "com.slack.Slack"},
        {"Thunderbird", "org.mozilla.Thunderbird"},
        {"LibreOffice Writer", "org.libreoffice.Writer"},
        {"Files", "org.gnome.Nautilus"},
        {"微信", "com.tencent.WeChat"},
        {"Spotify", "com.spotify.Client"},
        {"GIMP", "org.gimp.GIMP"},
        {"Notes", "org.example.Notes"},
        {"Safari", "com.apple.Safari"},
    }};
    static const std::array<const char*, 10> subjects = {
        "Quarterly report", "main.cpp — vindrel", "Inbox (42) – Mail", "Release planning notes",
        "北京 天气预报", "Pull request #812: search ranking", "Design review – Q3", "~/src/vindrel",
        "Weekly sync agenda", "Budget 2026.xlsx"};
    std::vector<WindowItem> items;
    for (int i = 0; i < count; ++i) {
        const auto& [name, bundle] = applications[static_cast<std::size_t>(i) % applications.size()];
        WindowItem item;
        item.identity.bundleIdentifier = bundle;
        item.identity.processIdentifier = 1000 + i % 40;
        item.identity.windowNumber = 0x400000 + i;
        item.applicationName = name;
        // The subject changes every 3 windows and the number every 30, when the 10 subjects start
        // over. Windows 0 to 2 are all "Quarterly report 0" and window 30 is "Quarterly report 1",
        // so short runs of equal titles are part of the data.
        item.title = std::string(subjects[static_cast<std::size_t>(i / 3) % subjects.size()]) + " " + salt +
                     std::to_string(i / 30);
        item.isOnCurrentSpace = i % 4 != 0;
        item.isMinimized = i % 9 == 0;
        item.lastSeenAt = realisticNow().addingTimeInterval(-(i % 700));
        // Window 10 was focused 600 seconds ago; windows 11 to 14 keep the field unset.
        if (i % 5 == 0) item.lastFocusedAt = realisticNow().addingTimeInterval(-60.0 * i);
        items.push_back(std::move(item));
    }
    return items;
}

SearchPhoneticIndex phoneticIndexFor(const std::vector<WindowItem>& items) {
    // The set hands each text over once, however many windows share it.
    std::unordered_set<std::string> texts;
    for (const WindowItem& item : items) {
        texts.insert(item.applicationName);
        texts.insert(item.title);
    }
    SearchPhoneticIndex index;
    index.update(texts);
    return index;
}

SearchWindowDataInput switcherInputFor(const RegistryWindows& registry) {
    SearchWindowDataInput input;
    input.settings = AppSettings::defaults();
    input.settings.switcherDesktopScope = SwitcherDesktopScope::allDesktops;
    input.snapshot.generatedAt = realisticNow();
    input.snapshot.accessibilityTrusted = true;
    input.snapshot.windowEngineStatus = WindowEngineStatus::ready();
    input.snapshot.applications = registry.applications;
    input.snapshot.windows = registry.windows;
    return input;
}

RegistryWindows realisticRegistryWindows(int count) {
    RegistryWindows result;
    result.windows = realisticWindows(count);
    std::map<std::int32_t, std::size_t> applicationIndex;
    for (std::size_t i = 0; i < result.windows.size(); ++i) {
        WindowItem& item = result.windows[i];
        WindowIdentity& identity = item.identity;
        // 48 processes, four of each application, so every process has one bundle identifier.
        identity.processIdentifier = 1000 + static_cast<std::int32_t>(i % 48);
        // Derived from the process identifier, so all windows of one process get an equal
        // instance.
        const Date launched = Date::fromSecondsSince1970(1'700'000'000 + identity.processIdentifier);
        identity.processInstanceID = ProcessInstanceID(identity.bundleIdentifier, identity.processIdentifier, launched);
        identity.nodeID = WindowNodeID{Uuid::fromInteger(0x10000 + i)};
        identity.fallbackTitle = item.title;
        // Most windows were focused at some time; the order is scrambled against the list order.
        if (i % 7 != 0) item.focusSequence = (i * 389) % 5000;
        // Only the first window of a process inserts; window 48 is process 1000 again and adds no
        // second record.
        if (applicationIndex.emplace(identity.processIdentifier, result.applications.size()).second) {
            ApplicationRecord application;
            application.bundleIdentifier = identity.bundleIdentifier;
            application.processIdentifier = identity.processIdentifier;
            application.localizedName = item.applicationName;
            application.isRegular = true;
            application.launchDate = launched;
            result.applications.push_back(std::move(application));
        }
    }
    return result;
}

}  // namespace vindrel::benchmarks
