#include <gtest/gtest.h>

#include <fstream>

#include "Support/TemporaryDirectory.hpp"
#include "VindrelPlatform/X11/DesktopEntryIconLocator.hpp"
#include "VindrelPlatform/Xdg/DesktopEntryWatcher.hpp"

using namespace vindrel;

namespace {

void write(const std::filesystem::path& path, const std::string& contents) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << contents;
}

std::string entry(const std::string& name) { return "[Desktop Entry]\nType=Application\nName=" + name + "\n"; }

std::optional<std::string> nameOf(DesktopEntryIconLocator& locator, const std::string& wmClass) {
    const auto found = locator.application(wmClass, wmClass);
    return found ? found->keys.name : std::nullopt;
}

}  // namespace

// The index follows entries added while the program runs: in a folder that exists, in one made later under a data
// folder that exists, and under a data folder made later; a burst of changes rebuilds once, after it settles.
TEST(DesktopEntryWatcherTests, TheIndexFollowsEntriesAddedWhileRunning) {
    test_support::TemporaryDirectory root;
    const auto home = root / "home/.local/share";
    const auto system = root / "usr/share";
    const auto later = root / "opt/later/share";
    write(system / "applications/editor.desktop", entry("Editor"));
    std::filesystem::create_directories(home);

    auto executor = std::make_shared<ManualExecutor>();
    auto locator = std::make_shared<DesktopEntryIconLocator>(std::vector{home, system, later});
    int rebuilds = 0;
    auto watcher = DesktopEntryWatcher::make(locator->dataDirectories(), executor, [&] {
        ++rebuilds;
        locator->rebuild();
    });
    ASSERT_GE(watcher->fileDescriptor(), 0);
    EXPECT_EQ(watcher->watchedFolders(),
              (std::set<std::filesystem::path>{home, system / "applications", root.path()}))
        << "a missing folder is awaited in its nearest parent";
    EXPECT_EQ(nameOf(*locator, "viewer"), std::nullopt);

    // Installing writes several files; the index is read once they have settled.
    write(system / "applications/viewer.desktop", entry("Viewer"));
    watcher->readEvents();
    executor->advance(DesktopEntryWatcher::settleDelay / 2);
    write(system / "applications/viewer-extra.desktop", entry("Viewer extra"));
    write(system / "applications/mimeinfo.cache", "[MIME Cache]\n");
    watcher->readEvents();
    executor->advance(DesktopEntryWatcher::settleDelay * 0.9);
    EXPECT_EQ(rebuilds, 0) << "the settle delay restarts at each change";
    executor->advance(DesktopEntryWatcher::settleDelay * 0.2);
    EXPECT_EQ(rebuilds, 1);
    EXPECT_EQ(nameOf(*locator, "viewer"), "Viewer");

    // A file that is no entry changes nothing.
    write(system / "applications/defaults.list", "[Default Applications]\n");
    watcher->readEvents();
    executor->advance(DesktopEntryWatcher::settleDelay * 2);
    EXPECT_EQ(rebuilds, 1);

    // The user's "applications" folder made later, with an entry in a subfolder.
    write(home / "applications/tools/mine.desktop", entry("Mine"));
    watcher->readEvents();
    executor->advance(DesktopEntryWatcher::settleDelay);
    EXPECT_EQ(rebuilds, 2);
    EXPECT_EQ(nameOf(*locator, "tools-mine"), "Mine");
    EXPECT_TRUE(watcher->watchedFolders().contains(home / "applications/tools"));

    // Deleting an entry in the user's folder; then a whole data folder made later.
    std::filesystem::remove(home / "applications/tools/mine.desktop");
    write(home / "applications/editor.desktop", "[Desktop Entry]\nType=Application\nHidden=true\n");
    watcher->readEvents();
    executor->advance(DesktopEntryWatcher::settleDelay);
    EXPECT_EQ(nameOf(*locator, "tools-mine"), std::nullopt);
    EXPECT_EQ(nameOf(*locator, "editor"), std::nullopt) << "hidden by the user";

    std::filesystem::create_directories(root / "opt/later");
    watcher->readEvents();
    write(later / "applications/late.desktop", entry("Late"));
    watcher->readEvents();
    executor->advance(DesktopEntryWatcher::settleDelay);
    EXPECT_EQ(nameOf(*locator, "late"), "Late");
    EXPECT_TRUE(watcher->watchedFolders().contains(later / "applications"));

    // Nothing runs once the watcher is gone.
    write(system / "applications/after.desktop", entry("After"));
    watcher->readEvents();
    const int before = rebuilds;
    watcher.reset();
    executor->advance(DesktopEntryWatcher::settleDelay * 2);
    EXPECT_EQ(rebuilds, before);
}
