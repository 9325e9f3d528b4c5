#include <gtest/gtest.h>

#include <fstream>

#include "Support/TemporaryDirectory.hpp"
#include "VindrelPlatform/Xdg/IconThemeLookup.hpp"

using namespace vindrel;

namespace {

void write(const std::filesystem::path& path, const std::string& contents) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << contents;
}

}  // namespace

TEST(IconThemeLookupTests, FindsIconsInTheThemeItsParentsHicolorThenUnthemed) {
    test_support::TemporaryDirectory user;
    test_support::TemporaryDirectory system;
    test_support::TemporaryDirectory pixmaps;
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
    write(system / "hicolor/32x32/apps/hi.png", "png");
    write(system / "hicolor/64x64/apps/hi.png", "png");
    write(system / "hicolor/32x32/apps/kinds.xpm", "xpm");
    write(system / "hicolor/32x32/apps/kinds.svg", "svg");
    // The theme's folders may lie in any base folder.
    write(user / "hicolor/64x64/apps/user-hi.png", "png");
    write(pixmaps / "legacy.png", "png");
    write(pixmaps / "both.png", "png");

    struct Case {
        std::string theme;
        std::string icon;
        int size;
        std::optional<std::filesystem::path> found;
    };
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
