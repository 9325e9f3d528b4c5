/*
 * Times two pieces of panel drawing: painting a full list of rows into an off-screen image, and
 * showing a feedback message through its presenter. Both make sure the Qt application exists
 * before they touch palettes or widgets, and both do their set-up ahead of the loop so that only
 * the repeated work is measured.
 */
#include <benchmark/benchmark.h>

#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>
#include <memory>

#include "QtBenchmarkApplication.hpp"
#include "VindrelApp/Panels/Shared/WindowListItemCellView.hpp"
#include "VindrelApp/Panels/Shared/WindowListRowView.hpp"
#include "VindrelApp/Panels/Shared/WindowListTransientFeedback.hpp"

namespace {

using vindrel::benchmarks::ensureQtApplication;

// One visible list: 20 rows of 36 pixels, every title with two highlighted matches and a detail line.
void BM_PaintTwentyRowsWithHighlights(benchmark::State& state) {
    ensureQtApplication();
    constexpr int rowHeight = 36;
    constexpr int rows = 20;
    QImage image(380, rowHeight * rows, QImage::Format_ARGB32_Premultiplied);
    const QPalette palette = QApplication::palette();
    std::vector<vindrel::WindowListRowView> rowViews(rows);
    std::vector<vindrel::WindowListItemCellView> cells(rows);
    for (int index = 0; index < rows; ++index) {
        rowViews[static_cast<std::size_t>(index)].setAlwaysEmphasizesSelection(true);
        rowViews[static_cast<std::size_t>(index)].setSelected(index == 3);
        auto& cell = cells[static_cast<std::size_t>(index)];
        cell.setTitle(QStringLiteral("Quarterly planning notes %1 — Project Review and Budget Draft").arg(index));
        cell.detail = QStringLiteral("Text Editor · Desktop 2");
        cell.titleHighlights = {{0, 9}, {26, 7}};
        // Row 3 is the selected one, so its cell takes the emphasized style to go with the row's
        // selection.
        if (index == 3) cell.backgroundStyle = vindrel::WindowListItemCellView::BackgroundStyle::emphasized;
    }
    for (auto _ : state) {
        // Clearing is part of the measured time; it gives each pass the same blank background
        // instead of the previous pass's pixels.
        image.fill(Qt::white);
        QPainter painter(&image);
        for (int index = 0; index < rows; ++index) {
            const QRect rect(0, index * rowHeight, 380, rowHeight);
            // The row goes first because the cell paints over it in the same rectangle; row 3, for
            // example, covers y 108 to 143.
            rowViews[static_cast<std::size_t>(index)].draw(painter, rect, palette);
            cells[static_cast<std::size_t>(index)].paint(painter, rect, palette);
        }
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_PaintTwentyRowsWithHighlights)->Unit(benchmark::kMillisecond);

// Times repeated calls to show on one presenter. The call before the loop keeps first-use work out
// of the measurement, and the executor is never run here, so work posted to it is not part of the
// figure.
void BM_ShowFeedbackMessage(benchmark::State& state) {
    ensureQtApplication();
    auto executor = std::make_shared<vindrel::ManualExecutor>();
    vindrel::WindowListTransientFeedbackPresenter presenter(executor);
    presenter.show("Warming up.", "Feedback");
    bool second = false;
    for (auto _ : state) {
        // Alternate texts so every show lays out anew.
        presenter.show(second ? "The window did not take keyboard focus after switching. Try again or choose it from the list."
                              : "Quit canceled.",
                       second ? "Could Not Switch Window" : "Window Closed");
        second = !second;
    }
    presenter.panel().hide();
}
BENCHMARK(BM_ShowFeedbackMessage)->Unit(benchmark::kMillisecond);

}  // namespace
