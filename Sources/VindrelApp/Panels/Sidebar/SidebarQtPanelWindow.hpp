#pragma once

#include <QtCore/QObject>
#include <QtCore/QRect>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "VindrelApp/Panels/Sidebar/SidebarPanelWindow.hpp"
#include "VindrelApp/Support/KeyEventTranslation.hpp"
#include "VindrelApp/Support/ScreenCoordinates.hpp"
#include "VindrelPlatform/System/OwnApplicationInterface.hpp"

struct xcb_connection_t;

namespace vindrel {

class PanelShortcutWindow;
class SidebarViewController;

// The sidebar's window on X11: the shared frameless panel window above normal windows, on every desktop, kept out
// of the taskbar and the pager, and shown without taking the keyboard, out of the window manager's hands, unless
// a direct show asks for the keyboard. Frames arrive in screen space (y up) and are converted to X's coordinates here, once. The close and
// cancel keys go to the list's hide routine; a window-manager close only orders the panel out. Main thread.
class SidebarQtPanelWindow final : public QObject, public SidebarPanelWindow {
public:
    struct Dependencies {
        // Converts between screen space and Qt's coordinates; none: about the primary screen now.
        std::function<ScreenCoordinates()> coordinates;
        // Gives the panel the keyboard through the window manager; none: Qt's own activation.
        std::shared_ptr<OwnApplicationInterface> ownApplication;
        XKeyCodeLookup keyCodeLookup;
    };

    // Puts the list's view in the window; the window owns the view tree from then on.
    SidebarQtPanelWindow(SidebarViewController& content, Dependencies dependencies = {});
    ~SidebarQtPanelWindow() override;
    SidebarQtPanelWindow(const SidebarQtPanelWindow&) = delete;
    SidebarQtPanelWindow& operator=(const SidebarQtPanelWindow&) = delete;

    // Told when the window manager asked the panel to close; the panel stays open for the owner to hide.
    std::function<void()> windowWillClose;

    WindowFrame frame() const override;
    void setFrame(const WindowFrame& frame, bool display) override;
    void orderFrontRegardless() override;
    void makeKeyAndOrderFront() override;
    void orderOut() override;
    void resignKey() override;
    bool isVisible() const override;
    bool isKey() const override;
    void center() override;
    void layoutIfNeeded() override;
    void displayIfNeeded() override;
    std::uint64_t frameRevision() const override { return frameRevision_; }

    PanelShortcutWindow& widget() const { return *window_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ScreenCoordinates coordinates() const;
    void show(bool activate);
    // Managed or not, every desktop, out of taskbar and pager, the input hint, and no "take focus" protocol: set
    // on the withdrawn window before each map, since the window manager drops its state when the window is withdrawn and some
    // managers read the hints only when they take a window in.
    void prepareForMap(bool takesKeyboard);
    // Writes whether the window is out of the manager's hands (unmanaged_) into its attributes.
    void applyOverrideRedirect(xcb_connection_t* connection);
    // Moves the panel back to its frame when the window manager placed it elsewhere.
    void restorePlacement();

    Dependencies dependencies_;
    std::unique_ptr<PanelShortcutWindow> window_;
    std::uint64_t frameRevision_ = 0;
    // The geometry last asked for, in Qt's coordinates, and whether this map has had it restored once.
    std::optional<QRect> placed_;
    bool placementRestored_ = false;
    // Mapped last out of the window manager's hands (override-redirect).
    bool unmanaged_ = false;
    // Where the panel was asked to go since it was last mapped (the first places of an animation, at most).
    std::vector<QPoint> askedSinceMap_;
    struct Atoms {
        std::uint32_t protocols;
        std::uint32_t takeFocus;
    };
    // Asked once: every map would otherwise wait for two round trips.
    std::optional<Atoms> atoms_;
};

}  // namespace vindrel
