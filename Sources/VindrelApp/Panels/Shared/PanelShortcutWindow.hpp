#pragma once

#include <QtWidgets/QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "VindrelApp/Support/KeyEventTranslation.hpp"

class QEvent;
class QKeyEvent;
struct xcb_connection_t;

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
    // Offered a key press that neither the panel nor its children took; true means it went elsewhere.
    std::function<bool(const QKeyEvent&)> handOnUnusedKey;
    // Called once, the next time the window has painted (before its pixels go to the display), and then dropped.
    std::function<void()> afterNextPaint;

    // The standard cancel operation (what Escape does when no owner took it).
    void cancelOperation();

    // Written before each map (X11 only; nothing elsewhere): the panel is on every desktop and in no taskbar or
    // pager. It belongs to whichever desktop the user looks at, so showing or focusing it never moves the user to
    // another one, and it is no application window of its own to list.
    void markAsPanelBeforeMap();
    // The toolkit's own connection to the X server; none off X.
    static xcb_connection_t* toolkitConnection();
    // The atom of the name on the connection (none when the server does not answer).
    static std::uint32_t internAtom(xcb_connection_t* connection, std::string_view name);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool isInsidePanel(QObject* object) const;
    // The panel shortcut table: the callback of the matching row, or none when no row matches or its callback
    // is unset.
    const std::function<void()>* panelShortcutCallback(const QKeyEvent& event) const;

    XKeyCodeLookup keyCodeLookup_;
    // _NET_WM_STATE, its two skip states and sticky, asked once.
    std::optional<std::array<std::uint32_t, 4>> panelAtoms_;
};

}  // namespace vindrel
