/*
 * Checks a row of the recent windows list and the provider that supplies its icons. The row tests
 * feed configure() repeatedly and look at what it reports, draws and rebuilds. The provider tests
 * follow an icon from its sources, a running application, an installed icon or the window symbol,
 * into a cache keyed by application. They count source requests to show when the cache was used,
 * first with direct lookups and then with a worker that fetches and an executor that delivers.
 */
#include <gtest/gtest.h>

#include <QtGui/QImage>
#include <QtGui/QPixmap>

#include "Support/TemporaryDirectory.hpp"
#include "VindrelApp/Panels/WindowSwitcher/RecentWindowCellView.hpp"
#include "VindrelApp/Panels/WindowSwitcher/WindowSwitcherIconProvider.hpp"
#include "VindrelApp/Support/ApplicationIconImage.hpp"
#include "VindrelAppQtTests/Panels/WindowSwitcher/SwitcherViewFixtures.hpp"

using namespace vindrel;
using qt_test_support::FakeIconSource;
using test_support::switcherWindow;

namespace {

// Every call paints a new pixmap, so two icons of the same colour are still different objects with
// different cache keys.
QIcon pictureIcon(QColor color) {
    QPixmap pixmap(30, 30);
    pixmap.fill(color);
    return QIcon(pixmap);
}

QColor centreColor(const QIcon& icon) {
    // The middle of the 30 by 30 picture, which stays clear of the transparent margins around a
    // picture that is not square.
    return icon.pixmap(QSize(30, 30)).toImage().pixelColor(15, 15);
}

}  // namespace

TEST(RecentWindowCellViewTests, TheSameContentTwiceDoesNothingAndAnotherIconObjectDoes) {
    RecentWindowCellView cell;
    const WindowItem item = switcherWindow(1, "Report", 1);
    const QIcon icon = pictureIcon(Qt::red);
    // The first list marks the application name and the second the title, so the title is expected
    // to carry {0, 2} further down.
    const SearchMatchHighlights highlights{{{0, 3}}, {{0, 2}}};
    EXPECT_TRUE(cell.configure(item, icon, 60, highlights));
    EXPECT_FALSE(cell.configure(item, icon, 60, highlights));
    // QIcon copies share their data, so the cache key is unchanged and the row sees nothing new.
    EXPECT_FALSE(cell.configure(item, QIcon(icon), 60, highlights)) << "a copy is the same icon object";
    EXPECT_TRUE(cell.configure(item, pictureIcon(Qt::red), 60, highlights)) << "another object of the same picture";
    // A different column width alone is enough to make the row configure itself again.
    EXPECT_TRUE(cell.configure(item, icon, 61, highlights));

    EXPECT_EQ(cell.applicationText(), "App 100");
    EXPECT_EQ(cell.applicationToolTip(), "App 100");
    EXPECT_EQ(cell.columnWidth(), 61);
    EXPECT_EQ(cell.windowCell().title(), "Report");
    EXPECT_TRUE(cell.windowCell().detail.isEmpty());
    EXPECT_EQ(cell.windowCell().titleHighlights, (std::vector<TextRange>{{0, 2}}));
    EXPECT_EQ(cell.accessibilityLabel(), "App 100, Report");
    EXPECT_EQ(cell.accessibilityHelp(), "Select this window, then press Return to activate it.");
    // The window part starts at 12 + 61 - 6 = 67 and takes the remaining 300 - 67 = 233 pixels, so
    // it ends at the row's right edge.
    EXPECT_EQ(cell.windowCellRect(QRect(0, 0, 300, 28)), QRect(12 + 61 - 6, 0, 300 - 67, 28));
}

TEST(RecentWindowCellViewTests, ApplicationHighlightsAreBuiltWhilePresentAndClearedOnce) {
    RecentWindowCellView cell;
    const WindowItem item = switcherWindow(1, "Report", 1);
    const QIcon icon = pictureIcon(Qt::red);
    cell.configure(item, icon, 60, std::nullopt);
    EXPECT_EQ(cell.applicationFormatRebuilds(), 0) << "plain text needs no formats";

    // "App 100" is 7 long: a range past its end is ignored.
    cell.configure(item, icon, 60, SearchMatchHighlights{{{0, 3}, {5, 9}}, {}});
    EXPECT_TRUE(cell.applicationWasHighlighted());
    // Two ranges went in and one format came out: {0, 3}, which covers "App".
    ASSERT_EQ(cell.applicationFormats().size(), 1);
    EXPECT_EQ(cell.applicationFormats().front().start, 0);
    EXPECT_EQ(cell.applicationFormats().front().length, 3);
    EXPECT_EQ(cell.applicationFormats().front().format.font().weight(), QFont::DemiBold);
    EXPECT_TRUE(cell.applicationFormats().front().format.fontUnderline());

    cell.configure(item, icon, 60, std::nullopt);
    EXPECT_FALSE(cell.applicationWasHighlighted());
    EXPECT_TRUE(cell.applicationFormats().isEmpty());
    // Taken after the clearing, which may itself count as a rebuild. Only the title changes next,
    // so the number has to stay the same.
    const int rebuilds = cell.applicationFormatRebuilds();
    cell.configure(switcherWindow(1, "Other", 1), icon, 60, std::nullopt);
    EXPECT_EQ(cell.applicationFormatRebuilds(), rebuilds) << "later plain configurations skip the rebuild";
}

