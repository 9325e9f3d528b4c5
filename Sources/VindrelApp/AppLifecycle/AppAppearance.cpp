/*
 * Turns an environment value into a forced look: the value is parsed to an appearance, the
 * appearance picks ten colours, and these fill a whole palette that is set together with a
 * Fusion-based style. That style lets Fusion draw first and then paints the frames of check boxes
 * and radio buttons over the result. With an unset or unknown value neither the style nor the
 * palette is touched.
 */
#include "VindrelApp/AppLifecycle/AppAppearance.hpp"

#include <QtGui/QPainter>
#include <QtGui/QPalette>
#include <QtWidgets/QApplication>
#include <QtWidgets/QProxyStyle>
#include <QtWidgets/QStyleFactory>
#include <QtWidgets/QStyleOption>
#include <cstdlib>
#include <cstring>

#include "VindrelApp/Support/PanelColors.hpp"

namespace vindrel {

namespace {

// Fusion draws the frames of check boxes and radio buttons a shade darker than the window, which vanishes on
// black, and a radio's dot half transparent. Over its drawing, frames take a colour that stands out from the
// window and a chosen radio a solid dot in the label colour.
class AppearanceStyle final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        // The base drawing comes first, so its background and tick stay visible under the frame
        // painted below, which has no fill.
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        if (option == nullptr || painter == nullptr ||
            (element != PE_IndicatorCheckBox && element != PE_IndicatorRadioButton))
            return;
        const bool enabled = option->state.testFlag(State_Enabled);
        const QColor frame = enabled ? PanelColors::controlFrame(option->palette)
                                     : PanelColors::disabledControlText(option->palette);
        // The caller goes on using this painter, so the pen, brush and hint changed here have to
        // be put back.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(frame, 1));
        // A 1-pixel pen is centred on its path, so the path moves in by half a pixel to keep the
        // stroke inside. A 14-pixel indicator gives a path from 0.5 to 13.5, whose stroke covers 0
        // to 14.
        const QRectF box = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
        if (element == PE_IndicatorCheckBox) {
            painter->drawRoundedRect(box, 1, 1);
        } else {
            painter->drawEllipse(box);
            if (option->state.testFlag(State_On)) {
                painter->setPen(Qt::NoPen);
                painter->setBrush(enabled ? PanelColors::label(option->palette) : frame);
                // The dot keeps the middle 40% of the box: at a width of 13 the inset is 3.9 and
                // the dot 5.2 wide.
                const double inset = box.width() * 0.3;
                painter->drawEllipse(box.adjusted(inset, inset, -inset, -inset));
            }
        }
        painter->restore();
    }
};

// The palettes below fill this by position, and all fields have the same type, so a change of
// order here compiles but mixes up the colours.
struct PaletteColors {
    QColor window, text, base, alternateBase, button, highlight, highlightedText, link, disabledText, border;
};

QPalette makePalette(const PaletteColors& colors) {
    QPalette palette;
    palette.setColor(QPalette::Window, colors.window);
    palette.setColor(QPalette::WindowText, colors.text);
    palette.setColor(QPalette::Base, colors.base);
    palette.setColor(QPalette::AlternateBase, colors.alternateBase);
    palette.setColor(QPalette::ToolTipBase, colors.base);
    palette.setColor(QPalette::ToolTipText, colors.text);
    palette.setColor(QPalette::PlaceholderText, colors.disabledText);
    palette.setColor(QPalette::Text, colors.text);
    palette.setColor(QPalette::Button, colors.button);
    palette.setColor(QPalette::ButtonText, colors.text);
    palette.setColor(QPalette::BrightText, colors.highlightedText);
    palette.setColor(QPalette::Highlight, colors.highlight);
    palette.setColor(QPalette::HighlightedText, colors.highlightedText);
    palette.setColor(QPalette::Link, colors.link);
    palette.setColor(QPalette::LinkVisited, colors.link);
    // Fusion draws frames and separators from these roles.
    palette.setColor(QPalette::Light, colors.button.lighter(130));
    // Lightening scales the brightness, so a black button colour stays black; the frames of such a
    // palette depend on the border colour set next.
    palette.setColor(QPalette::Midlight, colors.button.lighter(115));
    palette.setColor(QPalette::Mid, colors.border);
    palette.setColor(QPalette::Dark, colors.border);
    palette.setColor(QPalette::Shadow, colors.border);
    // The calls above set a role for all colour groups at once, so the disabled colours have to
    // come after them or they would be overwritten.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText})
        palette.setColor(QPalette::Disabled, role, colors.disabledText);
    return palette;
}

}  // namespace

