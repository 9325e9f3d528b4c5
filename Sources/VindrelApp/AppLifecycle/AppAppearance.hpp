#pragma once

#include <optional>
#include <string_view>

class QApplication;
class QPalette;
class QStyle;

namespace vindrel {

// An appearance forced through VINDREL_APPEARANCE, for checking the windows in each look.
enum class AppAppearanceOverride {
    dark,
    highContrastLight,
    highContrastDark,
};

struct AppAppearance {
    static constexpr const char* environmentVariable = "VINDREL_APPEARANCE";

    // Exact, case-sensitive values only: "dark", "high-contrast-light", "high-contrast-dark". Any other
    // value, or none, keeps the desktop's own look.
    static std::optional<AppAppearanceOverride> parse(const char* value);
    static QPalette palette(AppAppearanceOverride appearance);
    // Fusion, with frames and radio dots drawn to stand out in every palette; the caller owns it.
    static QStyle* style();
    // Fusion draws every control from the palette, so the forced colours reach all of them.
    static void apply(QApplication& application, AppAppearanceOverride appearance);
    // Reads the variable from the process environment and applies what it asks for.
    static void applyFromEnvironment(QApplication& application);
};

}  // namespace vindrel