TEST(RecentWindowCellViewTests, ColumnWidthsInTheApplicationFont) {
    EXPECT_EQ(RecentWindowCellView::applicationColumnWidth({}), 0);
    // A short name is raised to the minimum of 48 and the long one below is cut to the maximum of
    // 136. No names at all give 0, not the minimum.
    EXPECT_EQ(RecentWindowCellView::applicationColumnWidth({"X"}), 48);
    EXPECT_EQ(RecentWindowCellView::applicationColumnWidth({"A Very Long Application Name That Goes On"}), 136);
    const double mail = RecentWindowCellView::applicationColumnWidth({"Mail", "Thunderbird Mail"});
    EXPECT_GT(mail, 48);
    EXPECT_LT(mail, 136);
    EXPECT_EQ(RecentWindowCellView::applicationFont().pixelSize(), 12);
}

TEST(WindowSwitcherIconProviderTests, OneIconPerBundleIdentifierElseProcessAndTheWindowSymbolAtThirtyPoints) {
    auto source = std::make_shared<FakeIconSource>();
    // Opaque red in alpha, red, green, blue order, which is why the centre is later compared with
    // Qt::red.
    source->running[100] = qt_test_support::solidIcon(64, 0xFFFF0000);
    WindowSwitcherIconProvider provider(source);

    WindowItem first = switcherWindow(1, "One", 1, 100);
    WindowItem second = switcherWindow(2, "Two", 2, 101);
    // Process 101 has no picture of its own in the source. Sharing the bundle identifier gives it
    // the first window's cache key, so its icon comes from the cache and the source is asked only
    // once.
    second.identity.bundleIdentifier = first.identity.bundleIdentifier;
    const QIcon firstIcon = provider.icon(first);
    EXPECT_EQ(provider.icon(second).cacheKey(), firstIcon.cacheKey()) << "one application, one icon";
    EXPECT_EQ(centreColor(provider.icon(first)), QColor(Qt::red));
    EXPECT_EQ(source->runningRequests, 1);

    WindowItem anonymous = switcherWindow(3, "Three", 3, 412);
    // Without a bundle identifier the key falls back to the process, here "pid-412". The source
    // has no running icon for 412 either, so the provider ends at the window symbol.
    anonymous.identity.bundleIdentifier.clear();
    EXPECT_EQ(WindowSwitcherIconProvider::cacheKey(anonymous), "pid-412");
    EXPECT_EQ(WindowSwitcherIconProvider::cacheKey(first), "org.example.app100");
    const int installedRequests = source->installedRequests;
    const QIcon fallback = provider.icon(anonymous);
    EXPECT_FALSE(fallback.isNull());
    // Asked for 64 points, the icon still offers 30, so a row cannot get a larger picture than it
    // is laid out for.
    EXPECT_EQ(fallback.actualSize(QSize(64, 64)), QSize(30, 30));
    EXPECT_EQ(source->installedRequests, installedRequests) << "no bundle identifier, no installed icon";

    WindowSwitcherIconProvider withoutSource;
    EXPECT_EQ(withoutSource.icon(first).actualSize(QSize(64, 64)), QSize(30, 30));
}

TEST(WindowSwitcherIconProviderTests, InstalledIconsComeNextAndAnUnreadableFileFallsThrough) {
    test_support::TemporaryDirectory folder;
    const QString picture = QString::fromStdString((folder / "icon.png").string());
    // Twice as wide as high: fitted into 30 by 30 it becomes 30 by 15, leaving about 7 transparent
    // rows above and below. Row 2 is therefore empty while the centre is blue.
    QImage image(40, 20, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(picture));
    // A directory where an image file is expected: the path exists but cannot be read as a
    // picture.
    std::filesystem::create_directories(folder / "junk");

    auto source = std::make_shared<FakeIconSource>();
    using Kind = ApplicationIconLocation::Kind;
    source->installed["org.example.app100"] = {Kind::imageFile, picture.toStdString()};
    source->installed["org.example.app101"] = {Kind::imageFile, (folder / "junk").string()};
    source->installed["org.example.app102"] = {Kind::themeName, "vindrel-no-such-icon"};
    // Announces 4096 by 4096 pixels but carries three values, so the provider has to reject the
    // data instead of reading past its end.
    source->running[103] = {4096, 4096, {1, 2, 3}};
    WindowSwitcherIconProvider provider(source);

    const QIcon file = provider.icon(switcherWindow(1, "One", 1, 100));
    EXPECT_EQ(file.actualSize(QSize(64, 64)), QSize(30, 30));
    EXPECT_EQ(centreColor(file), QColor(Qt::blue));
    EXPECT_EQ(file.pixmap(QSize(30, 30)).toImage().pixelColor(15, 2).alpha(), 0) << "a wide picture is centred";
    // One bad file, one unknown theme name and one malformed running icon; each must still end in
    // a usable icon of the normal size.
    for (int pid : {101, 102, 103}) {
        const QIcon icon = provider.icon(switcherWindow(static_cast<std::uint64_t>(pid), "W", 1, pid));
        EXPECT_FALSE(icon.isNull()) << pid;
        EXPECT_EQ(icon.actualSize(QSize(64, 64)), QSize(30, 30)) << pid;
    }
}

