/*
 * Times the sidebar's work on one synthetic desktop: building rows, comparing them with the last
 * ones, hovering and painting. The first benchmark hands the raw lists straight to the row
 * builders; the others wrap them in a snapshot that a results model turns into rows. A table
 * update is then computed from the model's previous and current rows, which is why the model is
 * applied once before the comparison loops. Hover and paint share a fixture that loads a table
 * through its adapter. The input comes from plain arithmetic, so repeated runs see the same data.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include <QtGui/QImage>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>

#include "QtBenchmarkApplication.hpp"
#include "VindrelApp/Panels/Sidebar/SidebarResultsModel.hpp"
#include "VindrelApp/Panels/Sidebar/SidebarTableAdapter.hpp"
#include "VindrelApp/Panels/Sidebar/SidebarTableUpdate.hpp"
#include "VindrelApp/Panels/Sidebar/SidebarWindowTableView.hpp"
#include "VindrelCore/Domain/Sidebar/SidebarListBuilder.hpp"
#include "VindrelCore/Domain/Sidebar/SidebarSpaceGrouping.hpp"

namespace {

using namespace vindrel;

struct SidebarInput {
    std::vector<ApplicationRecord> applications;
    std::vector<WindowItem> windows;
    std::vector<SpaceInfo> spaces;
};

// 500 windows of 80 applications spread over 8 desktops and two displays, in a scrambled snapshot order.
SidebarInput sidebarInput() {
    constexpr int applicationCount = 80;
    constexpr int windowCount = 500;
    constexpr int desktopCount = 8;
    SidebarInput input;
    // Desktop identifiers run from 100 to 107; the windows below must draw theirs from the same
    // range to land on a listed desktop.
    for (int i = 0; i < desktopCount; ++i)
        input.spaces.push_back({static_cast<std::uint64_t>(100 + i), SpaceInfo::Kind::desktop, i + 1});
    for (int i = 0; i < applicationCount; ++i) {
        // 37 and 80 share no factor, so the product visits each application once in mixed order:
        // 0, 37, 74, 31. With a count that shares a factor, some identifiers would repeat and
        // others go missing.
        const int scrambled = (i * 37) % applicationCount;
        ApplicationRecord application;
        application.bundleIdentifier = "org.example.application" + std::to_string(scrambled);
        application.processIdentifier = 1000 + scrambled;
        application.localizedName = (scrambled % 2 ? "Editor " : "viewer ") + std::to_string(scrambled);
        application.isRegular = true;
        input.applications.push_back(application);
    }
    for (int i = 0; i < windowCount; ++i) {
        // 211 and 500 are coprime as well, so no window number repeats. For i = 1 this is window
        // 211: process 1051, number 5211, display 2, desktop 103.
        const int scrambled = (i * 211) % windowCount;
        WindowItem item;
        // The same remainder picks the process and the bundle identifier, so both match one
        // application record. 500 is not a multiple of 80: applications 0 to 19 own seven windows,
        // the rest six.
        item.identity.processIdentifier = 1000 + scrambled % applicationCount;
        item.identity.bundleIdentifier = "org.example.application" + std::to_string(scrambled % applicationCount);
        item.identity.windowNumber = 5000 + scrambled;
        item.identity.fallbackTitle = "Document " + std::to_string(scrambled);
        item.applicationName = "Application";
        item.title = item.identity.fallbackTitle;
        // Falls from 500 for window 0 to 1 for window 499, the reverse of the window numbers.
        item.discoverySequence = static_cast<std::uint64_t>(windowCount - scrambled);
        item.display = DisplayInfo{static_cast<std::uint32_t>(1 + scrambled % 2), WindowFrame{0, 0, 1920, 1080},
                                   scrambled % 2 == 0};
        item.spaceIDs.insert(static_cast<std::uint64_t>(100 + scrambled % desktopCount));
        // Multiples of 50 are even, so their first desktop is never 101 and this adds a second
        // one: window 50 is on 102 and 101.
        if (scrambled % 50 == 0) item.spaceIDs.insert(101);  // a few windows on every desktop
        input.windows.push_back(std::move(item));
    }
    return input;
}

void BM_SidebarRowsFor500WindowsOn8Desktops(benchmark::State& state) {
    const SidebarInput input = sidebarInput();
    // 1003 is application 3, the owner of seven windows: 3, 83, 163 and so on up to 483.
    const std::unordered_set<std::int32_t> excluded{1003};
    for (auto _ : state) {
        const auto groups = SidebarListBuilder::applicationGroups(input.applications, input.windows, 1u,
                                                                  SidebarDisplayScope::allDisplays, excluded);
        auto rows = SidebarSpaceGrouping::rows(groups, input.spaces);
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(BM_SidebarRowsFor500WindowsOn8Desktops)->Unit(benchmark::kMicrosecond);

}  // namespace

// MARK: - The sidebar list

namespace {

using namespace vindrel;

// The snapshot of the input above, ready and trusted, listing every display.
WindowListDataInput sidebarListInput() {
    SidebarInput input = sidebarInput();
    WindowListDataInput data{AppSettings::defaults(), WindowIndexSnapshot{}, {}};
    data.settings.sidebarDisplayScope = SidebarDisplayScope::allDisplays;
    data.snapshot.accessibilityTrusted = true;
    data.snapshot.windowEngineStatus = WindowEngineStatus::ready();
    data.snapshot.applications = std::move(input.applications);
    data.snapshot.windows = std::move(input.windows);
    data.snapshot.spaces = std::move(input.spaces);
    return data;
}

// What the view controller does with each snapshot: rebuild the rows and compare them with the last ones.
void BM_SidebarApplyAndTableUpdateUnchanged(benchmark::State& state) {
    const WindowListDataInput input = sidebarListInput();
    SidebarResultsModel model(1);
    // Applied once before timing, so that the first timed update already compares two full, equal
    // lists.
    model.apply(input, 1u);
    for (auto _ : state) {
        model.apply(input, 1u);
        const SidebarTableUpdate update(model.previousRows(), model.rows(), false);
        benchmark::DoNotOptimize(&update);
    }
}
BENCHMARK(BM_SidebarApplyAndTableUpdateUnchanged)->Unit(benchmark::kMicrosecond);

void BM_SidebarApplyAndTableUpdateOneRetitle(benchmark::State& state) {
    const WindowListDataInput input = sidebarListInput();
    WindowListDataInput retitled = input;
    // Entry 17 is window 87, since 17 * 211 = 3587 leaves 87. Only the title changes; the identity
    // keeps its fallback title.
    retitled.snapshot.windows[17].title += " (edited)";
    SidebarResultsModel model(1);
    model.apply(input, 1u);
    bool flip = false;
    for (auto _ : state) {
        // The model starts with the plain input, so the first pass takes the retitled one.
        // Alternating makes every pass differ from the last by that one title.
        flip = !flip;
        model.apply(flip ? retitled : input, 1u);
        const SidebarTableUpdate update(model.previousRows(), model.rows(), false);
        if (!std::holds_alternative<SidebarTableUpdate::Rows>(update.reload)) state.SkipWithError("not a row reload");
        benchmark::DoNotOptimize(&update);
    }
}
BENCHMARK(BM_SidebarApplyAndTableUpdateOneRetitle)->Unit(benchmark::kMicrosecond);

// The views need the application object before they are made.
struct QtApplicationFirst {
    // A base class is constructed before the members of the derived fixture, which puts this call
    // ahead of the table widget's constructor.
    QtApplicationFirst() { benchmarks::ensureQtApplication(); }
};

// A shown table of the 500 windows, 20 rows high.
struct SidebarTableFixture : QtApplicationFirst {
    SidebarTableFixture() {
        model->apply(sidebarListInput(), 1u);
        adapter.attach(table);
        // The first load: an empty list of previous rows against the model's rows, so the model
        // has to be applied before this.
        adapter.apply(SidebarTableUpdate({}, model->rows(), true));
        table.resize(220, 20 * 28);
        table.show();
        // Delivers the events of showing and resizing now, so they don't fall into the first timed
        // pass.
        QApplication::processEvents();
    }
    // Declared before the adapter, whose initializer copies this pointer.
    std::shared_ptr<SidebarResultsModel> model = std::make_shared<SidebarResultsModel>(1);
    SidebarTableAdapter adapter{model};
    SidebarWindowTableView table;
};

void BM_SidebarHoverOutsideCapture(benchmark::State& state) {
    SidebarTableFixture fixture;
    int y = 0;
    for (auto _ : state) {
        // 13 and 560 are coprime, so the pointer visits all 560 heights before repeating. With
        // rows of 28, a row gets two or three moves before the next is entered: 13 and 26 are in
        // row 0, 39 in row 1.
        y = (y + 13) % (20 * 28);
        QMouseEvent event(QEvent::MouseMove, QPointF(40, y), QPointF(40, y), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(fixture.table.viewport(), &event);
    }
}
BENCHMARK(BM_SidebarHoverOutsideCapture)->Unit(benchmark::kMicrosecond);

void BM_SidebarPaintTwentyRows(benchmark::State& state) {
    SidebarTableFixture fixture;
    QImage image(fixture.table.size(), QImage::Format_ARGB32_Premultiplied);
    // Puts a selected row among the painted ones.
    fixture.table.selectRow(3);
    for (auto _ : state) {
        // Clears the last frame, which would otherwise show through anything drawn translucently;
        // the fill is part of the measured time.
        image.fill(Qt::transparent);
        fixture.table.render(&image);
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_SidebarPaintTwentyRows)->Unit(benchmark::kMicrosecond);

}  // namespace
