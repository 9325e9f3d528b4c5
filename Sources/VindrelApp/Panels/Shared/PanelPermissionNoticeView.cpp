/*
 * Draws a tinted notice with a symbol and a text label, and a separate one-pixel separator. The
 * notice starts hidden; `configure` sets its visibility, text, tooltips and accessibility text
 * together, then places the children. Resizing places them again through the same method, while
 * painting draws only the rounded background behind them.
 */
#include "VindrelApp/Panels/Shared/PanelPermissionNoticeView.hpp"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include "VindrelApp/Support/AccessibilityText.hpp"
#include "VindrelApp/Support/PanelColors.hpp"
#include "VindrelApp/Support/PanelFonts.hpp"
#include "VindrelApp/Support/PanelTextLabel.hpp"
#include "VindrelApp/Support/PlainText.hpp"
#include "VindrelApp/Support/SymbolImageView.hpp"

namespace vindrel {

PanelPermissionNoticeView::PanelPermissionNoticeView(QWidget* parent, PanelVisualStyle::Surface surface)
    : QWidget(parent),
      surface_(surface),
      imageView_(new SymbolImageView(12, [](const QPalette&) { return PanelColors::orange(); }, this)),
      textLabel_(new PanelTextLabel(PanelVisualStyle::values(surface).noticeLines, this)) {
    const PanelVisualStyle::SurfaceValues& style = PanelVisualStyle::values(surface);
    imageView_->setSymbolName("info.circle.fill");
    textLabel_->setLabelFont(PanelFonts::system(style.noticeFontSize, QFont::Medium));
    textLabel_->setColorRole(PanelColors::label);
    setFixedHeight(style.noticeHeight);
    // An explicit hide keeps the notice out of sight when its parent is shown, until `configure`
    // reveals it.
    hide();
}

void PanelPermissionNoticeView::configure(const std::optional<WindowListPermissionNoticePresentation>& presentation) {
    setHidden(!presentation.has_value());
    textLabel_->setText(presentation ? PlainText::fromUtf8(presentation->text) : QString());
    const QString help = presentation ? PlainText::fromUtf8(presentation->accessibilityHelp) : QString();
    PlainText::setToolTip(*this, help);
    PlainText::setToolTip(*textLabel_, help);
    // Qt has no accessible value for a plain widget: the label carries the notice's text.
    AccessibilityText::set(*this, presentation ? PlainText::fromUtf8(presentation->accessibilityLabel) : QString(), help);
    // New text can change the label's height without any resize event, so the children are placed
    // again here.
    layOutContents();
}

void PanelPermissionNoticeView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layOutContents();
}

void PanelPermissionNoticeView::layOutContents() {
    // Laid out here rather than by a layout: the image 8 from the leading edge, the text 6 after it, 8 before
    // the trailing edge, both centred vertically.
    imageView_->setGeometry(8, (height() - 12) / 2, 12, 12);
    const int labelLeft = 8 + 12 + 6;
    // A notice 200 wide leaves the label 200 - 26 - 8 = 166; one narrower than 34 gives 0 rather
    // than a negative width.
    const int labelWidth = std::max(0, width() - labelLeft - 8);
    // Text that wraps needs its height worked out for this exact width, so the width must be
    // settled first.
    const int labelHeight = textLabel_->hasHeightForWidth() ? textLabel_->heightForWidth(labelWidth)
                                                            : textLabel_->sizeHint().height();
    textLabel_->setGeometry(labelLeft, (height() - labelHeight) / 2, labelWidth, labelHeight);
}

void PanelPermissionNoticeView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset keeps the one-pixel outline inside the widget: at width 100 the path
    // runs from 0.5 to 99.5 and its stroke covers 0 to 100.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    painter.setPen(QPen(PanelColors::withAlpha(PanelColors::orange(), 0.18), 1));
    painter.setBrush(PanelColors::withAlpha(PanelColors::orange(), 0.1));
    painter.drawPath(path);
}

PanelHairlineView::PanelHairlineView(QWidget* parent) : QWidget(parent) {}

void PanelHairlineView::setOpacity(double opacity) {
    opacity_ = opacity;
    update();
}

void PanelHairlineView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Only the top row is filled, however tall the widget is, and the palette is read at each
    // paint, so a changed separator colour shows at the next one.
    painter.fillRect(QRect(0, 0, width(), 1), PanelColors::withAlpha(PanelColors::separator(palette()), opacity_));
}

}  // namespace vindrel
