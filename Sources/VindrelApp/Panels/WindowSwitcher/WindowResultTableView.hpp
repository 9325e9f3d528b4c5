#pragma once

#include <QtWidgets/QListView>
#include <functional>
#include <utility>

#include "VindrelApp/Panels/WindowSwitcher/SwitcherKeyRouting.hpp"
#include "VindrelApp/Panels/WindowSwitcher/SwitcherSelectionHost.hpp"
#include "VindrelApp/Support/KeyEventTranslation.hpp"

class QMenu;

namespace vindrel {

// The switcher's list of results: uniform 28-pixel rows, no header, no scroll bar, one selected row. It owns no
// switcher state: every key press, modifier change, menu request or pointer movement that means something
// is handed to a callback the switcher installs, in a fixed order. With hover selection on, moving the
// pointer over a row selects it.
class WindowResultTableView final : public QListView,
                                    public SwitcherSelectionHost,
                                    public ResultTableKeyCallbacks<QKeyEvent> {
public:
    static constexpr int rowHeightPoints = 28;

    explicit WindowResultTableView(XKeyCodeLookup keyCodeLookup = {}, QWidget* parent = nullptr);

    // Supplies the context menu of a row; the table shows it.
    std::function<QMenu*(int row)> menuForRow;
    // A modifier key went down or up; true when the release was consumed.
    std::function<bool(const QKeyEvent&)> holdShortcutReleased;

    bool selectsRowsOnMouseMovement() const { return selectsRowsOnMouseMovement_; }
    void setSelectsRowsOnMouseMovement(bool selects);

    // Runs once, at the start of the next paint, then is cleared; a second install replaces the first.
    void setNextDraw(std::function<void()> hook) { nextDraw_ = std::move(hook); }
    bool hasNextDraw() const { return static_cast<bool>(nextDraw_); }

    // The menu for a context request at a point of the viewport: none over empty space (selection kept);
    // over a row, selects and reveals it first.
    QMenu* menuAt(const QPoint& viewportPosition);
    // What Escape does when nothing else took it.
    void cancelOperation();
    // The rows at least partly inside the viewport, as [first, last]; empty when there are none.
    std::pair<int, int> visibleRowRange() const;

    // The selection, as the selection coordinator reads and moves it.
    std::int64_t selectedRow() const override;
    void selectRowAndScrollToVisible(std::int64_t row) override;
    // Selects exactly this row without scrolling; nothing for a row outside the list.
    void selectOnlyRow(std::int64_t row);
    double visibleHeight() const override;
    double rowHeight() const override { return rowHeightPoints; }

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // Tab and Backtab move the selection; they never move the focus.
    bool focusNextPrevChild(bool next) override;

private:
    void selectOnly(int row);

    XKeyCodeLookup keyCodeLookup_;
    bool selectsRowsOnMouseMovement_ = false;
    std::function<void()> nextDraw_;
};

// Whether a key event is a modifier key going down or up (the platform's "flags changed").
bool isModifierKeyEvent(const QKeyEvent& event);

// Shared by the table and the field.
namespace SwitcherViewKeys {
// A shortcut override for the close shortcut while its callback is installed is claimed, so the key press
// reaches the view; true when claimed.
bool claimCloseShortcut(QEvent& event, const XKeyCodeLookup& lookup, const std::function<void()>& closePanel);
// A modifier key offered to the hold callback; true when it consumed it.
bool offerModifierKey(const QKeyEvent& event, const std::function<bool(const QKeyEvent&)>& holdShortcutReleased);
}  // namespace SwitcherViewKeys

}  // namespace vindrel
