/*
 * Times two sides of the settings views: constructing and laying out whole panes, and repainting a
 * long list. The panes are made inside the timed loop, so their destruction counts as well,
 * whereas the list's editor is made once and only its drawing is timed. Each benchmark first calls
 * ensureQtApplication, since Qt widgets cannot be created without a QApplication.
 */
#include <benchmark/benchmark.h>

#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <QtWidgets/QListView>
#include <QtWidgets/QScrollArea>
#include <memory>
#include <string>
#include <vector>

#include "VindrelApp/Settings/ApplicationBundleLookup.hpp"
#include "VindrelApp/Settings/IgnoredApplicationsEditor.hpp"
#include "VindrelApp/Settings/SettingsRulesPane.hpp"
#include "VindrelApp/Settings/SettingsShortcutsPane.hpp"
#include "QtBenchmarkApplication.hpp"
#include "VindrelApp/Settings/SettingsSidebarPane.hpp"

namespace {


// The three panes built with the kit, filled with settings and laid out at the settings window's size.
void BM_BuildShortcutsSidebarAndRulesPanes(benchmark::State& state) {
    vindrel::benchmarks::ensureQtApplication();
    vindrel::AppSettings settings;
    settings.ignoredBundleIdentifiers = {"org.example.Editor", "org.example.Terminal"};
    settings.ignoredWindowTitlePatterns = {"Private *"};
    for (auto _ : state) {
        vindrel::SettingsShortcutsPane shortcuts;
        vindrel::SettingsSidebarPane sidebar;
        vindrel::SettingsRulesPane rules(nullptr, std::make_shared<vindrel::EmptyApplicationBundleLookup>());
        shortcuts.apply(settings);
        sidebar.apply(settings);
        rules.apply(settings);
        for (QScrollArea* page : {shortcuts.view(), sidebar.view(), rules.view()}) {
            page->resize(640, 480);
            // Sizes the content to its own hint, which makes Qt work out the layout although the
            // page is not shown.
            page->widget()->adjustSize();
            benchmark::DoNotOptimize(page->widget()->sizeHint());
        }
    }
}
BENCHMARK(BM_BuildShortcutsSidebarAndRulesPanes)->Unit(benchmark::kMillisecond);

// 100 ignored applications, every row on screen, painted again once their names and icons are known.
void BM_PaintHundredIgnoredApplicationsWarm(benchmark::State& state) {
    vindrel::benchmarks::ensureQtApplication();
    vindrel::IgnoredApplicationsEditor editor(nullptr, std::make_shared<vindrel::EmptyApplicationBundleLookup>(), nullptr);
    std::vector<std::string> identifiers;
    for (int index = 0; index < 100; ++index) identifiers.push_back("org.example.application" + std::to_string(index));
    editor.setBundleIdentifiers(identifiers);
    QListView& list = editor.tableView();
    // Room for 100 rows of 36 pixels and 4 more, 3604 in all, so that rendering covers the whole
    // list and not a scrolled part.
    list.setFixedHeight(100 * 36 + 4);
    editor.resize(420, list.height() + 30);
    editor.show();
    // Made after show(), when the layout has given the list its final width.
    QImage image(list.size(), QImage::Format_ARGB32_Premultiplied);
    list.render(&image);  // looks every row up once
    for (auto _ : state) {
        // Rendering draws over what is there, so each pass starts from the same white image; the
        // fill is part of the time.
        image.fill(Qt::white);
        list.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_PaintHundredIgnoredApplicationsWarm)->Unit(benchmark::kMillisecond);

}  // namespace
