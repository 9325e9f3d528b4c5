/*
 * Keeps running counts of switching problems and renders them as a fixed block of text. Each
 * recorded event raises one kind count and one surface count, and a timeout with a known phase
 * raises a phase count too. The totals are summed from the kind table on request, so no separate
 * total can drift from it.
 */
#include "VindrelCore/Diagnostics/WindowSwitchFeedbackTally.hpp"

namespace vindrel {
namespace {

template <class Key>
std::int64_t countOf(const std::unordered_map<Key, std::int64_t>& table, Key key) {
    // Looks up without inserting: a stored 0 would make two tallies with the same counts compare
    // unequal.
    const auto found = table.find(key);
    return found == table.end() ? 0 : found->second;
}

}  // namespace

void WindowSwitchFeedbackTally::record(const WindowSwitchFeedbackEvent& event) {
    ++counts[event.kind];
    ++surfaceCounts[event.surface];
    if (event.kind == WindowSwitchFeedbackKind::sourceTimeout && event.phase) ++timeoutPhaseCounts[*event.phase];
}

std::int64_t WindowSwitchFeedbackTally::total() const {
    std::int64_t sum = 0;
    // Walks the fixed list of kinds, so a new kind must be added to that list to be counted in the
    // totals.
    for (auto kind : allWindowSwitchFeedbackKinds) sum += countOf(counts, kind);
    return sum;
}

std::int64_t WindowSwitchFeedbackTally::shownTotal() const {
    std::int64_t sum = 0;
    for (auto kind : allWindowSwitchFeedbackKinds)
        if (isShownToUser(kind)) sum += countOf(counts, kind);
    return sum;
}

std::vector<std::string> WindowSwitchFeedbackTally::lines() const {
    std::vector<std::string> lines;
    // Two totals, six kinds, one surface line and one phase line.
    lines.reserve(10);
    lines.push_back("Total: " + std::to_string(total()));
    lines.push_back("Shown to user: " + std::to_string(shownTotal()));
    // Follows the fixed list and not the hash map, whose iteration order is unspecified, so the
    // lines keep their order between calls.
    for (auto kind : allWindowSwitchFeedbackKinds)
        lines.push_back(std::string(diagnosticName(kind)) + ": " + std::to_string(countOf(counts, kind)));
    std::string surfaces = "By surface: ";
    for (std::size_t i = 0; i < allWindowSwitchFeedbackSurfaces.size(); ++i) {
        const auto surface = allWindowSwitchFeedbackSurfaces[i];
        if (i > 0) surfaces += ", ";
        surfaces += std::string(diagnosticName(surface)) + " " + std::to_string(countOf(surfaceCounts, surface));
    }
    lines.push_back(surfaces);
    std::string phases = "Timeouts by phase: ";
    // The name table supplies both the order and the wording, so a phase added there appears here
    // without a change.
    for (std::size_t i = 0; i < EnumNames<WindowSwitcherPreparationPhase>::table.size(); ++i) {
        const auto& [phase, name] = EnumNames<WindowSwitcherPreparationPhase>::table[i];
        if (i > 0) phases += ", ";
        phases += std::string(name) + " " + std::to_string(countOf(timeoutPhaseCounts, phase));
    }
    lines.push_back(phases);
    return lines;
}

}  // namespace vindrel
