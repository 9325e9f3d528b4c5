/*
 * Checks the appearance overrides from their names to the pixels they produce. The colour tests
 * reduce two colours to a luminance contrast ratio and compare that with a minimum, first on
 * palette entries and then on controls rendered into an image. One test changes the style and
 * palette of the running application, which outlive a test, and puts both back at its end.
 */
#include <gtest/gtest.h>

#include <QtGui/QPalette>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QProxyStyle>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleFactory>
#include <QtWidgets/QStyleOptionButton>
#include <QtWidgets/QVBoxLayout>
#include <cmath>
#include <memory>

#include "VindrelApp/AppLifecycle/AppAppearance.hpp"
#include "VindrelApp/Settings/SettingsSegmentedControl.hpp"

using namespace vindrel;

namespace {

// Relative luminance as WCAG defines it: each sRGB channel is made linear, then weighted by how
// bright the eye finds it. The weights add up to 1, so black gives 0 and white gives 1.
double luminance(const QColor& color) {
    const auto channel = [](double value) {
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
}

// The lighter colour always goes on top, so the order of the arguments does not matter. Equal
// colours give 1; black and white give (1 + 0.05) / (0 + 0.05) = 21, the largest ratio possible.
double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace

// Matching is exact: another case, a trailing space or a mere prefix such as "high-contrast" gives
// no override, and neither does a null pointer.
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
        // Applies to the three ordinary text pairs; highlighted and disabled text have limits of
        // their own below.
        double minimumTextContrast;
        bool darkWindow;
    };
    for (const auto& c : {Case{AppAppearanceOverride::dark, 4.5, true},
                          Case{AppAppearanceOverride::highContrastLight, 7, false},
                          Case{AppAppearanceOverride::highContrastDark, 7, true}}) {
        const auto palette = AppAppearance::palette(c.appearance);
        const auto context = static_cast<int>(c.appearance);
        // A window background with a luminance under 0.2 counts as dark, so the light palette has
        // to reach at least 0.2.
        EXPECT_EQ(luminance(palette.color(QPalette::Window)) < 0.2, c.darkWindow) << context;
        for (auto [text, background] : {std::pair{QPalette::WindowText, QPalette::Window},
                                        std::pair{QPalette::Text, QPalette::Base},
                                        std::pair{QPalette::ButtonText, QPalette::Button}})
            EXPECT_GE(contrast(palette.color(text), palette.color(background)), c.minimumTextContrast) << context;
        EXPECT_GE(contrast(palette.color(QPalette::HighlightedText), palette.color(QPalette::Highlight)), 4.5) << context;
        // Disabled text may be fainter, one step below the ordinary limit: 4.5 where that is 7,
        // and 3 where it is 4.5.
        EXPECT_GE(contrast(palette.color(QPalette::Disabled, QPalette::WindowText), palette.color(QPalette::Window)),
                  c.minimumTextContrast == 7 ? 4.5 : 3)
            << context;
    }
}

TEST(AppAppearanceTests, ApplyingSwitchesToFusionWithThePalette) {
    auto& application = *qobject_cast<QApplication*>(QCoreApplication::instance());
    // The name is kept instead of the pointer, because the application owns its style and deletes
    // it when another is set. The old style is therefore created anew from this name.
    const QString previousStyle = QApplication::style()->name();
    const QPalette previousPalette = QApplication::palette();

    AppAppearance::apply(application, AppAppearanceOverride::highContrastDark);
    const auto* forced = qobject_cast<QProxyStyle*>(QApplication::style());
    ASSERT_NE(forced, nullptr);
    // The application's style is a proxy around the real one, so the name to compare is that of
    // its base, in lower case to be independent of spelling.
    EXPECT_EQ(forced->baseStyle()->name().toLower(), "fusion");
    EXPECT_EQ(QApplication::palette().color(QPalette::Window),
              AppAppearance::palette(AppAppearanceOverride::highContrastDark).color(QPalette::Window));

    // Style and palette belong to the whole process; left in place, they would reach the tests
    // that run after this one.
    QApplication::setStyle(QStyleFactory::create(previousStyle));
    QApplication::setPalette(previousPalette);
}

