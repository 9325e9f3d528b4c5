/*
 * Picks the developer-mode texts from the saved value and the current selection, testing their
 * four combinations in order. Equal values describe a settled state, and differing values a change
 * that waits for saving.
 */
#include "VindrelCore/Presentation/DeveloperModePresentation.hpp"

namespace vindrel {

DeveloperModePresentation DeveloperModePresentation::current(bool savedDeveloperModeEnabled,
                                                             bool selectedDeveloperModeEnabled) {
    const std::string label = "Developer mode status";
    if (savedDeveloperModeEnabled && selectedDeveloperModeEnabled)
        return {"On. Diagnostics and storage paths are available.", label,
                "Developer mode is on. Diagnostics and storage paths are available for troubleshooting.",
                "Turn developer troubleshooting details off.", true};
    // The selection is off here, since both values being on has already returned: a pending
    // switch-off, with the details still shown.
    if (savedDeveloperModeEnabled)
        return {"Will turn off after automatic saving. Diagnostics and storage paths stay available until then.",
                label, "Developer mode will turn off after saving. Troubleshooting details stay visible until then.",
                "Turn off developer troubleshooting details after saving.", true};
    // The saved value is off from here on, so this is a pending switch-on. The details flag is
    // already true, although the text says menu diagnostics wait for the save.
    if (selectedDeveloperModeEnabled)
        return {"Will turn on after automatic saving. Storage paths are shown here; menu diagnostics appear after "
                "saving.",
                label,
                "Developer mode will turn on after saving. Storage paths are visible now, and menu diagnostics appear "
                "after saving.",
                "Turn on developer troubleshooting details after saving.", true};
    // Both values are off, the one combination that hides the details.
    return {"Off. Extra troubleshooting details stay hidden.", label,
            "Developer mode is off. Extra troubleshooting details stay hidden.",
            "Turn developer troubleshooting details on.", false};
}

}  // namespace vindrel
