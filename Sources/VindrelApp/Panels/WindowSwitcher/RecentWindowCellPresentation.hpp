#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "VindrelCore/Domain/Models/WindowItem.hpp"
#include "VindrelCore/Domain/Search/SearchMatchHighlights.hpp"

namespace vindrel {

// What one switcher row shows, as a value: equal values need no work at all, which keeps reconfiguring every
// visible row on each keystroke cheap. The icon is compared by identity (one cached icon per application).
struct RecentWindowCellPresentation {
    // Stored as given, not trimmed.
    std::string application;
    // The displayed title.
    std::string title;
    std::optional<std::string> help;
    std::int64_t icon = 0;
    double width = 0;
    // The application ranges as given, the title ranges re-based onto the displayed title.
    std::optional<SearchMatchHighlights> highlights;

    bool operator==(const RecentWindowCellPresentation&) const = default;

    static RecentWindowCellPresentation make(const WindowItem& item, std::int64_t iconIdentity, double width,
                                             const std::optional<SearchMatchHighlights>& highlights);

    // The search's title ranges moved onto the displayed title: the ranges of the raw title (or, for a window
    // without a title, of the application name) are cut to the first literal occurrence of the displayed title
    // in that text and shifted to its start; empty ranges are dropped, source order is kept.
    static std::vector<TextRange> rebasedTitleRanges(const WindowItem& item, const std::string& displayedTitle,
                                                     const SearchMatchHighlights& highlights);

    // One width for every row's application column: the widest name rounded up, plus 4, kept within 48...136;
    // 0 without names.
    static double applicationColumnWidth(const std::vector<std::string>& names,
                                         const std::function<double(const std::string&)>& measure);

    const std::vector<TextRange>& applicationRanges() const;
    const std::vector<TextRange>& titleRanges() const;

    // The row is one element for assistive technology: "<application>, <title>", or the application alone when
    // the title is the application name.
    std::string accessibilityLabel() const;
    // The window part's label and the help both share.
    std::string windowAccessibilityLabel() const;
    std::string accessibilityHelp() const;
};

}  // namespace vindrel