// In every forced appearance each control's state stands out from its neighbour state by at least 3:1: the
// selected segment from an unselected one, a chosen radio's dot from an unchosen radio, and the frames of an
// unchosen radio and an unticked check box from the window behind them.
TEST(AppAppearanceTests, EveryControlStateStandsOutFromItsNeighbour) {
    // Widgets do not take ownership of a style set on them. Declared outside the loop, it outlives
    // the windows that use it.
    const std::unique_ptr<QStyle> style(AppAppearance::style());
    ASSERT_NE(style, nullptr);
    for (const auto appearance : {AppAppearanceOverride::dark, AppAppearanceOverride::highContrastLight,
                                  AppAppearanceOverride::highContrastDark}) {
        SCOPED_TRACE(static_cast<int>(appearance));
        const QPalette palette = AppAppearance::palette(appearance);
        QWidget window;
        window.setPalette(palette);
        window.setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(&window);
        auto* segments = new SettingsSegmentedControl({QStringLiteral("Left"), QStringLiteral("Right")}, &window);
        segments->setSelectedSegment(0);
        auto* chosen = new QRadioButton(QStringLiteral("Chosen"), &window);
        auto* other = new QRadioButton(QStringLiteral("Other"), &window);
        chosen->setChecked(true);
        auto* box = new QCheckBox(QStringLiteral("Unticked"), &window);
        for (QWidget* widget : std::initializer_list<QWidget*>{segments, chosen, other, box}) layout->addWidget(widget);
        // A style set on a widget does not pass to its children, so each one gets it by itself,
        // including the buttons inside the segmented control.
        for (QWidget* widget : window.findChildren<QWidget*>()) widget->setStyle(style.get());
        window.setStyle(style.get());
        window.resize(260, 160);
        // The window is never shown, so the layout is run by hand to give the controls their
        // places before points are mapped and pixels read.
        layout->activate();
        const QImage image = window.grab().toImage();
        const auto at = [&](const QWidget* widget, QPoint point) {
            return QColor(image.pixel(widget->mapTo(&window, point)));
        };

        // Just inside the top of each segment, clear of the label.
        const QPushButton& selected = segments->segment(0);
        const QPushButton& unselected = segments->segment(1);
        const QPoint nearTop(selected.width() / 2, 4);
        EXPECT_GE(contrast(at(&selected, nearTop), at(&unselected, QPoint(unselected.width() / 2, 4))), 3)
            << "selected segment";

        // Asks the same style that painted the control where its indicator lies, so the sampled
        // points follow the style's own measures. The rectangle is in the widget's coordinates,
        // which at() maps to the window.
        const auto indicator = [&](const QWidget* widget, QStyle::SubElement element) {
            QStyleOptionButton option;
            option.initFrom(widget);
            return style->subElementRect(element, &option, widget);
        };
        const QRect chosenDot = indicator(chosen, QStyle::SE_RadioButtonIndicator);
        const QRect otherDot = indicator(other, QStyle::SE_RadioButtonIndicator);
        EXPECT_GE(contrast(at(chosen, chosenDot.center()), at(other, otherDot.center())), 3) << "radio dot";

        // The strongest pixel across the frame's left edge, against the window.
        const QColor background = palette.color(QPalette::Window);
        const auto frameContrast = [&](const QWidget* widget, QRect frame) {
            // 1 is the lowest ratio there is, so a frame that cannot be told from the window fails
            // with 1.
            double best = 1;
            for (int x = frame.left(); x <= frame.left() + 2; ++x)
                best = std::max(best, contrast(at(widget, QPoint(x, frame.center().y())), background));
            return best;
        };
        EXPECT_GE(frameContrast(other, otherDot), 3) << "unchosen radio frame";
        EXPECT_GE(frameContrast(box, indicator(box, QStyle::SE_CheckBoxIndicator)), 3) << "check box frame";
    }
}
