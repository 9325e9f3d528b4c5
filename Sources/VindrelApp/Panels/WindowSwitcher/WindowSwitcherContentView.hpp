#pragma once

#include <QtCore/QObject>
#include <optional>

#include "VindrelApp/Support/KeyEventTranslation.hpp"

class QHBoxLayout;
class QSpacerItem;
class QVBoxLayout;
class QWidget;

namespace vindrel {

class PanelHairlineView;
class PanelPermissionNoticeView;
class PanelSurfaceView;
class PanelToolbarButtonControl;
class SearchCommandField;
class WindowListEmptyStateView;
class WindowResultTableView;

// The whole view tree of the switcher panel, in one of two layouts: search (the header row with the field and
// an optional accessibility button, a hairline, an optional permission notice, then the list) or list only
// (the list alone, 8 from the top and bottom). The switcher fills the views; this only arranges them, and
// applying the layout it already has touches nothing. Main thread.
class WindowSwitcherContentView final : public QObject {
public:
    explicit WindowSwitcherContentView(XKeyCodeLookup keyCodeLookup = {});
    ~WindowSwitcherContentView() override;

    // Owned by the caller once installed in a panel; until then by this object.
    PanelSurfaceView& rootView() const { return *rootView_; }
    SearchCommandField& searchField() const { return *searchField_; }
    PanelToolbarButtonControl& accessibilityButton() const { return *accessibilityButton_; }
    WindowResultTableView& tableView() const { return *tableView_; }
    PanelPermissionNoticeView& permissionNoticeView() const { return *permissionNoticeView_; }
    WindowListEmptyStateView& emptyStateView() const { return *emptyStateView_; }
    QWidget& toolbarStack() const { return *toolbarStack_; }
    PanelHairlineView& searchHeaderSeparator() const { return *searchHeaderSeparator_; }

    struct LayoutState {
        bool listOnly = false;
        bool showsPermissionNotice = false;
        bool showsAccessibilityAction = false;
        bool operator==(const LayoutState&) const = default;
    };
    const std::optional<LayoutState>& layoutState() const { return layoutState_; }

    // A notice or button is shown only in the search layout.
    void updateLayout(bool listOnly, bool showsPermissionNotice, bool showsAccessibilityAction);
    // The list's rows span the width it is given; called after each layout pass.
    void layoutTableToAvailableWidth();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeEmptyState();

    PanelSurfaceView* rootView_;
    SearchCommandField* searchField_;
    PanelToolbarButtonControl* accessibilityButton_;
    WindowResultTableView* tableView_;
    PanelPermissionNoticeView* permissionNoticeView_;
    WindowListEmptyStateView* emptyStateView_;
    QWidget* toolbarStack_;
    PanelHairlineView* searchHeaderSeparator_;
    QVBoxLayout* stack_;
    // The gaps of the vertical stack, from the top: above the header, under the header, under the hairline,
    // under the notice, under the list.
    QSpacerItem* topGap_;
    QSpacerItem* headerGap_;
    QSpacerItem* hairlineGap_;
    QSpacerItem* noticeGap_;
    QSpacerItem* bottomGap_;
    std::optional<LayoutState> layoutState_;
};

}  // namespace vindrel