TEST(WindowSwitcherIconProviderTests, PreloadFetchesEachKeyOnce) {
    auto source = std::make_shared<FakeIconSource>();
    WindowSwitcherIconProvider provider(source);
    // Twelve windows spread over four applications, hence four keys and four requests.
    const auto windows = qt_test_support::numberedWindows(12, 4);
    provider.preload(windows);
    EXPECT_EQ(provider.cachedIconCount(), 4U);
    EXPECT_EQ(source->runningRequests, 4);
    provider.preload(windows);
    provider.icon(windows.front());
    EXPECT_EQ(source->runningRequests, 4) << "warm: nothing fetched";
}

// With a loader, nothing is looked up on the caller: rows show the window symbol until the worker's icons arrive on
// the executor; installing applications makes every icon be fetched again, and what was fetched before is dropped.
TEST(WindowSwitcherIconProviderTests, WithALoaderIconsAreFetchedOnTheWorkerAndArriveOnTheExecutor) {
    auto source = std::make_shared<FakeIconSource>();
    for (std::int32_t pid = 100; pid < 104; ++pid) source->running[pid] = qt_test_support::solidIcon(64, 0xFFFF0000);
    // Neither the worker nor the executor runs anything by itself, so the test can stop between
    // asking, fetching and delivering.
    auto worker = std::make_shared<SerialWorker>("test.icons", SerialWorker::Mode::manual);
    auto executor = std::make_shared<ManualExecutor>();
    // Held by pointer so that it can be destroyed at the end while icons are still on their way.
    auto provider = std::make_unique<WindowSwitcherIconProvider>(source, WindowSwitcherIconProvider::Loader{worker, executor});
    int arrivals = 0;
    provider->setIconsArrived([&arrivals] { ++arrivals; });
    const auto windows = qt_test_support::numberedWindows(12, 4);

    provider->preload(windows);
    const QIcon waiting = provider->icon(windows.front());
    // The first and last windows belong to different applications, so equal cache keys mean that
    // both show the shared symbol.
    EXPECT_EQ(provider->icon(windows.back()).cacheKey(), waiting.cacheKey()) << "one symbol while waiting";
    EXPECT_EQ(waiting.actualSize(QSize(64, 64)), QSize(30, 30));
    EXPECT_EQ(source->runningRequests, 0);
    EXPECT_EQ(provider->pendingIconCount(), 4U);
    worker->runPending();
    EXPECT_EQ(source->runningRequests, 4) << "each key fetched once";
    // The pictures are fetched but wait on the executor; the cache changes only when the delivery
    // runs there.
    EXPECT_EQ(provider->cachedIconCount(), 0U);
    executor->runUntilIdle();
    // Four icons arrive with a single notification, so the list is told to refresh once and not
    // once per icon.
    EXPECT_EQ(arrivals, 1);
    EXPECT_EQ(provider->cachedIconCount(), 4U);
    EXPECT_EQ(centreColor(provider->icon(windows.front())), QColor(Qt::red));

    // Fetched before an installation, arriving after it: fetched again.
    provider->icon(switcherWindow(50, "New", 1, 150));
    worker->runPending();
    // Falls between the fetch and its delivery. The waiting result is now out of date and must not
    // enter the cache, and the four icons already there go as well.
    ApplicationIconImage::installedApplicationsChanged();
    executor->runUntilIdle();
    EXPECT_EQ(provider->cachedIconCount(), 0U) << "the icons kept were dropped";
    EXPECT_EQ(provider->icon(windows.front()).cacheKey(), waiting.cacheKey());
    // The lookup just above queued its key again; the outdated fetch no longer counts as pending.
    EXPECT_EQ(provider->pendingIconCount(), 1U);

    // Icons arriving for a provider gone are dropped.
    worker->runPending();
    // Destroyed after the fetch but before the delivery, so the queued delivery must not touch the
    // provider.
    provider.reset();
    executor->runUntilIdle();
    // Still the one arrival from the first delivery: neither the outdated icon nor the one for the
    // destroyed provider was announced.
    EXPECT_EQ(arrivals, 1);
}
