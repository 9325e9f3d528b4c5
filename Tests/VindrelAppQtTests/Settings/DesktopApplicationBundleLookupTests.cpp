/*
 * Checks how application identifiers, names and icons are resolved from desktop entries written
 * into a temporary data folder. Each test builds its own DesktopEntries, whose constructor writes
 * the files, and asks it for a lookup that searches that folder. The icon test adds a fake icon
 * source to see which origin wins. The last test puts the lookup behind the ignored applications
 * editor, so names, skipped choices and alerts are checked through a real user of it.
 */
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtWidgets/QListView>
#include <memory>

#include "VindrelApp/Settings/DesktopApplicationBundleLookup.hpp"
#include "VindrelApp/Settings/IgnoredApplicationsEditor.hpp"
#include "VindrelAppQtTests/QtTestSupport.hpp"
#include "VindrelAppQtTests/Settings/SettingsTestSupport.hpp"
#include "VindrelPlatform/System/ApplicationIconSource.hpp"

using namespace vindrel;
using namespace vindrel::settings_test_support;

namespace {

// Icons as the test states them: a running application's own by process, installed ones by identifier.
class FakeIconSource final : public ApplicationIconSource {
public:
    std::map<std::int32_t, ApplicationIconPixels> running;
    std::map<std::string, ApplicationIconLocation> installed;

    // Answers by process identifier alone and ignores the other two arguments, so each icon case
    // in a test needs its own process number.
    std::optional<ApplicationIconPixels> runningApplicationIcon(std::int32_t pid, std::optional<std::int64_t>,
                                                                std::int32_t) override {
        if (auto found = running.find(pid); found != running.end()) return found->second;
        return std::nullopt;
    }
    std::optional<ApplicationIconLocation> installedApplicationIcon(const std::string& identifier) override {
        if (auto found = installed.find(identifier); found != installed.end()) return found->second;
        return std::nullopt;
    }
};

// A temporary XDG data folder with a few desktop entries, some of them hostile.
struct DesktopEntries {
    // The folder is deleted together with this object, so the entries must outlive every lookup
    // and path taken from them.
    QTemporaryDir data;

    DesktopEntries() {
        // Creates the applications folder that write() needs, so it has to run first. It also
        // leaves a directory whose name ends in .desktop, which must not be read as an entry.
        QDir(data.path()).mkpath(QStringLiteral("applications/folder.desktop"));
        // A plain red picture of 20 by 10 can be recognised later by size and colour.
        QImage picture(20, 10, QImage::Format_ARGB32);
        picture.fill(Qt::red);
        picture.save(data.filePath(QStringLiteral("editor.png")));
        write("org.example.Editor.desktop",
              "[Desktop Entry]\nType=Application\nName=Example Editor\nIcon=" + path("editor.png") + "\n");
        // The window class differs from the file name, so this entry shows which of the two is
        // used. It also has no Icon line.
        write("term.desktop", "[Desktop Entry]\nType=Application\nName=Terminal\nStartupWMClass=XTerm\n");
        write("homepage.desktop", "[Desktop Entry]\nType=Link\nName=Homepage\nURL=https://example.org\n");
        // The file name is ordinary but the stated window class looks like a path, which separates
        // checking the identifier from reading the name.
        write("escape.desktop", "[Desktop Entry]\nType=Application\nName=Escape\nStartupWMClass=../../etc/passwd\n");
        write("-dash.desktop", "[Desktop Entry]\nType=Application\nName=Dash\n");
        // The entry is well formed apart from its length: 70 * 1024 = 71680 filler characters
        // after the header, so size is the only ground for refusing it.
        write("huge.desktop", "[Desktop Entry]\nType=Application\nName=Huge\n" + std::string(70 * 1024, '#'));
        write("Hostile.desktop", std::string("[Desktop Entry]\nType=Application\nName=") + qt_test_support::hostileText() + "\n");
    }

    std::string path(const char* name) const { return data.filePath(QString::fromUtf8(name)).toStdString(); }
    std::string entry(const char* name) const { return path("applications/") + name; }

