#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

#include "VindrelCore/Domain/Models/ApplicationRecord.hpp"
#include "VindrelCore/Domain/Models/WindowEngineStatus.hpp"
#include "VindrelCore/Domain/Models/WindowIdentity.hpp"
#include "VindrelCore/Domain/Models/WindowIndexSnapshot.hpp"
#include "VindrelCore/Domain/Models/WindowItem.hpp"
#include "VindrelCore/Domain/Windowing/WindowAction.hpp"
#include "VindrelCore/Domain/Windowing/WindowActionResult.hpp"
#include "VindrelCore/Domain/Windowing/WindowSwitcherPreparationPhase.hpp"
#include "VindrelCore/Domain/Windowing/WindowSwitcherPreparationResult.hpp"
#include "VindrelCore/Support/Clock.hpp"
#include "VindrelCore/Support/Json.hpp"
#include "VindrelCore/Support/Task.hpp"
#include "VindrelCore/Support/Uuid.hpp"
#include "VindrelPlatform/Windowing/WindowActivationRegistry.hpp"
#include "VindrelPlatform/Windowing/WindowServerQueryDeferralLease.hpp"

namespace vindrel {

// What the window switcher and the sidebar hold of the registry service: the published window list and its
// subscription, the engine status, the focused window, the recent-windows preparation and the frozen list of
// a switcher session, refreshes, window actions and the checks of an application they open, on top of the
// activation members. Main thread only; the tasks resume on the main executor. Nothing here throws: every
// refusal is an absent result or false.
class WindowListRegistry : public WindowActivationRegistry {
public:
    // Why a refresh is asked for; built from text only on an exact case name.
    enum class RefreshReason { automatic, displayConfiguration, manual, sessionActivation, screenUnlock, windowEvent, wake };

    using SnapshotObserver = std::function<void(const WindowIndexSnapshot&)>;
    // The delay of a refresh asked for without a reason to wait longer or shorter.
    static constexpr TimeInterval defaultRefreshDelay = 0.25;
    using PreparationProgress = std::function<void(WindowSwitcherPreparationPhase)>;

    // The last published list (or the one refreshed by the newest session start), copied.
    virtual WindowIndexSnapshot currentSnapshot() const = 0;
    // False until the first publish or session start.
    virtual bool hasLoadedSnapshot() const = 0;
    virtual WindowEngineStatus windowEngineStatus() const = 0;
    // The focused window as the published list names it; while a switcher session is open, the window that
    // was focused when the outermost session began. Absent when the list has no such window.
    virtual std::optional<WindowIdentity> currentFocusedWindowIdentity() const = 0;

    // The observer runs on the main thread with every later publish, never at once.
    virtual Uuid observe(SnapshotObserver observer) = 0;
    // An absent token does nothing.
    virtual void removeObserver(const std::optional<Uuid>& token) = 0;

    // Prepares the recent-windows source (a focus read under a short deadline). Absent when the calling task
    // was cancelled, a newer preparation replaced this one, or the engine is not ready; with a switcher
    // session open it answers at once with a fresh `reconciledFallback` result and reports no progress.
    virtual Task<std::optional<WindowSwitcherPreparationResult>> prepareForSwitcher(PreparationProgress onProgress) = 0;
    // Renews the stored result before a hidden switcher is shown; absent when the result is not the stored
    // one, came from a bypass, or could not be renewed.
    virtual Task<std::optional<WindowSwitcherPreparationResult>> revalidateSwitcherPreparation(
        WindowSwitcherPreparationResult result) = 0;
    // Whether the result still holds: a bypass result exactly as long as a switcher session is open.
    virtual bool isSwitcherPreparationCurrent(const WindowSwitcherPreparationResult& result) = 0;
    // Opens a (possibly nested) session and returns its frozen list.
    virtual WindowIndexSnapshot beginSwitcherSession() = 0;
    // Closes one session; never below none.
    virtual void endSwitcherSession() = 0;

    virtual void requestRefresh(RefreshReason reason, TimeInterval delay) = 0;
    // Starts the window engine again when it is unavailable; does nothing otherwise.
    virtual void retryWindowEngine() = 0;
    // Holds window-server queries back while the caller animates, until the lease is let go.
    virtual WindowServerQueryDeferralLease deferQueriesForAnimation() = 0;

    // The same run of the application still runs (same process identifier, bundle and launch date).
    virtual bool isApplicationAvailable(const ApplicationRecord& application) = 0;
    // Drops an application that no longer runs; whether the registry changed.
    virtual bool removeUnavailableApplication(const ApplicationRecord& application) = 0;
    virtual Task<WindowActionResult> performWindowAction(WindowAction action, WindowItem item) = 0;
};

template <>
struct EnumNames<WindowListRegistry::RefreshReason> {
    using E = WindowListRegistry::RefreshReason;
    static constexpr std::array<std::pair<E, std::string_view>, 7> table{{
        {E::automatic, "automatic"},
        {E::displayConfiguration, "displayConfiguration"},
        {E::manual, "manual"},
        {E::sessionActivation, "sessionActivation"},
        {E::screenUnlock, "screenUnlock"},
        {E::windowEvent, "windowEvent"},
        {E::wake, "wake"},
    }};
};

}  // namespace vindrel
