/*
 * Builds the switcher's widgets into one vertical stack and switches layouts by hiding widgets and
 * resizing the gaps between them. The constructor assembles everything once, with all gaps zero
 * high until the first updateLayout call sets them. The empty state is outside the stack, so its
 * place is computed from the list's geometry whenever an event filter sees the list move or
 * resize, or when layoutTableToAvailableWidth is called.
 */
#include "VindrelApp/Panels/WindowSwitcher/WindowSwitcherContentView.hpp"

#include <QtCore/QEvent>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QSpacerItem>

#include "VindrelApp/Panels/Shared/PanelPermissionNoticeView.hpp"
#include "VindrelApp/Panels/Shared/PanelSurfaceView.hpp"
#include "VindrelApp/Panels/Shared/PanelToolbarButtonControl.hpp"
#include "VindrelApp/Panels/Shared/WindowListEmptyStateView.hpp"
#include "VindrelApp/Panels/WindowSwitcher/SearchCommandField.hpp"
#include "VindrelApp/Panels/WindowSwitcher/WindowResultTableView.hpp"

namespace vindrel {

namespace {

// Shared by the inset rows and the empty state so that their edges line up: in a content 400 wide
// both start at 18 and get 364.
constexpr int sideInset = 18;

QSpacerItem* gap(int height) { return new QSpacerItem(0, height, QSizePolicy::Minimum, QSizePolicy::Fixed); }

// A row inset from both sides of the content.
QHBoxLayout* insetRow(QWidget* widget) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(sideInset, 0, sideInset, 0);
    row->setSpacing(0);
    row->addWidget(widget);
    return row;
}

}  // namespace

WindowSwitcherContentView::WindowSwitcherContentView(XKeyCodeLookup keyCodeLookup)
    : rootView_(new PanelSurfaceView(PanelVisualStyle::Surface::windowSwitcher, 10)),
      searchField_(new SearchCommandField(keyCodeLookup)),
      accessibilityButton_(new PanelToolbarButtonControl),
      tableView_(new WindowResultTableView(keyCodeLookup)),
      permissionNoticeView_(new PanelPermissionNoticeView(nullptr, PanelVisualStyle::Surface::windowSwitcher)),
      emptyStateView_(new WindowListEmptyStateView),
      toolbarStack_(new QWidget),
      searchHeaderSeparator_(new PanelHairlineView),
      stack_(new QVBoxLayout),
      topGap_(gap(0)),
      headerGap_(gap(0)),
      hairlineGap_(gap(0)),
      noticeGap_(gap(0)),
      bottomGap_(gap(0)) {
    QWidget& content = rootView_->contentView();

    accessibilityButton_->hide();
    auto* toolbar = new QHBoxLayout(toolbarStack_);
    toolbar->setContentsMargins(0, 0, 0, 0);
    toolbar->setSpacing(4);
    toolbar->addWidget(searchField_, 1, Qt::AlignVCenter);
    toolbar->addWidget(accessibilityButton_, 0, Qt::AlignVCenter);

    emptyStateView_->hide();
    searchHeaderSeparator_->setOpacity(0.12);
    searchHeaderSeparator_->setFixedHeight(1);

    // Later views lie on top: the empty state floats over the list and is placed by hand.
    stack_->setContentsMargins(0, 0, 0, 0);
    stack_->setSpacing(0);
    stack_->addSpacerItem(topGap_);
    stack_->addLayout(insetRow(toolbarStack_));
    stack_->addSpacerItem(headerGap_);
    stack_->addWidget(searchHeaderSeparator_);
    stack_->addSpacerItem(hairlineGap_);
    stack_->addLayout(insetRow(permissionNoticeView_));
    stack_->addSpacerItem(noticeGap_);
    stack_->addWidget(tableView_, 1);
    stack_->addSpacerItem(bottomGap_);
    // Parents the stack's widgets, those in the nested rows included, to the content, so deleting
    // the root frees them. The empty state is in no layout and needs its own setParent.
    content.setLayout(stack_);
    emptyStateView_->setParent(&content);
    emptyStateView_->raise();
    tableView_->installEventFilter(this);
}

WindowSwitcherContentView::~WindowSwitcherContentView() {
    // The list and the root are both used here, so this object has to be destroyed while they are
    // still alive.
    if (tableView_ != nullptr) tableView_->removeEventFilter(this);
    // A root that was never put in a panel has no parent to free it.
    if (rootView_->parent() == nullptr) delete rootView_;
}

void WindowSwitcherContentView::updateLayout(bool listOnly, bool showsPermissionNotice, bool showsAccessibilityAction) {
    // Normalised before the comparison: (true, true, true) and (true, false, false) give the same
    // state, so going from one to the other does no work.
    const LayoutState next{listOnly, showsPermissionNotice && !listOnly, showsAccessibilityAction && !listOnly};
    if (layoutState_ == next) return;
    layoutState_ = next;

    toolbarStack_->setVisible(!listOnly);
    searchHeaderSeparator_->setVisible(!listOnly);
    accessibilityButton_->setVisible(next.showsAccessibilityAction);
    permissionNoticeView_->setVisible(next.showsPermissionNotice);

    // list only: 8, the list, 8; search: 8, header, 8, hairline, 6, [notice, 6,] the list, 8.
    topGap_->changeSize(0, 8, QSizePolicy::Minimum, QSizePolicy::Fixed);
    // A hidden widget gives up its room in the stack but a spacer does not, so the gaps beside
    // hidden parts are zeroed by hand.
    headerGap_->changeSize(0, listOnly ? 0 : 8, QSizePolicy::Minimum, QSizePolicy::Fixed);
    hairlineGap_->changeSize(0, listOnly ? 0 : 6, QSizePolicy::Minimum, QSizePolicy::Fixed);
    noticeGap_->changeSize(0, next.showsPermissionNotice ? 6 : 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    bottomGap_->changeSize(0, 8, QSizePolicy::Minimum, QSizePolicy::Fixed);
    // Resizing a spacer does not notify its layout, which would go on using its cached sizes.
    stack_->invalidate();

    rootView_->setCornerRadius(10);
    rootView_->setState(listOnly ? PanelVisualStyle::MaterialState::active
                                 : PanelVisualStyle::MaterialState::followsWindowActiveState);
    rootView_->update();
}

void WindowSwitcherContentView::layoutTableToAvailableWidth() {
    // The list's rows always span its viewport; only the empty state follows it by hand.
    placeEmptyState();
}

bool WindowSwitcherContentView::eventFilter(QObject* watched, QEvent* event) {
    // Qt has already applied the new geometry when these events arrive. The base call returns
    // false, so the list still handles them.
    if (watched == tableView_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) placeEmptyState();
    return QObject::eventFilter(watched, event);
}

void WindowSwitcherContentView::placeEmptyState() {
    const QRect list = tableView_->geometry();
    const int width = std::max(0, list.width() - 2 * sideInset);
    const int height = emptyStateView_->hasHeightForWidth() ? emptyStateView_->heightForWidth(width)
                                                            : emptyStateView_->sizeHint().height();
    // Both views are children of the content and share its coordinates. With a list at top 50 and
    // 300 high, a view 100 high lands at 150; one taller than the list overhangs both ends
    // equally.
    emptyStateView_->setGeometry(list.left() + sideInset, list.top() + (list.height() - height) / 2, width, height);
}

}  // namespace vindrel
