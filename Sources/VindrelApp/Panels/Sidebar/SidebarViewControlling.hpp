#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "VindrelCore/Domain/Settings/AppSettings.hpp"
#include "VindrelCore/Domain/Settings/SettingsEnumerations.hpp"
#include "VindrelCore/Domain/Sidebar/SidebarListRow.hpp"

namespace vindrel {

// The sidebar's list as the panel controller drives it: the rows it sizes the panel by, the icon-only mode, the
// refresh, the selection, the reveal that keeps the content laid out while the window changes width, and the
// callbacks the list raises to the controller. `SidebarViewController` is the real one; the controller's tests
// use a fake. Main thread.
class SidebarViewControlling {
public:
    virtual ~SidebarViewControlling() = default;

    // Raised to the panel controller; each does nothing until set.
    std::function<void()> requestHideSidebar;
    std::function<void()> prepareForItemActivation;
    std::function<void()> requestExpandSidebar;
    std::function<void()> requestCollapseSidebar;
    std::function<void()> pointerDidEnterSidebar;
    std::function<void()> contextMenuWillOpen;
    std::function<void()> contextMenuDidClose;
    std::function<void()> requestOpenSettings;
    std::function<void()> requestCopySupportSummary;
    std::function<void()> requestQuitVindrel;
    // The list's natural height or the presentation changed.
    std::function<void()> contentSizeDidChange;

    // Set when the next pointer exit of the panel should ask for a collapse.
    bool pointerExitCollapseArmed = false;
    // At least one refresh was applied since the last reset; the next refresh after a reset is initial.
    bool hasLoadedRows = false;
    // The display whose windows are listed; none: the display under the pointer.
    std::optional<std::uint32_t> targetDisplayID;
    AppSettings currentSettings;

    virtual const std::vector<SidebarListRow>& rows() const = 0;
    virtual bool isIconOnly() const = 0;
    virtual void setIconOnly(bool iconOnly) = 0;
    virtual void refreshRows(bool preserveSelection, bool requestsSnapshotRefresh) = 0;
    virtual void loadViewIfNeeded() = 0;
    virtual void deselectAll() = 0;
    virtual void makeTableFirstResponder() = 0;
    // The content keeps at least this width while the window animates.
    virtual void beginReveal(double width, SidebarScreenEdge edge, bool keepsLeadingContentVisible) = 0;
    virtual void endReveal() = 0;

protected:
    static void raise(const std::function<void()>& callback) {
        if (callback) callback();
    }
};

}  // namespace vindrel
