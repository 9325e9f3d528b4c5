/*
 * Chooses the symbol, texts and optional button for a window list that has no rows. The tests run
 * from the broadest cause to the narrowest: the engine's state, then no windows at all, then a
 * query without matches, and last an empty scope. Each test relies on the earlier ones having
 * returned, so their order is part of the logic. The context then adapts the wording and the
 * offered action, and the action's button title is looked up separately.
 */
#include "VindrelCore/Presentation/WindowListEmptyStateResolver.hpp"

#include "VindrelCore/Domain/Models/VindrelProduct.hpp"
#include "VindrelCore/Support/Text.hpp"

namespace vindrel {

namespace {

using Context = WindowListEmptyStateContext;
using Action = WindowListEmptyStateAction;

// Trimming comes first, so a name made only of spaces also takes the fallback.
std::string applicationName(const Context::CurrentApplication& context) {
    auto name = text::trimmedWhitespaceAndNewlines(context.name);
    return name.empty() ? "The current app" : name;
}

bool isSidebarContext(const Context& context) {
    return context.is<Context::Sidebar>() || context.is<Context::SidebarCurrentDisplay>();
}

WindowListEmptyStateContent noWindowsFound(const Context& context) {
    return {"macwindow", "No Windows Found",
            isSidebarContext(context) ? "Open an app window and refresh the sidebar."
                                      : "Open an app window and refresh the list.",
            std::nullopt};
}

WindowListEmptyStateContent noRecentWindows() {
    return {"clock.arrow.circlepath", "No Recent Windows", "Recent windows will appear after activation.",
            std::nullopt};
}

// Nothing in scope and nothing typed (or a current-display sidebar with nothing on its display).
WindowListEmptyStateContent emptyScopeContent(const Context& context, std::int64_t otherDesktopWindowCount) {
    const auto n = otherDesktopWindowCount;
    // These two contexts ignore the count of windows on other Desktops and get the general
    // message.
    if (context.is<Context::Search>() || context.is<Context::Sidebar>()) return noWindowsFound(context);
    if (context.is<Context::SidebarCurrentDisplay>())
        return {"rectangle.on.rectangle", "No Current Display Windows",
                "This display has no available windows. Change the Sidebar display setting to see windows "
                "elsewhere.",
                Action::showAllDisplays};
    if (context.is<Context::Recent>()) {
        if (n <= 0) return noRecentWindows();
        // One window gives "1 window is on other Desktops.", three give "3 windows are on other
        // Desktops."
        return WindowListEmptyStateResolver::otherDesktopsContent(std::to_string(n) + " " +
                                                                  (n == 1 ? "window is" : "windows are") +
                                                                  " on other Desktops.");
    }
    if (context.is<Context::CurrentApplicationUnavailable>())
        return {"macwindow", "Current App Unavailable", "Switch to another app and try again.",
                Action::showRecentWindows};
    // std::get throws if the variant holds another alternative. The tests above have returned for
    // the other five, so a new alternative must be handled before this line.
    const auto name = applicationName(std::get<Context::CurrentApplication>(context.value));
    if (n <= 0)
        return {"macwindow", "No Current App Windows",
                name + " has no available windows. Use Recent Windows to switch across apps.",
                Action::showRecentWindows};
    return WindowListEmptyStateResolver::otherDesktopsContent(name + " has " + std::to_string(n) + " " +
                                                              (n == 1 ? "window" : "windows") + " on other Desktops.");
}

}  // namespace

WindowListEmptyStateContent WindowListEmptyStateResolver::content(
    const WindowListEmptyStateContext& context, const std::string& query, std::int64_t totalWindowCount,
    std::int64_t scopedWindowCount, std::int64_t otherDesktopWindowCount,
    std::optional<std::int64_t> matchingWindowCount, bool accessibilityTrusted,
    const WindowEngineStatus& windowEngineStatus, const HostPlatformDescription& host) {
    const std::string product = VindrelProduct::displayName;
    // The engine is judged before any count, because a count of zero while it is still connecting
    // would otherwise read as having no open windows.
    if (std::holds_alternative<WindowEngineStatus::Starting>(windowEngineStatus.value))
        return {"arrow.trianglehead.2.clockwise.rotate.90", "Checking Window Access",
                product + " is connecting to the " + host.windowBackend + " window service.", std::nullopt};
    // The reason only selects this branch; its content does not appear in the text.
    if (windowEngineStatus.unavailableReason())
        return {"exclamationmark.triangle", "Can't Read Windows",
                product + " couldn't get the window list. Try again, or contact support if it keeps happening.",
                Action::retryWindowEngine};
    // The query is not looked at yet: with no windows anywhere, typed text cannot be what emptied
    // the list. Without Accessibility the permission is offered first, and only a trusted process
    // is told that no windows were found.
    if (totalWindowCount == 0) {
        if (accessibilityTrusted) return noWindowsFound(context);
        return {"lock.shield", "Enable Accessibility",
                "Allow " + product + " to read window titles and switch between app windows.",
                Action::openAccessibilitySettings};
    }
    const bool queryEmpty = text::isBlank(query);
    const bool currentDisplay = context.is<Context::SidebarCurrentDisplay>();
    // The matches are counted over every display, so in an empty current-display list they must
    // lie elsewhere. A query with 2 such matches offers to show all displays, where clearing the
    // query would hide that they exist.
    if (currentDisplay && matchingWindowCount && *matchingWindowCount >= 1 && !queryEmpty)
        return hiddenCurrentDisplayMatchesContent(*matchingWindowCount);
    // A current-display sidebar with nothing in scope skips this branch even when text is typed,
    // so it reports the empty display instead of blaming the query. With 4 windows in scope and no
    // match anywhere, it does land here.
    if (!queryEmpty && (!currentDisplay || scopedWindowCount != 0))
        return {"magnifyingglass", "No Matching Windows", noMatchDetail(context, query, accessibilityTrusted),
                Action::clearQuery};
    // Nothing is typed and the scope has windows, yet no row is shown; this gets the
    // recent-windows text whatever the context.
    if (queryEmpty && scopedWindowCount != 0) return noRecentWindows();
    return emptyScopeContent(context, otherDesktopWindowCount);
}

std::optional<std::string> WindowListEmptyStateResolver::actionTitle(std::optional<WindowListEmptyStateAction> action,
                                                                    const WindowListEmptyStateContext& context) {
    if (!action) return std::nullopt;
    switch (*action) {
        // The only title that depends on the context: the search list has a search to clear, the
        // other lists a filter.
        case Action::clearQuery: return context.is<Context::Search>() ? "Clear Search" : "Clear Filter";
        case Action::openAccessibilitySettings: return "Open Accessibility Settings";
        case Action::showAllDisplays: return "Show All Displays";
        case Action::showRecentWindows: return "Show Recent Windows";
        case Action::retryWindowEngine: return "Try Again";
    }
    return std::nullopt;
}

// The wording is singular for exactly 1 and plural otherwise. The call in content passes 1 or
// more, so a count of zero does not come from there.
WindowListEmptyStateContent WindowListEmptyStateResolver::hiddenCurrentDisplayMatchesContent(
    std::int64_t matchingWindowCount) {
    return {"rectangle.on.rectangle", "Matches on Other Displays",
            std::to_string(matchingWindowCount) + " matching " + (matchingWindowCount == 1 ? "window is" : "windows are") +
                " outside the current display. Show all displays to include them.",
            Action::showAllDisplays};
}

// The lead text must be a complete sentence with its own period, since only a space is put before
// the advice. There is no button here; the text names the setting to change instead.
WindowListEmptyStateContent WindowListEmptyStateResolver::otherDesktopsContent(const std::string& leadText) {
    return {"rectangle.split.3x1", "No Windows on This Desktop",
            leadText + " To include them, choose All Desktops in Settings > Shortcuts.", std::nullopt};
}

std::string WindowListEmptyStateResolver::noMatchDetail(const WindowListEmptyStateContext& context,
                                                        const std::string& query, bool accessibilityTrusted) {
    // Trimmed so that stray spaces around the typed text do not show inside the quotes.
    const std::string quoted = "\"" + text::trimmedWhitespaceAndNewlines(query) + "\"";
    // Returns before the Accessibility hint is added, because window titles would not help when
    // there is no current app to search.
    if (context.is<Context::CurrentApplicationUnavailable>()) return "Current app is unavailable for " + quoted + ".";
    std::string detail;
    if (context.is<Context::SidebarCurrentDisplay>())
        detail = "No result for " + quoted + " on the current display.";
    else if (context.is<Context::Recent>())
        detail = "No result for " + quoted + " in recent windows.";
    else if (const auto* application = std::get_if<Context::CurrentApplication>(&context.value))
        detail = "No result for " + quoted + " in " + applicationName(*application) + ".";
    else
        detail = "No result for " + quoted + ".";
    if (!accessibilityTrusted) detail += " Enable Accessibility to include window titles.";
    return detail;
}

}  // namespace vindrel