    // Returns void because a fatal GoogleTest assertion leaves the function with a plain return,
    // which a constructor cannot use. A failed open therefore skips only this file, and the
    // constructor goes on with the next. The file is closed when it goes out of scope.
    void write(const char* name, const std::string& contents) const {
        QFile file(QString::fromStdString(entry(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents.data(), static_cast<qint64>(contents.size()));
    }

    // Without an argument the lookup has no icon source at all, which the tests use to tell icons
    // named by an entry from icons supplied by the source.
    std::shared_ptr<DesktopApplicationBundleLookup> lookup(std::shared_ptr<ApplicationIconSource> icons = nullptr) const {
        return std::make_shared<DesktopApplicationBundleLookup>(
            std::move(icons), std::make_shared<DesktopEntryIconLocator>(
                                  std::vector<std::filesystem::path>{data.path().toStdString()}));
    }
};

}  // namespace

TEST(DesktopApplicationBundleLookupTests, FindsEntriesByListedNameOrWMClassOnly) {
    const DesktopEntries entries;
    const auto lookup = entries.lookup();
    // This entry is found by its file name without the suffix, the next one by its window class.
    // Both answers are full paths.
    EXPECT_EQ(lookup->urlForApplication("org.example.Editor"), entries.entry("org.example.Editor.desktop"));
    EXPECT_EQ(lookup->urlForApplication("XTerm"), entries.entry("term.desktop"));
    // Some of these would reach a real file if simply joined to the folder: "../applications/term"
    // plus the suffix leads back to term.desktop. They must be refused as identifiers, not
    // resolved as paths.
    for (const char* unknown : {"missing", "../applications/term", "term.desktop/..", "/etc/passwd", "", "X Term"}) {
        EXPECT_EQ(lookup->urlForApplication(unknown), std::nullopt) << unknown;
    }
}

TEST(DesktopApplicationBundleLookupTests, ReadsBundlesFromApplicationEntriesOnly) {
    const DesktopEntries entries;
    const auto lookup = entries.lookup();
    // Nothing can appear at two levels: no bundle at all when the file is not a usable application
    // entry, or a bundle with a name but no identifier.
    struct Case {
        std::string url;
        std::optional<ApplicationBundle> bundle;
    };
    // With no window class the identifier is the file name, as for the editor; with one, the class
    // wins, so term.desktop yields XTerm. The last case names an existing entry but by a relative
    // path, which is not accepted.
    const std::vector<Case> cases{
        {entries.entry("org.example.Editor.desktop"), ApplicationBundle{"org.example.Editor", "Example Editor"}},
        {entries.entry("term.desktop"), ApplicationBundle{"XTerm", "Terminal"}},
        // The identifier another program chose is checked: a path-like one is not stated at all.
        {entries.entry("escape.desktop"), ApplicationBundle{std::nullopt, "Escape"}},
        {entries.entry("homepage.desktop"), std::nullopt},
        {entries.entry("huge.desktop"), std::nullopt},
        {entries.entry("folder.desktop"), std::nullopt},
        {entries.entry("missing.desktop"), std::nullopt},
        {entries.path("editor.png"), std::nullopt},
        {"applications/term.desktop", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(lookup->bundle(c.url), c.bundle) << c.url;
}

TEST(DesktopApplicationBundleLookupTests, IconsComeFromTheEntryOrTheIconSource) {
    const DesktopEntries entries;
    auto icons = std::make_shared<FakeIconSource>();
    // Two opaque green pixels for a size of 2 by 1, so count and size agree. The next icon claims
    // 4 by 4, which needs 16 pixels, and has one.
    icons->running[7] = ApplicationIconPixels{2, 1, {0xFF00FF00u, 0xFF00FF00u}};
    icons->running[8] = ApplicationIconPixels{4, 4, {0xFF00FF00u}};  // claims more pixels than it has
    icons->installed["org.example.Editor"] = {ApplicationIconLocation::Kind::imageFile, entries.path("editor.png")};
    const auto lookup = entries.lookup(icons);

    const QIcon fromFile = lookup->iconForFile(entries.entry("org.example.Editor.desktop"));
    ASSERT_FALSE(fromFile.isNull());
    // The point (10, 5) lies in the middle of the picture, away from edges that scaling could
    // blend.
    EXPECT_EQ(fromFile.pixmap(20, 10).toImage().pixelColor(10, 5), QColor(Qt::red));
    EXPECT_TRUE(lookup->iconForFile(entries.entry("term.desktop")).isNull());
    EXPECT_TRUE(lookup->iconForFile(entries.entry("missing.desktop")).isNull());

    // Process 7 has a green icon of its own while its identifier has the red installed one, so the
    // colour shows which was chosen. The second application keeps the process but has no installed
    // icon, which forces the fallback to green.
    const auto installed = lookup->icon(runningApplication(7, "org.example.Editor", "Editor"));
    ASSERT_FALSE(installed.isNull());
    EXPECT_EQ(installed.pixmap(20, 10).toImage().pixelColor(10, 5), QColor(Qt::red)) << "the installed icon first";
    const auto own = lookup->icon(runningApplication(7, "org.example.Other", "Other"));
    ASSERT_FALSE(own.isNull());
    EXPECT_EQ(own.pixmap(2, 1).toImage().pixelColor(0, 0), QColor(Qt::green)) << "then the running application's";
    EXPECT_TRUE(lookup->icon(runningApplication(8, "org.example.Other", "Other")).isNull())
        << "pixels short of their size are no icon";
    EXPECT_TRUE(lookup->icon(runningApplication(9, std::nullopt, "Nameless")).isNull());
    // The editor entry does name an icon file, yet the result is empty: for a running application
    // the icon comes through the icon source, and this lookup has none.
    EXPECT_TRUE(entries.lookup()->icon(runningApplication(7, "org.example.Editor", "Editor")).isNull());
}

TEST(DesktopApplicationBundleLookupTests, TheIgnoredApplicationsEditorNamesAndAddsFromEntries) {
    const DesktopEntries entries;
    auto alerts = std::make_shared<qt_test_support::ScriptedAlertPresenter>();
    IgnoredApplicationsEditor editor(std::make_shared<FakeWorkspace>(), entries.lookup(), alerts);
    editor.setBundleIdentifiers({"XTerm", "Hostile", "gone.app"});
    EXPECT_EQ(editor.display("XTerm").name, QStringLiteral("Terminal"));
    EXPECT_EQ(editor.display("Hostile").name, QString::fromUtf8(qt_test_support::hostileText())) << "shown literally";
    // No entry matches, so the identifier itself serves as the name and the row still has
    // something to show.
    EXPECT_EQ(editor.display("gone.app").name, QStringLiteral("gone.app"));

    // Entries without a usable identifier are skipped; none left is said.
    editor.chooseFiles = [&] {
        return QStringList{QString::fromStdString(entries.entry("escape.desktop")),
                           QString::fromStdString(entries.entry("-dash.desktop")),
                           QString::fromStdString(entries.entry("homepage.desktop"))};
    };
    editor.chooseApplication();
    // Three files were chosen and none could be added, which gives one alert for the whole choice
    // and not one per file.
    ASSERT_EQ(alerts->requests.size(), 1U);
    EXPECT_EQ(alerts->requests.front().messageText, QStringLiteral("No Applications Added"));
    editor.chooseFiles = [&] {
        return QStringList{QString::fromStdString(entries.entry("escape.desktop")),
                           QString::fromStdString(entries.entry("org.example.Editor.desktop"))};
    };
    editor.chooseApplication();
    // The presenter keeps all requests, so a count still at 1 means the second choice raised none:
    // one usable file is enough, and the skipped one is passed over silently.
    EXPECT_EQ(alerts->requests.size(), 1U);
    // The new identifier goes to the end and the existing ones keep their order.
    EXPECT_EQ(editor.bundleIdentifiers(), (std::vector<std::string>{"XTerm", "Hostile", "gone.app", "org.example.Editor"}));
    EXPECT_EQ(editor.display("org.example.Editor").name, QStringLiteral("Example Editor"));
    // This lookup was built without an icon source, so the icon can only come from the file named
    // in the entry.
    EXPECT_FALSE(editor.display("org.example.Editor").icon.isNull());
}
