#pragma once

#include <QtCore/QObject>
#include <QtCore/QPoint>
#include <QtCore/QSizeF>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VindrelApp/Panels/WindowSwitcher/RecentHoldControlling.hpp"
#include "VindrelApp/Panels/WindowSwitcher/WindowSwitcherViewController.hpp"
#include "VindrelApp/Support/ScreenCoordinates.hpp"
#include "VindrelCore/Domain/Models/WindowFrame.hpp"
#include "VindrelPlatform/System/OwnApplicationInterface.hpp"
#include "VindrelPlatform/System/Screens.hpp"

class QEvent;

namespace vindrel {

class AppSettingsRepository;
class PanelShortcutWindow;
class WindowListTransientFeedbackPresenter;
class WindowSwitchFeedbackDiagnostics;
namespace x11 {
class X11KeyboardGrab;
}

// Owns the switcher's floating panel and decides how and where it shows: search, a recent-windows list for a
// scope, or the hold gesture's list prepared while hidden and shown later without taking the keyboard. It keeps
// the little state that outlives one presentation: the presentation generation that every hide, show and close
// bumps (so a hold still being prepared notices that somebody else used the panel), the prepared hold scope,
// whether the search field owns the keyboard, and the size last given to a visible recent panel.
//
// The application and the hold gesture drive the switcher only through this object. Main thread.
class WindowSwitcherPanelController final : public QObject, public RecentHoldControlling {
public:
    static constexpr double contentWidth = 420;
    static constexpr double contentHeight = 320;
    static constexpr double minimumContentWidth = 360;
    static constexpr double minimumContentHeight = 44;
    static constexpr double screenMargin = 24;
    static constexpr double columnSpacing = 6;
    static constexpr double minimumSearchHeight = 99;

    struct Dependencies {
        // Passed on to the view controller (its executor also runs the panel's deferred work).
        WindowSwitcherViewController::Dependencies viewController;
        // The screens and the pointer; none: the panel is centred where Qt puts it.
        std::shared_ptr<Screens> screens;
        // Converts between screen space and Qt's coordinates; none: about the primary screen now.
        std::function<ScreenCoordinates()> coordinates;
        // Gives one of this program's windows the keyboard through the window manager; none: Qt's own activation.
        std::shared_ptr<OwnApplicationInterface> ownApplication;
        // The session's held modifiers as event flags; none: nothing is held.
        std::function<std::uint64_t()> sessionModifierFlags;
        // None: the application's capture.
        std::shared_ptr<DiagnosticCaptureController> capture;
        // None: the application's tally.
        WindowSwitchFeedbackDiagnostics* feedbackDiagnostics = nullptr;
        // Shows a short message (message, title); none: the shared transient feedback panel.
        std::function<void(const std::string&, const std::string&)> showFeedback;
        // Told when the panel gains or loses the keyboard focus.
        std::function<void(bool)> inputFocusDidChange;
    };

    WindowSwitcherPanelController(std::shared_ptr<AppSettingsRepository> settingsRepository,
                                  std::shared_ptr<WindowListRegistry> windowRegistryService,
                                  std::function<void()> copySupportSummary,
                                  std::function<void()> switcherSessionDidCancel, Dependencies dependencies);
    ~WindowSwitcherPanelController() override;
    WindowSwitcherPanelController(const WindowSwitcherPanelController&) = delete;
    WindowSwitcherPanelController& operator=(const WindowSwitcherPanelController&) = delete;

    // The application's operations.
    void showSearch();
    void showRecent(const RecentPanelScope& scope);
    void hidePanel();
    void historyDidChange();

    // RecentHoldControlling.
    std::uint64_t presentationGeneration() const override { return presentationGeneration_; }
    const std::optional<RecentPanelScope>& preparedRecentHoldScope() const override { return preparedRecentHoldScope_; }
    RecentHoldSwitcherView& switcherView() override;
    bool isPanelVisible() const override;
    std::shared_ptr<WindowListRegistry> windowRegistryService() const override { return windowRegistryService_; }
    void cancelSwitcherSession() override;
    void beginDiagnosticHold(const RecentPanelScope& scope, double eventAge) override;
    Task<std::optional<WindowSwitcherPreparationResult>> prepareRecentFocus(
        WindowListRegistry::PreparationProgress onProgress) override;
    void prepareRecentHold(const RecentPanelScope& scope) override;
    void presentPreparedRecentHold() override;
    void rebasePreparedRecentHold(const RecentPanelScope& scope) override;
    void completeRecentHold(HoldCompletion completion) override;
    void beginInlineSearch(const std::vector<HotkeyModifier>& heldModifiers, const std::string& typedText) override;
    void showSourceChangedFeedback(WindowSwitcherPreparationPhase phase, double duration) override;
    void showSourceVerificationTimeout(WindowSwitcherPreparationPhase phase, double duration) override;
    bool panelHoldsInputFocus() const override;

    // Window and application notices (the platform's, or a test's).
    void windowDidBecomeKey();
    void windowDidResignKey();
    void windowWillClose();
    // Hides the window and ends the presentation as its close does.
    void closePanel();
    void applicationDidBecomeActive();
    // Hides the panel when the application held the focus during this presentation. The window system can
    // report the loss late, after the presentation that had the focus ended and a hold shown without it began.
    void applicationDidResignActive();

