#include "VindrelApp/AppLifecycle/AppAppearance.hpp"

#include <QtGui/QPalette>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyleFactory>
#include <cstdlib>
#include <cstring>

namespace vindrel {

namespace {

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
    palette.setColor(QPalette::Midlight, colors.button.lighter(115));
    palette.setColor(QPalette::Mid, colors.border);
    palette.setColor(QPalette::Dark, colors.border);
    palette.setColor(QPalette::Shadow, colors.border);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText})
        palette.setColor(QPalette::Disabled, role, colors.disabledText);
    return palette;
}

}  // namespace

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
    case AppAppearanceOverride::highContrastDark:
        return makePalette({QColor(0x00, 0x00, 0x00), QColor(0xff, 0xff, 0xff), QColor(0x00, 0x00, 0x00),
                            QColor(0x14, 0x14, 0x14), QColor(0x00, 0x00, 0x00), QColor(0xff, 0xd7, 0x00),
                            QColor(0x00, 0x00, 0x00), QColor(0x8c, 0xc8, 0xff), QColor(0xa6, 0xa6, 0xa6),
                            QColor(0xff, 0xff, 0xff)});
    }
    return QPalette();
}

void AppAppearance::apply(QApplication& application, AppAppearanceOverride appearance) {
    if (auto* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) application.setStyle(fusion);
    application.setPalette(palette(appearance));
}

void AppAppearance::applyFromEnvironment(QApplication& application) {
    if (auto appearance = parse(std::getenv(environmentVariable))) apply(application, *appearance);
}

}  // namespace vindrel
