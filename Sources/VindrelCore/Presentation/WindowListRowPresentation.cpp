/*
 * Produces the title, detail line and accessibility texts of window rows from a window's trimmed
 * fields. A window without a title shows its application name as the title, so the detail line
 * then explains the missing title instead of repeating the name. Untitled windows of one
 * application can be numbered over the whole list first, and a row's label passed in as its
 * disambiguation detail. Blank parts are mostly dropped before joining, which keeps separators
 * from standing next to nothing.
 */
#include "VindrelCore/Presentation/WindowListRowPresentation.hpp"

#include <map>

#include "VindrelCore/Domain/Shortcuts/WindowNumberShortcut.hpp"
#include "VindrelCore/Presentation/TextLines.hpp"
#include "VindrelCore/Support/Text.hpp"

namespace vindrel {

namespace {

std::string trimmed(const std::string& value) { return text::trimmedWhitespaceAndNewlines(value); }

// The fallback is returned as given, without trimming.
std::string trimmedOr(const std::string& value, const std::string& fallback) {
    auto result = trimmed(value);
    return result.empty() ? fallback : result;
}

std::vector<std::string> primaryDetailParts(const WindowItem& item, bool showsUnavailableTitleInDetail,
                                            bool showsDisplayInDetail) {
    // Built first because each return below includes it, alone or after the other part.
    std::vector<std::string> display;
    if (showsDisplayInDetail) {
        if (!item.display)
            display.emplace_back("Display unknown");
        else
            display.emplace_back(item.display->isMain ? "Main display" : "Other display");
    }
    const auto title = trimmed(item.title);
    const auto application = trimmed(item.applicationName);
    // Without an application name only the display part remains, even if the window has a title.
    if (application.empty()) return display;
    std::vector<std::string> parts;
    const bool windowListOnly = item.source == WindowItemSource::coreGraphics;
    if (!title.empty()) {
        // The title line already shows the window title, so the detail names the application.
        parts.push_back(application);
    } else if (windowListOnly && !showsUnavailableTitleInDetail) {
        return display;
    } else {
        // A window known only from the window list has a title that could not be read; one from
        // another source really has none.
        parts.emplace_back(windowListOnly ? "Title unavailable" : "Untitled window");
    }
    parts.insert(parts.end(), display.begin(), display.end());
    return parts;
}

}  // namespace

std::string WindowListTitlePresentation::title(const WindowItem& item) {
    auto title = trimmed(item.title);
    if (!title.empty()) return title;
    return trimmedOr(item.applicationName, "Untitled window");
}

std::optional<std::string> WindowListDetailPresentation::titleAvailabilityHelp(const WindowItem& item) {
    if (!trimmed(item.title).empty() || item.source != WindowItemSource::coreGraphics) return std::nullopt;
    return "Enable Accessibility to show this window title.";
}

std::string WindowListDetailPresentation::text(const WindowItem& item,
                                               const std::optional<std::string>& matchDescription,
                                               bool developerModeEnabled, bool showsUnavailableTitleInDetail,
                                               bool showsDisplayInDetail,
                                               const std::optional<std::string>& disambiguationDetail) {
    auto parts = primaryDetailParts(item, showsUnavailableTitleInDetail, showsDisplayInDetail);
    if (disambiguationDetail) {
        auto disambiguation = trimmed(*disambiguationDetail);
        // Goes in front so the number is read first, as in "Window 2 of 3 · Untitled window · Main
        // display · Minimized".
        if (!disambiguation.empty()) parts.insert(parts.begin(), std::move(disambiguation));
    }
    if (item.isMinimized) parts.emplace_back("Minimized");
    if (item.isHidden) parts.emplace_back("Hidden");
    if (!item.isOnCurrentSpace) parts.emplace_back("Other space");
    // Blankness is tested on the text, but the description is then added untrimmed.
    if (developerModeEnabled && matchDescription && !text::isBlank(*matchDescription))
        parts.push_back(*matchDescription);
    return joined(parts, " \u00B7 ");
}

std::unordered_map<WindowIdentity, std::string> WindowListDuplicateDetailPresentation::details(
    const std::vector<WindowItem>& items) {
    // Items are pushed in list order, so each group is already sorted by position.
    std::map<std::string, std::vector<const WindowItem*>> groups;
    for (const auto& item : items) {
        // Titled windows are neither numbered nor counted in the total, as their titles already
        // tell them apart.
        if (!trimmed(item.title).empty()) continue;
        const auto application = trimmed(item.applicationName);
        if (application.empty()) continue;
        const auto bundle = trimmed(item.identity.bundleIdentifier);
        // The bundle identifier is preferred as the key, and lowercasing puts spellings that
        // differ only in case into one group. The stored pointers refer into `items`, which stays
        // unchanged during the call.
        groups[text::lowercased(bundle.empty() ? application : bundle)].push_back(&item);
    }
    std::unordered_map<WindowIdentity, std::string> labels;
    for (const auto& [key, group] : groups) {
        // A lone untitled window needs no number and gets no entry, so callers must expect missing
        // identities.
        if (group.size() < 2) continue;
        const auto count = std::to_string(group.size());
        // An untitled, a titled and another untitled window of one application give "Window 1 of
        // 2" and "Window 2 of 2". If two items share an identity, the later label replaces the
        // earlier.
        for (std::size_t index = 0; index < group.size(); ++index)
            labels[group[index]->identity] = "Window " + std::to_string(index + 1) + " of " + count;
    }
    return labels;
}

// Title "Inbox", detail "Mail" and number 2 give "2. Inbox. Mail"; a blank detail leaves no
// trailing period.
std::string WindowListAccessibilityPresentation::rowLabel(const std::string& title, const std::string& detail,
                                                          std::optional<std::int64_t> shortcutNumber) {
    auto head = trimmedOr(title, "Untitled window");
    if (shortcutNumber) head = std::to_string(*shortcutNumber) + ". " + head;
    const auto trimmedDetail = trimmed(detail);
    return trimmedDetail.empty() ? head : head + ". " + trimmedDetail;
}

std::string WindowListAccessibilityPresentation::rowHelp(std::optional<std::int64_t> shortcutNumber,
                                                         const std::string& targetName,
                                                         const std::optional<std::string>& supplementalHelp) {
    // Without a number the row has no shortcut to announce, so the help describes selecting it and
    // pressing Return.
    std::string help = shortcutNumber
                           ? WindowNumberShortcut::shortcutDescription(*shortcutNumber) + " activates this " +
                                 targetName + "."
                           : "Select this " + targetName + ", then press Return to activate it.";
    if (supplementalHelp) {
        const auto supplement = trimmed(*supplementalHelp);
        if (!supplement.empty()) help += " " + supplement;
    }
    return help;
}

// A blank title is read as "Window group section".
std::string WindowListAccessibilityPresentation::headerLabel(const std::string& title) {
    return trimmedOr(title, "Window group") + " section";
}

}  // namespace vindrel
