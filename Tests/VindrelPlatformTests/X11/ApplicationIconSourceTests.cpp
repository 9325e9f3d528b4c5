/*
 * Checks how an application's icon and name are found on X11, from two sources: the pixel data of
 * a `_NET_WM_ICON` property and the desktop entry files below an `applications` folder. `bestIcon`
 * walks packed entries and picks one by size. A `DesktopEntryIconLocator` takes data folders in
 * order of precedence, matches a window's class and instance to an entry with `application`, and
 * then answers `icon` and `entry` for that class from the same match. The entry tests write real
 * files into temporary folders before building the locator; `rebuild` picks up later changes on
 * disk.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>

#include "Support/TemporaryDirectory.hpp"
#include "VindrelPlatform/X11/DesktopEntryIconLocator.hpp"
#include "VindrelPlatform/X11/X11ApplicationIconSource.hpp"

using namespace vindrel;

namespace {

using Values = std::vector<std::uint32_t>;

// One _NET_WM_ICON entry whose every pixel is `fill`.
void appendIcon(Values& values, std::uint32_t width, std::uint32_t height, std::uint32_t fill) {
    values.push_back(width);
    values.push_back(height);
    // The cast widens `width` first, so the product is not computed in 32 bits. A zero side adds a
    // header without pixels.
    values.insert(values.end(), static_cast<std::size_t>(width) * height, fill);
}

// Each test entry is one solid colour, so the first pixel tells which entry was chosen. `front`
// needs at least one pixel; entries with a zero width are skipped by `bestIcon`, as the malformed
// cases check.
std::optional<std::uint32_t> pickedFill(const Values& values, std::int32_t desiredSide) {
    const auto icon = X11ApplicationIconSource::bestIcon(values, desiredSide);
    if (!icon) return std::nullopt;
    EXPECT_EQ(icon->argb.size(), static_cast<std::size_t>(icon->width) * static_cast<std::size_t>(icon->height));
    return icon->argb.front();
}

void write(const std::filesystem::path& path, const std::string& contents) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << contents;
}

// An entry of the data folder, with these lines in its main group.
void writeEntry(const test_support::TemporaryDirectory& folder, const std::string& id, const std::string& keys) {
    write(folder / "applications" / id, "[Desktop Entry]\n" + keys);
}

}  // namespace

TEST(X11ApplicationIconSourceTests, PicksTheEntryNearestTheWantedSize) {
    Values values;
    appendIcon(values, 16, 16, 1);
    appendIcon(values, 32, 32, 2);
    appendIcon(values, 48, 24, 3);
    EXPECT_EQ(pickedFill(values, 30), 2U);
    // 48 x 24 counts as 48 and is 12 away from 60, while 32 is 28 away. By its smaller side it
    // would be 36 away and lose.
    EXPECT_EQ(pickedFill(values, 60), 3U) << "the larger side counts";
    EXPECT_EQ(pickedFill(values, 8), 1U);
    Values tie;
    // 28 and 32 are both 2 away from 30, so only the tie rule decides.
    appendIcon(tie, 28, 28, 1);
    appendIcon(tie, 32, 32, 2);
    EXPECT_EQ(pickedFill(tie, 30), 2U) << "a tie goes to the larger, which scales down";
}

TEST(X11ApplicationIconSourceTests, MalformedEntriesAreSkippedAndNothingIsReadPastTheProperty) {
    struct Case {
        const char* name;
        Values values;
        std::optional<std::uint32_t> fill;
    };
    Values declaredTooLarge{4096, 4096, 0xFF00FF00, 0xFF00FF00};
    Values zeroSizedFirst;
    appendIcon(zeroSizedFirst, 0, 5, 9);
    appendIcon(zeroSizedFirst, 16, 16, 4);
    Values oversizedButPresent;
    // All 1025 pixels are really there, so the walk can step over them and land on the 8 x 8
    // header.
    appendIcon(oversizedButPresent, 1025, 1, 9);
    appendIcon(oversizedButPresent, 8, 8, 5);
    Values truncatedSecond;
    appendIcon(truncatedSecond, 16, 16, 6);
    // 64 x 64 needs 4096 pixels and 3 follow. The walk stops there, but the 16 x 16 entry found
    // before it is kept.
    truncatedSecond.insert(truncatedSecond.end(), {64, 64, 1, 2, 3});
    // The product of the two sides is 1 modulo 2^32, so a 32-bit check would expect one pixel and
    // find it present.
    Values wrapping{0xFFFFFFFF, 0xFFFFFFFF, 1, 2};
    const std::vector<Case> cases{
        {"empty", {}, std::nullopt},
        {"one value", {16}, std::nullopt},
        {"4096 x 4096 declared in a short property", declaredTooLarge, std::nullopt},
        {"a zero width is skipped", zeroSizedFirst, 4U},
        {"wider than 1024 is skipped", oversizedButPresent, 5U},
        {"an entry longer than the rest ends the walk", truncatedSecond, 6U},
        {"a size whose product wraps 32 bits", wrapping, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(pickedFill(c.values, 30), c.fill) << c.name;
}

TEST(DesktopEntryIconLocatorTests, FindsEntriesByExactFileNameThenStartupWMClass) {
    test_support::TemporaryDirectory home;
    test_support::TemporaryDirectory system;
    write(home / "applications/org.example.Editor.desktop", "[Desktop Entry]\nType=Application\nName=Editor\nIcon=editor-user\n");
    write(system / "applications/org.example.Editor.desktop", "[Desktop Entry]\nType=Application\nIcon=editor-system\n");
    // The `Icon` of the action group comes first, so taking the first `Icon` line in the file
    // would give the wrong one. The spaces around `=` and after the value are stripped.
    write(system / "applications/viewer.desktop",
          "# comment\n[Desktop Action New]\nIcon=wrong\n[Desktop Entry]\nType=Application\nIcon = viewer \nStartupWMClass=Viewer\n");
    write(system / "applications/broken.desktop", "[Desktop Entry]\nType=Application\nIcon=../../etc/passwd\n");
    // An absolute path to an existing file is reported as an image file. The contents are not
    // checked, as the text written there is no picture.
    write(system / "applications/picture.desktop", "[Desktop Entry]\nType=Application\nIcon=" + (system / "icon.png").string() + "\n");
    write(system / "icon.png", "not really a picture");
    write(system / "applications/missing-file.desktop", "[Desktop Entry]\nType=Application\nIcon=/nonexistent/icon.png\n");
    // The keys stand at the start and are valid; the 71680 bytes of padding after them make the
    // whole entry count as unreadable instead of being cut short.
    write(system / "applications/huge.desktop", "[Desktop Entry]\nType=Application\nIcon=huge\n" + std::string(70 * 1024, '#'));

    DesktopEntryIconLocator locator({home.path(), system.path(), "/nonexistent-data-folder"});
    using Kind = ApplicationIconLocation::Kind;
    EXPECT_EQ(locator.icon("org.example.Editor"), (ApplicationIconLocation{Kind::themeName, "editor-user"}))
        << "the first folder wins";
    EXPECT_EQ(locator.icon("Viewer"), (ApplicationIconLocation{Kind::themeName, "viewer"}));
    EXPECT_EQ(locator.icon("viewer"), (ApplicationIconLocation{Kind::themeName, "viewer"})) << "by file name";
    EXPECT_EQ(locator.icon("picture"), (ApplicationIconLocation{Kind::imageFile, (system / "icon.png").string()}));
    EXPECT_EQ(locator.icon("broken"), std::nullopt) << "a theme name never names a folder";
    EXPECT_EQ(locator.icon("missing-file"), std::nullopt);
    EXPECT_EQ(locator.icon("huge"), std::nullopt) << "entries are read only up to their cap";
    // Joined to a folder with the suffix added, `../applications/viewer` would lead back to an
    // entry that exists, so the name itself has to be refused.
    for (const char* hostile : {"", "../applications/viewer", "viewer.desktop/..", "a b", "x\n", "Viewer*"}) {
        EXPECT_EQ(locator.icon(hostile), std::nullopt) << hostile;
    }
    EXPECT_TRUE(DesktopEntryIconLocator::isAcceptableIdentifier("org.example.App_2-beta"));
    EXPECT_FALSE(DesktopEntryIconLocator::isAcceptableIdentifier(std::string(256, 'a')));
}

TEST(DesktopEntryIconLocatorTests, FindsEntryFilesTheSameWayAndReadsTheirKeys) {
    test_support::TemporaryDirectory home;
    test_support::TemporaryDirectory system;
    write(home / "applications/org.example.Editor.desktop", "[Desktop Entry]\nType=Application\nName=Editor\n");
    write(system / "applications/org.example.Editor.desktop", "[Desktop Entry]\nType=Application\nName=Shadowed\nIcon=editor\n");
    write(system / "applications/viewer.desktop",
          "[Desktop Entry]\nName[de]=Betrachter\nName=Viewer\nType=Application\nStartupWMClass=Viewer\n"
          "[Desktop Action New]\nName=Wrong\n");
    write(system / "applications/huge.desktop", "[Desktop Entry]\nType=Application\nName=Huge\n" + std::string(70 * 1024, '#'));
    // Makes `folder.desktop` a directory, so a path with the right name exists but is no file to
    // read.
    write(system / "applications/folder.desktop/inner.desktop", "[Desktop Entry]\nType=Application\nName=Inner\n");
    write(system / "notes.txt", "[Desktop Entry]\nName=Notes\n");

    DesktopEntryIconLocator locator({home.path(), system.path()});
    EXPECT_EQ(locator.entry("org.example.Editor"), home / "applications/org.example.Editor.desktop") << "the first folder wins";
    EXPECT_EQ(locator.entry("Viewer"), system / "applications/viewer.desktop");
    EXPECT_EQ(locator.entry("huge"), std::nullopt);
    EXPECT_EQ(locator.entry("folder"), std::nullopt);
    for (const char* hostile : {"", "../applications/viewer", "../../notes", "a b", "Viewer*"}) {
        EXPECT_EQ(locator.entry(hostile), std::nullopt) << hostile;
    }

    // `read` is given a path and no locale, so the plain `Name` is used although `Name[de]` stands
    // before it.
    const auto viewer = DesktopEntryIconLocator::read(system / "applications/viewer.desktop");
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->name, "Viewer") << "unlocalized, from the main group only";
    EXPECT_EQ(viewer->type, "Application");
    EXPECT_EQ(viewer->startupWMClass, "Viewer");
    EXPECT_EQ(DesktopEntryIconLocator::read(system / "applications/huge.desktop"), std::nullopt);
    EXPECT_EQ(DesktopEntryIconLocator::read(system / "applications/folder.desktop"), std::nullopt);
    EXPECT_EQ(DesktopEntryIconLocator::read(system / "notes.txt"), std::nullopt) << "not a desktop entry";
    EXPECT_EQ(DesktopEntryIconLocator::read(system / "applications/missing.desktop"), std::nullopt);
}

TEST(DesktopEntryIconLocatorTests, MatchesWindowsToEntriesAsDesktopsDo) {
    test_support::TemporaryDirectory home;
    test_support::TemporaryDirectory system;
    // Adds the type because an entry that does not say `Application` is not matched to windows.
    const auto app = [](const test_support::TemporaryDirectory& folder, const std::string& id, const std::string& keys) {
        writeEntry(folder, id, "Type=Application\n" + keys);
    };
    app(system, "org.gnome.Nautilus.desktop", "Name=Files\nIcon=org.gnome.Nautilus\n");
    app(system, "gimp.desktop", "Name=GIMP\nIcon=gimp\nStartupWMClass=gimp-2.10\n");
    app(system, "firefox-esr.desktop", "Name=Firefox ESR\nIcon=firefox-esr\nStartupWMClass=Firefox-esr\n");
    // Shadows the system's entry of the same id although it states no icon.
    app(home, "firefox-esr.desktop", "Name=My Firefox\nStartupWMClass=Firefox-esr\n");
    // A decoy: its file id equals the instance name `Navigator` of the Firefox case, ignoring
    // case. `mail.desktop` plays the same part for the class `Mail` of the Thunderbird case.
    app(system, "navigator.desktop", "Name=Not Firefox\nIcon=wrong\n");
    app(system, "mail.desktop", "Name=Mail\nIcon=mail\n");
    app(system, "thunderbird.desktop", "Name=Thunderbird\nIcon=thunderbird\nStartupWMClass=thunderbird-esr\n");
    app(system, "code.desktop", "Name=Code\nIcon=code\n");
    app(system, "kde/okular.desktop", "Name=Okular\nIcon=okular\n");
    app(system, "org.example.Term.desktop", "Name=Terminal\nNoDisplay=true\n");
    app(system, "hidden.desktop", "Name=Hidden App\nHidden=true\n");

    // An absent `icon` has two meanings: no entry was found, or the entry has no `Icon` key, as
    // with `firefox-esr.desktop` in the home folder, where the system's icon is not borrowed.
    struct Case {
        std::string wmClass;
        std::string instance;
        std::optional<std::string> id;
        std::optional<std::string> name;
        std::optional<std::string> icon;
    };
    // `StartupWMClass` is tried against the class and then the instance before a file id is. For
    // `Code-Insiders-Build` with instance `code`, only the file id against the instance fits. File
    // ids match without regard to case: `org.example.term` finds `org.example.Term.desktop`.
    const std::vector<Case> cases{
        {"Org.gnome.Nautilus", "org.gnome.Nautilus", "org.gnome.Nautilus.desktop", "Files", "org.gnome.Nautilus"},
        {"Gimp-2.10", "gimp-2.10", "gimp.desktop", "GIMP", "gimp"},
        // StartupWMClass against the class comes before the file id against the instance name.
        {"Firefox-esr", "Navigator", "firefox-esr.desktop", "My Firefox", std::nullopt},
        // ...and StartupWMClass against the instance name before the file id against the class.
        {"Mail", "thunderbird-esr", "thunderbird.desktop", "Thunderbird", "thunderbird"},
        {"Code-Insiders-Build", "code", "code.desktop", "Code", "code"},
        {"kde-okular", "okular", "kde-okular.desktop", "Okular", "okular"},  // a subfolder joins the id
        {"org.example.term", "term", "org.example.Term.desktop", "Terminal", std::nullopt},
        {"hidden", "", std::nullopt, std::nullopt, std::nullopt},  // a hidden entry is a deleted one
        {"Unknown", "unknown", std::nullopt, std::nullopt, std::nullopt},
        {"", "", std::nullopt, std::nullopt, std::nullopt},
        {"../applications/gimp", "gimp.desktop", std::nullopt, std::nullopt, std::nullopt},
    };
    DesktopEntryIconLocator locator({home.path(), system.path()});
    // Must run before the loop. There `application` ties the class `Mail` to
    // `thunderbird.desktop`, and from then on `icon` answers `thunderbird` for it.
    EXPECT_EQ(locator.icon("Mail"), (ApplicationIconLocation{ApplicationIconLocation::Kind::themeName, "mail"}))
        << "by its class alone before its windows were seen";
    for (const Case& c : cases) {
        const auto entry = locator.application(c.wmClass, c.instance);
        EXPECT_EQ(entry ? std::optional(entry->desktopFileId) : std::nullopt, c.id) << c.wmClass;
        EXPECT_EQ(entry ? entry->keys.name : std::nullopt, c.name) << c.wmClass;
        // The bundle identifier (the class) then finds the entry its windows found.
        const auto icon = locator.icon(c.wmClass);
        EXPECT_EQ(icon ? std::optional(icon->value) : std::nullopt, c.icon) << c.wmClass;
    }
    EXPECT_EQ(locator.entry("Firefox-esr"), home / "applications/firefox-esr.desktop");
}

TEST(DesktopEntryIconLocatorTests, NamesAreLocalisedAndUnescaped) {
    // `Name[pt_BR]` is empty and falls through to `Name[pt]`. `Name[fr]` stands in an action
    // group, so a French locale gets the plain name.
    const std::string entry =
        "[Desktop Entry]\nName=Files\nName[de]=Dateien\nName[de_AT]=Dateien (AT)\nName[sr@latin]=Datoteke\n"
        "Name[pt_BR]=\nName[pt]=Arquivos\n[Desktop Action New]\nName[fr]=Wrong\n";
    const std::vector<std::pair<std::string, std::string>> cases{
        {"", "Files"},
        {"C", "Files"},
        {"POSIX", "Files"},
        {"de_DE.UTF-8", "Dateien"},
        {"de_AT.UTF-8", "Dateien (AT)"},
        {"de", "Dateien"},
        {"sr_RS.UTF-8@latin", "Datoteke"},
        {"sr_RS.UTF-8", "Files"},
        {"pt_BR.UTF-8", "Arquivos"},  // an empty value is no name
        {"fr_FR.UTF-8", "Files"},
    };
    for (const auto& [locale, name] : cases) {
        EXPECT_EQ(DesktopEntryIconLocator::parse(entry, locale).name, name) << locale;
    }
    // From most to least specific, with the encoding dropped. This is why `sr_RS.UTF-8@latin`
    // reaches `Name[sr@latin]`, while the same locale without the modifier does not.
    EXPECT_EQ(DesktopEntryIconLocator::localeKeys("de_AT.UTF-8@euro"),
              (std::vector<std::string>{"de_AT@euro", "de_AT", "de@euro", "de"}));
    EXPECT_EQ(DesktopEntryIconLocator::parse("[Desktop Entry]\nName=Two\\nLines\\s\\\\ and\\ttab\n").name,
              "Two Lines \\ and tab");

    test_support::TemporaryDirectory data;
    // The first 16 characters of `entry` are its group header and newline; cutting them lets
    // `Type` go into the same group.
    write(data / "applications/files.desktop", "[Desktop Entry]\nType=Application\n" + entry.substr(16));
    DesktopEntryIconLocator locator({data.path()}, "de_AT.UTF-8");
    const auto files = locator.application("Files", "files");
    ASSERT_TRUE(files);
    EXPECT_EQ(files->keys.name, "Dateien (AT)");
}

TEST(DesktopEntryIconLocatorTests, OnlyApplicationsNameAndDeletedOrUnreadableEntriesShadowLaterFolders) {
    test_support::TemporaryDirectory home;
    test_support::TemporaryDirectory system;
    const auto& app = writeEntry;
    app(system, "untyped.desktop", "Name=Untyped\n");
    app(system, "link.desktop", "Type=Link\nName=Link\nURL=https://example.org\n");
    app(system, "shown.desktop", "Type=Application\nName=Shown\nHidden=false\n");
    // The hidden entry in the first folder still claims its id, so the usable one in the later
    // folder is not found.
    app(home, "deleted.desktop", "Type=Application\nHidden=true\n");
    app(system, "deleted.desktop", "Type=Application\nName=Deleted\n");
    app(home, "large.desktop", "Type=Application\nName=Large\n" + std::string(70 * 1024, '#'));
    app(system, "large.desktop", "Type=Application\nName=Shadowed by the unreadable\n");
    // Makes `directory.desktop` a folder in the first data folder. It does not claim that id, so
    // the later file is found.
    app(home, "directory.desktop/inner.desktop", "Type=Application\nName=Inner\n");
    app(system, "directory.desktop", "Type=Application\nName=Not shadowed by a folder\n");
    // Root can read a file whatever its mode, so the locked case is set up for other users only.
    // When skipped, no `locked.desktop` exists and the expected answer is still none.
    const bool permissionsHold = ::geteuid() != 0;
    if (permissionsHold) {
        app(home, "locked.desktop", "Type=Application\nName=Locked\n");
        std::filesystem::permissions(home / "applications/locked.desktop", std::filesystem::perms::none);
        app(system, "locked.desktop", "Type=Application\nName=Shadowed by the locked\n");
    }

    DesktopEntryIconLocator locator({home.path(), system.path()});
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {"untyped", std::nullopt},
        {"link", std::nullopt},
        {"shown", "Shown"},
        {"deleted", std::nullopt},
        {"large", std::nullopt},
        {"locked", std::nullopt},
        {"directory", "Not shadowed by a folder"},
    };
    for (const auto& [wmClass, name] : cases) {
        const auto entry = locator.application(wmClass, wmClass);
        EXPECT_EQ(entry ? entry->keys.name : std::nullopt, name) << wmClass;
    }
}

TEST(DesktopEntryIconLocatorTests, LanguageListComesBeforeTheMessagesLocale) {
    const std::string entry = "[Desktop Entry]\nType=Application\nName=Files\nName[de]=Dateien\nName[fr]=Fichiers\n"
                              "Name[pt_BR]=Arquivos\n";
    // Each language is tried with its fallbacks before the next: `fr_CA` has no name of its own
    // but yields `fr`, ahead of `de`. Empty elements are passed over, and `C` means the plain
    // name.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"fr_CA:de:pt_BR.UTF-8", "Fichiers"},
        {"es:de:pt_BR.UTF-8", "Dateien"},
        {"es:it:pt_BR.UTF-8", "Arquivos"},
        {"es::C", "Files"},
    };
    for (const auto& [languages, name] : cases) {
        EXPECT_EQ(DesktopEntryIconLocator::parse(entry, languages).name, name) << languages;
    }
    // `fr` comes from both `fr_CA` and `fr` but is listed once.
    EXPECT_EQ(DesktopEntryIconLocator::localeKeys("fr_CA:fr:de_DE.UTF-8"),
              (std::vector<std::string>{"fr_CA", "fr", "de_DE", "de"}));

    // A null field means the variable is unset, which is kept apart from an empty value.
    struct Environment {
        const char* language;
        const char* lcAll;
        const char* lang;
        std::string expected;
    };
    const std::vector<Environment> environments{
        {"fr:de", nullptr, "pt_BR.UTF-8", "fr:de:pt_BR.UTF-8"},
        {nullptr, "de_DE.UTF-8", "pt_BR.UTF-8", "de_DE.UTF-8"},
        {"", nullptr, "pt_BR.UTF-8", "pt_BR.UTF-8"},
        {"fr", nullptr, nullptr, "fr"},
    };
    const auto set = [](const char* variable, const char* value) {
        if (value != nullptr) ::setenv(variable, value, 1);
        else ::unsetenv(variable);
    };
    // The environment belongs to the whole process, so the old values are put back at the end for
    // later tests. The strings are copied because a pointer from `getenv` may not survive
    // `setenv`, and an absent optional keeps unset apart from empty.
    std::map<std::string, std::optional<std::string>> saved;
    for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        saved[variable] = value != nullptr ? std::optional<std::string>(value) : std::nullopt;
    }
    for (const Environment& environment : environments) {
        set("LANGUAGE", environment.language);
        set("LC_ALL", environment.lcAll);
        set("LC_MESSAGES", nullptr);
        set("LANG", environment.lang);
        // A failed `EXPECT` does not leave the test, so the saved values are still restored; an
        // `ASSERT` here would return before that.
        EXPECT_EQ(DesktopEntryIconLocator::fromEnvironment()->locale(), environment.expected);
    }
    for (const auto& [variable, value] : saved) set(variable.c_str(), value ? value->c_str() : nullptr);
}

TEST(DesktopEntryIconLocatorTests, ARebuildFindsEntriesInstalledSinceAndForgetsRemovedOnes) {
    test_support::TemporaryDirectory home;
    test_support::TemporaryDirectory system;
    write(system / "applications/editor.desktop", "[Desktop Entry]\nType=Application\nName=Editor\nIcon=editor\n");
    DesktopEntryIconLocator locator({home.path(), system.path()});
    // These lookups miss because the entry does not exist yet; a remembered miss for `Viewer` must
    // not outlive the rebuild.
    EXPECT_EQ(locator.application("Viewer", "viewer"), std::nullopt);
    EXPECT_EQ(locator.icon("Viewer"), std::nullopt);
    ASSERT_TRUE(locator.application("Editor", "editor"));
    const std::uint64_t generation = locator.generation();

    // `generation` stays put when a rebuild finds no difference and rises when it finds one, so
    // comparing it tells whether the entries have changed.
    EXPECT_FALSE(locator.rebuild()) << "nothing changed";
    EXPECT_EQ(locator.generation(), generation);

    write(home / "applications/org.example.Viewer.desktop",
          "[Desktop Entry]\nType=Application\nName=Viewer\nIcon=viewer\nStartupWMClass=Viewer\n");
    std::filesystem::remove(system / "applications/editor.desktop");
    EXPECT_TRUE(locator.rebuild());
    EXPECT_GT(locator.generation(), generation);
    // The class that matched nothing is matched again, by its class alone too.
    EXPECT_EQ(locator.icon("Viewer"), (ApplicationIconLocation{ApplicationIconLocation::Kind::themeName, "viewer"}));
    const auto viewer = locator.application("Viewer", "viewer");
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->keys.name, "Viewer");
    EXPECT_EQ(locator.icon("Editor"), std::nullopt);
    EXPECT_EQ(locator.application("Editor", "editor"), std::nullopt);
}