// Null is what getenv returns for an unset variable, and it has to be caught before the
// string_view is built from it.
std::optional<AppAppearanceOverride> AppAppearance::parse(const char* value) {
    if (!value) return std::nullopt;
    const std::string_view text(value);
    if (text == "dark") return AppAppearanceOverride::dark;
    if (text == "high-contrast-light") return AppAppearanceOverride::highContrastLight;
    if (text == "high-contrast-dark") return AppAppearanceOverride::highContrastDark;
    return std::nullopt;
}

QPalette AppAppearance::palette(AppAppearanceOverride appearance) {
    switch (appearance) {
    case AppAppearanceOverride::dark:
        return makePalette({QColor(0x2b, 0x2b, 0x2b), QColor(0xe8, 0xe8, 0xe8), QColor(0x1e, 0x1e, 0x1e),
                            QColor(0x26, 0x26, 0x26), QColor(0x3a, 0x3a, 0x3a), QColor(0x2f, 0x65, 0xca),
                            QColor(0xff, 0xff, 0xff), QColor(0x6a, 0xa7, 0xff), QColor(0x80, 0x80, 0x80),
                            QColor(0x14, 0x14, 0x14)});
    case AppAppearanceOverride::highContrastLight:
        // Black on white; the disabled grey still keeps a 7:1 contrast.
        return makePalette({QColor(0xff, 0xff, 0xff), QColor(0x00, 0x00, 0x00), QColor(0xff, 0xff, 0xff),
                            QColor(0xf0, 0xf0, 0xf0), QColor(0xff, 0xff, 0xff), QColor(0x00, 0x3a, 0xb0),
                            QColor(0xff, 0xff, 0xff), QColor(0x00, 0x00, 0xc8), QColor(0x59, 0x59, 0x59),
                            QColor(0x00, 0x00, 0x00)});
    // Window, base and button are all black here, so the white border is what sets controls apart
    // from their surroundings.
    case AppAppearanceOverride::highContrastDark:
        return makePalette({QColor(0x00, 0x00, 0x00), QColor(0xff, 0xff, 0xff), QColor(0x00, 0x00, 0x00),
                            QColor(0x14, 0x14, 0x14), QColor(0x00, 0x00, 0x00), QColor(0xff, 0xd7, 0x00),
                            QColor(0x00, 0x00, 0x00), QColor(0x8c, 0xc8, 0xff), QColor(0xa6, 0xa6, 0xa6),
                            QColor(0xff, 0xff, 0xff)});
    }
    // Reached only by a value outside the enumeration, as each case above returns.
    return QPalette();
}

// The proxy takes ownership of the Fusion style. Null means that the factory could not make
// Fusion; apply() then keeps the current style and still sets the palette.
QStyle* AppAppearance::style() {
    QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"));
    return fusion != nullptr ? new AppearanceStyle(fusion) : nullptr;
}

void AppAppearance::apply(QApplication& application, AppAppearanceOverride appearance) {
    // The application takes ownership of the style. The palette follows it because a change of
    // style can reset the application's palette.
    if (QStyle* forced = style()) application.setStyle(forced);
    application.setPalette(palette(appearance));
}

void AppAppearance::applyFromEnvironment(QApplication& application) {
    if (auto appearance = parse(std::getenv(environmentVariable))) apply(application, *appearance);
}

}  // namespace vindrel