    // The search panel's frame for a new list height: the top edge stays, the list grows or shrinks below it,
    // never wider than now and never past the screen's visible frame less the margin. Screen space (y up).
    static WindowFrame searchResizeFrame(const WindowFrame& current, double requestedHeight,
                                         const WindowFrame& visibleFrame);

    WindowSwitcherViewController& switcherViewController() const { return *switcherViewController_; }
    PanelShortcutWindow& window() const { return *window_; }
    bool searchOwnsKeyboard() const { return searchOwnsKeyboard_; }
    // Whether the search holds an active grab of the keyboard now (X11 only).
    bool holdsKeyboardGrab() const;
    bool searchAwaitingModifierRelease() const { return searchAwaitingModifierRelease_; }
    std::uint64_t searchHeldModifiers() const { return searchHeldModifiers_; }
    std::optional<double> pendingKeyPresentationStartedAt() const { return pendingKeyPresentationStartedAt_; }
    const std::optional<QSizeF>& lastRecentContentSize() const { return lastRecentContentSize_; }
    // The panel's frame in screen space.
    WindowFrame windowFrame() const;
    // How many times a frame was given to the window.
    std::size_t frameChangeCount() const { return frameChangeCount_; }

    // The panel's event interception: true when the event was consumed.
    bool interceptSearchEvent(QEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class HoldView;
    class GrabFocusFilter;
    using Lifetime = std::weak_ptr<WindowSwitcherPanelController*>;

    void presentRecent(const RecentPanelScope& scope);
    void resetSearchEditor();
    void recordFirstFrameLatency(double orderedAt);
    void resizeVisibleRecentPanel(QSizeF size);
    void record(DiagnosticEventName name, const std::optional<DiagnosticInteraction>& interaction);
    // While a diagnostics recording runs, the panel's interaction of the scope's kind (none otherwise).
    void beginDiagnosticInteraction(const RecentPanelScope& scope, double eventAgeMs, double expectedDelayMs);
    // A panel opened directly (the command line, another start, the tray menu) begins its own interaction.
    void beginDirectDiagnosticInteraction(const RecentPanelScope& scope);
    void cancelPendingActivation();
    void showFeedback(WindowSwitchFeedbackKind kind, WindowSwitcherPreparationPhase phase, double duration,
                      const std::string& title, const std::string& message);

    // Placement.
    ScreenCoordinates coordinates() const;
    std::vector<ScreenInfo> screens() const;
    std::optional<ScreenInfo> screenForDisplay(std::optional<std::uint32_t> displayID) const;
    std::optional<ScreenInfo> windowScreen() const;
    std::optional<ScreenInfo> pointerOrMainScreen(std::vector<ScreenInfo> candidates) const;
    void setFrameIfDifferent(const WindowFrame& frame);
    void deferSearchShrink(const WindowFrame& frame);
    void centreWithoutScreen();
    // The centred frame for the content about to show, on the display's screen (else the pointer's, else the
    // main one).
    void placeForPresentation(std::optional<std::uint32_t> displayID);
    void orderFront(bool activate);
    // Takes the keyboard while the search shows, and gives it back otherwise.
    void updateKeyboardGrab();
    void confirmPositionAfterMap();
    double uptime() const;
    void searchTitle();

    Dependencies dependencies_;
    std::shared_ptr<WindowListRegistry> windowRegistryService_;
    std::function<void()> switcherSessionDidCancel_;
    std::uint64_t presentationGeneration_ = 0;
    std::optional<RecentPanelScope> preparedRecentHoldScope_;
    std::optional<double> pendingKeyPresentationStartedAt_;
    std::optional<QSizeF> lastRecentContentSize_;
    std::optional<WindowFrame> lastRecentVisibleFrame_;
    // A search's smaller frame, applied once the repaint of what made it smaller is out.
    std::optional<WindowFrame> pendingSearchShrink_;
    ScheduledWork searchShrinkFallback_;
    bool searchOwnsKeyboard_ = false;
    bool searchAwaitingModifierRelease_ = false;
    std::uint64_t searchHeldModifiers_;
    // The presentation came before the registry had its window list (a start that opens a panel at once), and
    // the display it was presented for.
    bool presentedBeforeWindowList_ = false;
    std::optional<std::uint32_t> presentedDisplayID_;
    std::size_t frameChangeCount_ = 0;
    bool holdsInputFocus_ = false;
    // The presentation during which the application or the panel last gained the focus.
    std::optional<std::uint64_t> focusedPresentationGeneration_;
    // The window goes last: the view controller must be gone before the window deletes the root view.
    std::unique_ptr<PanelShortcutWindow> window_;
    // Where the panel was placed when it was last mapped, until the window manager first reports where it
    // put it: a manager that places it elsewhere by its own rules is answered once.
    std::optional<QPoint> placedBeforeMap_;
    std::unique_ptr<WindowSwitcherViewController> switcherViewController_;
    std::unique_ptr<HoldView> holdView_;
    std::unique_ptr<WindowListTransientFeedbackPresenter> feedbackPresenter_;
    std::unique_ptr<x11::X11KeyboardGrab> keyboardGrab_;
    std::unique_ptr<GrabFocusFilter> grabFocusFilter_;
    std::shared_ptr<WindowSwitcherPanelController*> lifetime_;
};

}  // namespace vindrel
