#pragma once

#include <QtWidgets/QWidget>
#include <functional>

#include "VindrelApp/Support/KeyEventTranslation.hpp"

class QEvent;
class QKeyEvent;

namespace vindrel {

// The floating panel window of the switcher and the sidebar: a frameless utility window that stays on top, can
// take the keyboard, and handles the panel shortcuts (close: Super-W; cancel: Escape, Super-period) whatever
// child has the focus. Its owner may look at every event for the panel first.
class PanelShortcutWindow : public QWidget {
public:
    explicit PanelShortcutWindow(XKeyCodeLookup keyCodeLookup = {}, QWidget* parent = nullptr);
    ~PanelShortcutWindow() override;

    // Called for the cancel shortcut and the standard cancel operation.
    std::function<void()> performPanelCancel;
    // Called for the close shortcut.
    std::function<void()> performPanelClose;
    // Offered every event for the panel or its children before they see it; true means it was consumed.
    std::function<bool(QEvent&)> interceptSearchEvent;

    // The standard cancel operation (what Escape does when no owner took it).
    void cancelOperation();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool isInsidePanel(QObject* object) const;
    // The panel shortcut table: the callback of the matching row, or none when no row matches or its callback
    // is unset.
    const std::function<void()>* panelShortcutCallback(const QKeyEvent& event) const;

    XKeyCodeLookup keyCodeLookup_;
};

}  // namespace vindrel
