#include <gtest/gtest.h>

#include <QtGui/QPalette>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleFactory>
#include <cmath>

#include "VindrelApp/AppLifecycle/AppAppearance.hpp"

using namespace vindrel;

namespace {

double luminance(const QColor& color) {
    const auto channel = [](double value) {
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
}

double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace

TEST(AppAppearanceTests, OnlyTheThreeExactValuesForceAnAppearance) {
    using A = AppAppearanceOverride;
    EXPECT_EQ(AppAppearance::parse("dark"), A::dark);
    EXPECT_EQ(AppAppearance::parse("high-contrast-light"), A::highContrastLight);
    EXPECT_EQ(AppAppearance::parse("high-contrast-dark"), A::highContrastDark);
    for (const char* value : {"Dark", "DARK", "dark ", "high-contrast", "light", ""})
        EXPECT_FALSE(AppAppearance::parse(value).has_value()) << value;
    EXPECT_FALSE(AppAppearance::parse(nullptr).has_value());
}

TEST(AppAppearanceTests, ForcedPalettesKeepTextReadable) {
    struct Case {
        AppAppearanceOverride appearance;
        double minimumTextContrast;
        bool darkWindow;
    };
    for (const auto& c : {Case{AppAppearanceOverride::dark, 4.5, true},
                          Case{AppAppearanceOverride::highContrastLight, 7, false},
                          Case{AppAppearanceOverride::highContrastDark, 7, true}}) {
        const auto palette = AppAppearance::palette(c.appearance);
        const auto context = static_cast<int>(c.appearance);
        EXPECT_EQ(luminance(palette.color(QPalette::Window)) < 0.2, c.darkWindow) << context;
        for (auto [text, background] : {std::pair{QPalette::WindowText, QPalette::Window},
                                        std::pair{QPalette::Text, QPalette::Base},
                                        std::pair{QPalette::ButtonText, QPalette::Button}})
            EXPECT_GE(contrast(palette.color(text), palette.color(background)), c.minimumTextContrast) << context;
        EXPECT_GE(contrast(palette.color(QPalette::HighlightedText), palette.color(QPalette::Highlight)), 4.5) << context;
        EXPECT_GE(contrast(palette.color(QPalette::Disabled, QPalette::WindowText), palette.color(QPalette::Window)),
                  c.minimumTextContrast == 7 ? 4.5 : 3)
            << context;
    }
}

TEST(AppAppearanceTests, ApplyingSwitchesToFusionWithThePalette) {
    auto& application = *qobject_cast<QApplication*>(QCoreApplication::instance());
    const QString previousStyle = QApplication::style()->name();
    const QPalette previousPalette = QApplication::palette();

    AppAppearance::apply(application, AppAppearanceOverride::highContrastDark);
    EXPECT_EQ(QApplication::style()->name().toLower(), "fusion");
    EXPECT_EQ(QApplication::palette().color(QPalette::Window),
              AppAppearance::palette(AppAppearanceOverride::highContrastDark).color(QPalette::Window));

    QApplication::setStyle(QStyleFactory::create(previousStyle));
    QApplication::setPalette(previousPalette);
}
