/*
 * Keeps the texts of each settings pane in one table and translates between panes, raw names and
 * toolbar identifiers. The forward lookups read the table through a shared search; the reverse
 * ones compare whole strings and answer nullopt when nothing matches. The pane to open first comes
 * from an environment map, through the same raw-name lookup.
 */
#include "VindrelApp/Settings/SettingsPane.hpp"

#include <algorithm>

namespace vindrel::SettingsPanes {

namespace {

struct PaneTexts {
    SettingsPane pane;
    std::string_view rawValue;
    std::string_view title;
    std::string_view symbolName;
};

// Needs an entry for each SettingsPane value: textsOf dereferences its search result without
// testing for the end.
constexpr std::array<PaneTexts, 4> texts{{
    {SettingsPane::general, "general", "General", "slider.horizontal.3"},
    {SettingsPane::shortcuts, "shortcuts", "Shortcuts", "keyboard"},
    {SettingsPane::sidebar, "sidebar", "Sidebar", "sidebar.left"},
    {SettingsPane::rules, "rules", "Rules", "list.bullet.rectangle"},
}};

const PaneTexts& textsOf(SettingsPane pane) {
    return *std::find_if(texts.begin(), texts.end(), [pane](const PaneTexts& entry) { return entry.pane == pane; });
}

constexpr std::string_view toolbarPrefix = "vindrel.settings.";

}  // namespace

std::string_view rawValue(SettingsPane pane) { return textsOf(pane).rawValue; }
std::string_view title(SettingsPane pane) { return textsOf(pane).title; }
std::string_view symbolName(SettingsPane pane) { return textsOf(pane).symbolName; }

// The match is exact and case-sensitive: "rules" is found, "Rules" is not, so initialPane
// lower-cases its value first.
std::optional<SettingsPane> fromRawValue(std::string_view value) {
    for (const PaneTexts& entry : texts)
        if (entry.rawValue == value) return entry.pane;
    return std::nullopt;
}

std::string toolbarIdentifier(SettingsPane pane) { return std::string(toolbarPrefix) + std::string(rawValue(pane)); }

// The prefix is part of the comparison, so "vindrel.settings.rules" matches and a bare "rules"
// does not.
std::optional<SettingsPane> fromToolbarIdentifier(std::string_view identifier) {
    for (SettingsPane pane : allCases)
        if (toolbarIdentifier(pane) == identifier) return pane;
    return std::nullopt;
}

SettingsPane initialPane(const std::map<std::string, std::string>& environment) {
    const auto found = environment.find(environmentVariable);
    if (found == environment.end()) return SettingsPane::general;
    std::string lowered = found->second;
    // ASCII only: every pane name is ASCII, so no other letter could make a match.
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](char character) { return character >= 'A' && character <= 'Z' ? static_cast<char>(character - 'A' + 'a') : character; });
    // "SIDEBAR" becomes "sidebar" and opens that pane; " sidebar" keeps its space, matches nothing
    // and falls back to General.
    return fromRawValue(lowered).value_or(SettingsPane::general);
}

}  // namespace vindrel::SettingsPanes
