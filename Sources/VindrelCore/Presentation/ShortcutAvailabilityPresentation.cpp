/*
 * Finds the configured shortcuts that the desktop keeps from arriving and words a short notice
 * with detailed advice. It compares two advisers' warnings, then builds the sentence from the
 * difference; managerLabel supplies the window manager's name here and in namingManager.
 */
#include "VindrelCore/Presentation/ShortcutAvailabilityPresentation.hpp"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "VindrelCore/Domain/Shortcuts/HotkeyCoexistenceAdvisor.hpp"
#include "VindrelCore/Domain/Shortcuts/HotkeyDescriptionParser.hpp"

namespace vindrel {

std::optional<ShortcutAvailabilityPresentation> ShortcutAvailabilityPresentation::current(
    const AppSettings& settings, const DesktopShortcutAdvisor::DesktopShortcutFacts& facts, const ShortcutNaming& naming) {
    // Comes before the advisers run, which is why both can be passed a literal true below.
    if (!settings.keyboardShortcutsEnabled) return std::nullopt;
    const std::string& recent = settings.switcherHotkeyDescription;
    const std::string& reverseRecent = settings.switcherReverseHotkeyDescription;
    // The desktop's advice for a field differs from the manager-only coexistence warning exactly where the
    // shortcut does not reach us.
    const auto desktop = DesktopShortcutAdvisor::warnings(true, recent, reverseRecent, facts);
    const auto general = HotkeyCoexistenceAdvisor::warnings(true, recent, reverseRecent, facts.windowManagerName);
    std::vector<HotkeyCoexistenceWarning> missing;
    // Keeps the desktop warnings that have no equal among the general ones, in the desktop's
    // order. Warnings present in both lists do not count as a failure to arrive.
    for (const auto& warning : desktop)
        if (std::find(general.begin(), general.end(), warning) == general.end()) missing.push_back(warning);
    if (missing.empty()) return std::nullopt;

    std::string shortcuts;
    // An unknown fact counts as false. The loop then keeps this true only if each missing shortcut
    // parses and uses the command modifier; with one that does not, the Super key cannot explain
    // them all, and the text says "holds them" instead.
    bool superKeyAlone = facts.superKeyHeldAlone.value_or(false);
    for (std::size_t index = 0; index < missing.size(); ++index) {
        if (index > 0) shortcuts += " and ";
        shortcuts += naming.displayText(missing[index].shortcut);
        const auto parsed = HotkeyDescriptionParser::parse(missing[index].shortcut);
        const bool usesSuper = parsed && std::find(parsed->modifiers.begin(), parsed->modifiers.end(),
                                                   HotkeyModifier::command) != parsed->modifiers.end();
        superKeyAlone = superKeyAlone && usesSuper;
    }
    const bool several = missing.size() > 1;
    std::string text = shortcuts + (several ? " do not work yet: " : " does not work yet: ");
    text += superKeyAlone ? "another program takes the Super key alone"
                          : std::string("another program holds ") + (several ? "them" : "it");
    // The parenthesis is left out when the manager has no name, so the sentence never shows empty
    // brackets.
    if (const std::string manager = managerLabel(facts.windowManagerName); !manager.empty())
        text += " (the window manager is " + manager + ")";
    text += ". Settings \u2192 Shortcuts shows how to free ";
    text += several ? "them." : "it.";
    return ShortcutAvailabilityPresentation{
        std::move(text),
        HotkeyCoexistenceAdvisor::summary(missing, [&naming](std::string_view shortcut) { return naming.displayText(shortcut); })};
}

std::string ShortcutAvailabilityPresentation::managerLabel(std::string_view windowManagerName) {
    std::string label(windowManagerName);
    if (const auto desktop = DesktopShortcutAdvisor::desktopName(windowManagerName)) label += " (" + *desktop + ")";
    return label;
}

std::string ShortcutAvailabilityPresentation::namingManager(std::string_view sentence, std::string_view windowManagerName) {
    const std::string manager = managerLabel(windowManagerName);
    // The emptiness test must precede back(), which is undefined on an empty view.
    if (manager.empty() || sentence.empty() || sentence.back() != '.') return std::string(sentence);
    // Cuts the final period and puts it back after the name: "A window manager is running." with
    // "i3" becomes "A window manager is running: i3."
    return std::string(sentence.substr(0, sentence.size() - 1)) + ": " + manager + ".";
}

}  // namespace vindrel
