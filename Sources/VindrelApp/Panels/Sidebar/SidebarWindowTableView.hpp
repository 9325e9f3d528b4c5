#pragma once

#include <QtWidgets/QListView>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

#include "VindrelApp/Panels/Sidebar/SidebarSelectionHost.hpp"
#include "VindrelApp/Support/KeyEventTranslation.hpp"
#include "VindrelCore/Domain/Shortcuts/WindowListKeyboardAction.hpp"
#include "VindrelCore/Support/Clock.hpp"
#include "VindrelCore/Support/Uuid.hpp"

class QKeyEvent;
class QMenu;

namespace vindrel {

class DiagnosticCaptureController;
class SidebarTableAdapter;

// The sidebar's close key (Super-W alone).
bool sidebarPanelCloseShortcutMatches(const TranslatedKeyPress& key);
// The sidebar's cancel keys (Escape whatever the modifiers, or Super-period alone).
bool sidebarPanelCancelShortcutMatches(const TranslatedKeyPress& key);

// The sidebar's list, which behaves like a menu rather than a document: the selection follows the pointer
// (X11 sends pointer motion to windows that do not have the keyboard), one click selects and activates the
// row under the pointer, a click never asks for the keyboard, right-click and Control-click open the row's
// menu, and the close, cancel, refresh and list keys go to callbacks. The selection changes only through
// its own wrappers, which count and record every change. While a diagnostics capture records it samples
// pointer moves (at most one record per row per 0.05 s) and records its hover decisions, clicks and
// selection changes, each with the table's own state. Main thread.
class SidebarWindowTableView final : public QListView, public SidebarSelectionHost {
public:
    // What the table is handling; recorded as the metric "inputReason".
    enum InputReason { none = 0, mouseMoved = 1, mouseDown = 2, keyDown = 3, contextMenu = 4 };
    // The tracking options the hover area stands for: mouse moved, always active, in the visible rectangle.
    static constexpr double trackingOptions = 0x282;
    static constexpr double hoverSamplingInterval = 0.05;
    static constexpr double nominalRowHeight = 28;

    // `clock` times hover sampling; none: the system's uptime.
    explicit SidebarWindowTableView(XKeyCodeLookup keyCodeLookup = {}, std::shared_ptr<const Clock> clock = {},
                                    QWidget* parent = nullptr);
    ~SidebarWindowTableView() override;

    std::function<void(std::int64_t row)> activateRow;
    // Metrics naming a row's target (window number, process identifier).
    std::function<DiagnosticMetrics(std::int64_t row)> diagnosticIdentity;
    std::function<std::unique_ptr<QMenu>(std::int64_t row)> menuForRow;
    std::function<void(const WindowListKeyboardAction&)> performKeyboardAction;
    // The refresh key; true when it handled the event.
    std::function<bool(const QKeyEvent&)> refreshWindowList;
    std::function<void()> performEscape;
    std::function<void()> closePanel;
    // The capture recorded to; none: the application's.
    std::shared_ptr<DiagnosticCaptureController> capture;
    // Set by the adapter it shows; asked whether a row may be selected.
    SidebarTableAdapter* adapter = nullptr;

    bool isContextMenuOpen = false;
    // Counted up by the view controller at each list refresh.
    std::int64_t diagnosticGeneration = 0;

    std::int64_t selectionRevision() const { return selectionRevision_; }
    int inputReason() const { return inputReason_; }
    std::int64_t rawHoverCount() const { return rawHoverCount_; }
    std::int64_t sampledHoverCount() const { return sampledHoverCount_; }

    // Selection host.
    std::int64_t selectedRow() const override;
    void selectRow(std::int64_t row) override;
    void scrollRowToVisible(std::int64_t row) override;
    double visibleHeight() const override;
    double rowHeight() const override { return nominalRowHeight; }
    void setContextMenuOpen(bool open) override { isContextMenuOpen = open; }
    void recordInput(DiagnosticEventName name, const DiagnosticMetrics& metrics) override;
    QWidget* alertParent() const override;

    void deselectAll();
    // The menu for a point of the viewport: selects and reveals its row first; none over a header or
    // below the rows. The table keeps the menu until the next one.
    QMenu* menuAt(const QPoint& viewportPosition);
    void cancelOperation();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

private:
    std::optional<std::int64_t> selectableRow(const QPoint& viewportPosition);
    void recordHoverDecision(int reason, std::int64_t row, int delegate);
    void sampleHover(const QMouseEvent& event);
    DiagnosticCaptureController* captureController() const;
    bool isRecording() const;
    void popUpMenu(QMenu* menu, const QPoint& globalPosition);

    XKeyCodeLookup keyCodeLookup_;
    std::shared_ptr<const Clock> clock_;
    std::int64_t selectionRevision_ = 0;
    int inputReason_ = none;
    std::optional<Uuid> hoverSession_;
    std::int64_t rawHoverCount_ = 0;
    std::int64_t sampledHoverCount_ = 0;
    double lastHoverTime_ = -std::numeric_limits<double>::infinity();
    std::int64_t lastHoverRow_ = -2;
    bool recordsHoverDecision_ = false;
    std::unique_ptr<QMenu> contextMenu_;
};

}  // namespace vindrel
