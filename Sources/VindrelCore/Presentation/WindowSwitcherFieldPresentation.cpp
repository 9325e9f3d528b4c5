/*
 * Turns a switcher scope and the Accessibility trust flag into the texts and the enabled state of
 * the search field. The static current() visits the scope's variant with a function object that
 * carries the flag, and the overload for the held alternative builds the result. No state is kept
 * between calls.
 */
#include "VindrelCore/Presentation/WindowSwitcherFieldPresentation.hpp"

#include "VindrelCore/Support/Text.hpp"

namespace vindrel {

namespace {

// One overload per alternative of the scope's variant: std::visit needs them all, so a new kind of
// scope does not compile until it gets its own texts.
struct FieldTexts {
    bool trusted;

    WindowSwitcherFieldPresentation operator()(const WindowSwitcherFieldScope::Search&) const {
        if (trusted)
            return {"Search all windows", "Search all windows", "Type to find a window across all apps.", true};
        return {"Search apps", "Search apps",
                "Type to search app names. Enable Accessibility to include window titles.", true};
    }

    WindowSwitcherFieldPresentation operator()(const WindowSwitcherFieldScope::Recent&) const {
        if (trusted)
            return {"Filter recent windows", "Filter recent windows",
                    "Type to narrow the recently used windows list.", true};
        return {"Filter recent apps", "Filter recent apps",
                "Type to filter recent windows by app name. Enable Accessibility to include window titles.", true};
    }

    WindowSwitcherFieldPresentation operator()(const WindowSwitcherFieldScope::CurrentApplication& scope) const {
        auto name = text::trimmedWhitespaceAndNewlines(scope.name);
        // Without this fallback a name that is empty after trimming would leave a gap in the
        // middle of the texts; with it the placeholder reads "Filter current app windows".
        if (name.empty()) name = "current app";
        if (trusted)
            return {"Filter " + name + " windows", "Filter current app windows", "Type to filter " + name + " windows.",
                    true};
        // Without titles every window of one app looks alike, so filtering is switched off.
        return {"Window titles unavailable", "Current app title filtering unavailable",
                "Enable Accessibility to filter " + name + " window titles.", false};
    }

    WindowSwitcherFieldPresentation operator()(const WindowSwitcherFieldScope::CurrentApplicationUnavailable&) const {
        // The flag plays no part here: with no current app to filter, the field is off either way.
        return {"Current app unavailable", "Current app windows unavailable",
                "Switch to another app to filter its windows.", false};
    }
};

}  // namespace

WindowSwitcherFieldPresentation WindowSwitcherFieldPresentation::current(const WindowSwitcherFieldScope& scope,
                                                                         bool accessibilityTrusted) {
    return std::visit(FieldTexts{accessibilityTrusted}, scope.value);
}

}  // namespace vindrel
