/*
 * Checks which file an icon name and size resolve to over several base folders, and that answers
 * are remembered. The first test lays a chain of themes over two base folders, adds a folder of
 * loose images, and runs a table of lookups, each on a new lookup object so that no remembered
 * answer can serve the next row. The second keeps one object and compares its file system read
 * count between calls, which tells a remembered answer from a fresh read.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "Support/TemporaryDirectory.hpp"
#include "VindrelPlatform/Xdg/IconThemeLookup.hpp"

using namespace vindrel;

namespace {

// An output stream does not create folders, so the parents are made first. Image files hold only a
// word, since the tests compare paths and not pictures.
void write(const std::filesystem::path& path, const std::string& contents) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << contents;
}

}  // namespace

TEST(IconThemeLookupTests, FindsIconsInTheThemeItsParentsHicolorThenUnthemed) {
    test_support::TemporaryDirectory user;
    test_support::TemporaryDirectory system;
    test_support::TemporaryDirectory pixmaps;
    // Size 30 lies in the scalable range of 8 to 512 and is 14 away from the fixed 16. Size 600 is
    // 88 past that range but 584 from 16, so the scalable folder is still nearer. At 16 both
    // folders fit, and the one listed first is expected.
    write(user / "Mine/index.theme",
          "[Icon Theme]\nName=Mine\nInherits=Parent\nDirectories=16x16/apps,scalable/apps,24x24/apps\n"
          "[16x16/apps]\nSize=16\nType=Fixed\n"
          "[scalable/apps]\nSize=48\nMinSize=8\nMaxSize=512\nType=Scalable\n"
          "[24x24/apps]\nType=Fixed\n");
    write(user / "Mine/16x16/apps/both.png", "png");
    write(user / "Mine/scalable/apps/both.svg", "svg");
    write(user / "Mine/24x24/apps/sizeless.png", "png");
    // The parent inherits its child: each theme is still looked through once.
    write(system / "Parent/index.theme", "[Icon Theme]\nInherits=Mine\nDirectories=48x48/apps\n[48x48/apps]\nSize=48\n");
    write(system / "Parent/48x48/apps/parent-only.png", "png");
    write(system / "hicolor/index.theme",
          "[Icon Theme]\nDirectories=32x32/apps,64x64/apps\n[32x32/apps]\nSize=32\nType=Fixed\n"
          "[64x64/apps]\nSize=64\nType=Fixed\n");
    // The same name in two sizes lets the distance decide: 30 is 2 from 32 and 34 from 64, while
    // 60 is 28 from 32 and 4 from 64.
    write(system / "hicolor/32x32/apps/hi.png", "png");
    write(system / "hicolor/64x64/apps/hi.png", "png");
    // Both kinds lie in one folder, so size cannot choose between them; the svg is expected before
    // the xpm.
    write(system / "hicolor/32x32/apps/kinds.xpm", "xpm");
    write(system / "hicolor/32x32/apps/kinds.svg", "svg");
    // The theme's folders may lie in any base folder.
    write(user / "hicolor/64x64/apps/user-hi.png", "png");
    write(pixmaps / "legacy.png", "png");
    // Shares its name with a themed icon: the theme's own file must win, and this one is found
    // only when no theme is given, since hicolor has no such icon.
    write(pixmaps / "both.png", "png");
    // Links are followed; one that leads nowhere is no icon.
    std::filesystem::create_symlink(system / "hicolor/32x32/apps/hi.png", system / "hicolor/32x32/apps/linked.png");
    std::filesystem::create_symlink(system / "nowhere.png", system / "hicolor/32x32/apps/dangling.png");

    struct Case {
        std::string theme;
        std::string icon;
        int size;
        std::optional<std::filesystem::path> found;
    };
    // A theme that is empty, absent or written as a path still falls back to hicolor. An icon name
    // written as a path, an empty name and a size of 0 find nothing, even where the theme has a
    // fitting file.
    const std::vector<Case> cases{
        {"Mine", "both", 16, user / "Mine/16x16/apps/both.png"},
        {"Mine", "both", 30, user / "Mine/scalable/apps/both.svg"},
        {"Mine", "both", 600, user / "Mine/scalable/apps/both.svg"},  // the nearest folder when none fits
        {"Mine", "parent-only", 30, system / "Parent/48x48/apps/parent-only.png"},
        {"Mine", "hi", 30, system / "hicolor/32x32/apps/hi.png"},
        {"Mine", "hi", 60, system / "hicolor/64x64/apps/hi.png"},
        {"Mine", "hi", 47, system / "hicolor/32x32/apps/hi.png"},  // 15 from 32, 17 from 64
        {"Mine", "kinds", 32, system / "hicolor/32x32/apps/kinds.svg"},
        {"Mine", "user-hi", 64, user / "hicolor/64x64/apps/user-hi.png"},
        {"Mine", "legacy", 32, pixmaps / "legacy.png"},
        // Older entries name the file; the icon is found by its name.
        {"Mine", "legacy.png", 32, pixmaps / "legacy.png"},
        {"Mine", "hi.png", 30, system / "hicolor/32x32/apps/hi.png"},
        {"Mine", "hi.svg", 60, system / "hicolor/64x64/apps/hi.png"},
        {"Mine", ".png", 32, std::nullopt},
        {"Mine", "linked", 32, system / "hicolor/32x32/apps/linked.png"},
        {"Mine", "dangling", 32, std::nullopt},
        {"Mine", "sizeless", 24, std::nullopt},  // its folder states no size
        {"Mine", "missing", 32, std::nullopt},
        {"", "both", 16, pixmaps / "both.png"},
        {"", "hi", 30, system / "hicolor/32x32/apps/hi.png"},
        {"Absent", "hi", 30, system / "hicolor/32x32/apps/hi.png"},
        {"../system", "hi", 30, system / "hicolor/32x32/apps/hi.png"},
        {"Mine", "../Mine/16x16/apps/both", 16, std::nullopt},
        {"Mine", "", 16, std::nullopt},
        {"Mine", "both", 0, std::nullopt},
    };
    for (const Case& c : cases) {
        IconThemeLookup lookup({user.path(), system.path(), pixmaps.path()}, c.theme);
        EXPECT_EQ(lookup.find(c.icon, c.size), c.found) << c.theme << " " << c.icon << " " << c.size;
    }
}

TEST(IconThemeLookupTests, AnswersAreKeptMissesTooUntilInvalidated) {
    test_support::TemporaryDirectory base;
    write(base / "Mine/index.theme", "[Icon Theme]\nInherits=hicolor\nDirectories=48x48/apps\n[48x48/apps]\nSize=48\n");
    write(base / "hicolor/index.theme",
          "[Icon Theme]\nDirectories=16x16/apps,48x48/apps,256x256/apps\n[16x16/apps]\nSize=16\n"
          "[48x48/apps]\nSize=48\n[256x256/apps]\nSize=256\n");
    write(base / "hicolor/48x48/apps/present.png", "png");
    IconThemeLookup lookup({base.path()}, "Mine");

    EXPECT_EQ(lookup.find("later", 48), std::nullopt);
    // Taken after a miss, which has to go through the whole chain of themes before it can answer.
    // The repeated miss, the hit and the new miss below must then all be answered without raising
    // it.
    const std::uint64_t reads = lookup.fileSystemReadCount();
    EXPECT_GT(reads, 0U);
    EXPECT_EQ(lookup.find("later", 48), std::nullopt);
    EXPECT_EQ(lookup.find("present", 48), base / "hicolor/48x48/apps/present.png");
    EXPECT_EQ(lookup.find("other-miss", 32), std::nullopt);
    EXPECT_EQ(lookup.fileSystemReadCount(), reads) << "the folders were listed once, at the first lookup";

    write(base / "hicolor/48x48/apps/later.png", "png");
    EXPECT_EQ(lookup.find("later", 48), std::nullopt) << "the miss is remembered";
    lookup.invalidate();
    EXPECT_EQ(lookup.find("later", 48), base / "hicolor/48x48/apps/later.png");
    // The count must run on across the invalidation; passing its old value shows that the folders
    // were read again.
    EXPECT_GT(lookup.fileSystemReadCount(), reads);
}
