/*
 * Turns a window item, an icon identity, a width and optional search highlights into the value one
 * row shows, and derives the row's spoken texts from it. The displayed title is worked out first,
 * because the title highlights are then shifted to fit it.
 */
#include "VindrelApp/Panels/WindowSwitcher/RecentWindowCellPresentation.hpp"

#include <algorithm>
#include <cmath>

#include "VindrelCore/Presentation/WindowListRowPresentation.hpp"
#include "VindrelCore/Support/Text.hpp"

namespace vindrel {

namespace {

// Static, so the range accessors can return a reference that outlives the call.
const std::vector<TextRange>& noRanges() {
    static const std::vector<TextRange> empty;
    return empty;
}

}  // namespace

RecentWindowCellPresentation RecentWindowCellPresentation::make(const WindowItem& item, std::int64_t iconIdentity,
                                                                double width,
                                                                const std::optional<SearchMatchHighlights>& highlights) {
    RecentWindowCellPresentation presentation;
    presentation.application = item.applicationName;
    presentation.title = WindowListTitlePresentation::title(item);
    presentation.help = WindowListDetailPresentation::titleAvailabilityHelp(item);
    presentation.icon = iconIdentity;
    presentation.width = width;
    if (highlights) {
        // Highlights whose ranges all drop out still leave this set, so the value differs from one
        // made without highlights.
        presentation.highlights =
            SearchMatchHighlights{highlights->application, rebasedTitleRanges(item, presentation.title, *highlights)};
    }
    return presentation;
}

std::vector<TextRange> RecentWindowCellPresentation::rebasedTitleRanges(const WindowItem& item,
                                                                        const std::string& displayedTitle,
                                                                        const SearchMatchHighlights& highlights) {
    // Text and ranges are switched together, since the ranges are offsets into that very text.
    const bool hasTitle = !text::isBlank(item.title);
    const std::string& base = hasTitle ? item.title : item.applicationName;
    const std::vector<TextRange>& sources = hasTitle ? highlights.title : highlights.application;
    if (sources.empty()) return {};
    // Offsets count UTF-16 units; searching the UTF-8 bytes would shift them after any non-ASCII
    // character.
    const std::u16string baseUnits = text::toUtf16(base);
    const std::u16string titleUnits = text::toUtf16(displayedTitle);
    const std::size_t found = baseUnits.find(titleUnits);
    if (found == std::u16string::npos) return {};
    const TextRange occurrence{static_cast<std::int64_t>(found), static_cast<std::int64_t>(titleUnits.size())};
    std::vector<TextRange> rebased;
    for (const TextRange& source : sources) {
        // With raw title "  Notes" shown as "Notes", the occurrence is 2 with length 5; a source
        // at 0 with length 4 is cut to 2 with length 2 and becomes 0 with length 2.
        const std::optional<TextRange> common = source.intersection(occurrence);
        if (!common || common->length < 1) continue;
        rebased.push_back({common->location - occurrence.location, common->length});
    }
    return rebased;
}

double RecentWindowCellPresentation::applicationColumnWidth(const std::vector<std::string>& names,
                                                            const std::function<double(const std::string&)>& measure) {
    // Without this return the clamp below would give 48 for an empty list.
    if (names.empty()) return 0;
    double widest = 0;
    for (const std::string& name : names) widest = std::max(widest, measure(name));
    // A widest name of 60.2 gives 61 + 4 = 65, while 30 is raised to 48 and 140 is cut to 136.
    return std::clamp(std::ceil(widest) + 4, 48.0, 136.0);
}

// The reference may point into this value, so it must not be kept beyond it.
const std::vector<TextRange>& RecentWindowCellPresentation::applicationRanges() const {
    return highlights ? highlights->application : noRanges();
}

const std::vector<TextRange>& RecentWindowCellPresentation::titleRanges() const {
    return highlights ? highlights->title : noRanges();
}

std::string RecentWindowCellPresentation::accessibilityLabel() const {
    // The comparison is exact, so a title differing only in case is still read after the
    // application.
    return title == application ? application : application + ", " + title;
}

// Built from the title without the application name, unlike accessibilityLabel.
std::string RecentWindowCellPresentation::windowAccessibilityLabel() const {
    return WindowListAccessibilityPresentation::rowLabel(title, "", std::nullopt);
}

std::string RecentWindowCellPresentation::accessibilityHelp() const {
    return WindowListAccessibilityPresentation::rowHelp(std::nullopt, "window", help);
}

}  // namespace vindrel
