/*
 * Defines the keys for an event's numbers, a string for each key, and an array of the keys for
 * iteration. The enum's order matters, because DiagnosticMetrics sorts and searches its entries by
 * it. The array is copied from the name table, so the table's rows have to follow the enum for the
 * array to do so. A new metric therefore touches the enum, the table and both array sizes.
 */
#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <utility>

#include "VindrelCore/Support/Json.hpp"

namespace vindrel {

// The names of the numbers an event may carry. Values are finite and never below 0: durations and ages in
// milliseconds, yes and no as 1 and 0, rows named "PlusOne" as index plus one, identifiers and codes as numbers.
enum class DiagnosticMetric {
    // The summary reads this from an interaction's start event and adds it to the draw time, so
    // that the figure counts from the input itself.
    eventAgeMs,
    durationMs,
    expectedDelayMs,
    // When several events of an interaction carry this, the summary uses the last one.
    rowCount,
    fullReloadCount,
    configuredRowCount,
    skippedRowCount,
    createdRowCount,
    selectedRow,
    retryCount,
    targetFocused,
    usedApplicationFallback,
    expanding,
    queryKind,
    deferralStillActive,
    sidebarWindowID,
    dataGeneration,
    selectionRevision,
    eventTimestampMs,
    eventType,
    rawEventCount,
    sampledEventCount,
    contextMenuOpen,
    keyWindow,
    appActive,
    acceptsMouseMoved,
    ignoresMouse,
    rejectReason,
    delegateDecision,
    // Adding one keeps the value from going below 0, which a recording refuses: an index of -1
    // becomes 0 and an index of 0 becomes 1.
    candidateRowPlusOne,
    oldRowPlusOne,
    actualRowPlusOne,
    requestedRowPlusOne,
    targetWindowID,
    targetPID,
    inputReason,
    phase,
    trackingOptions,
    isMainThread,
    feedbackKind,
    feedbackSurface,
};

template <>
struct EnumNames<DiagnosticMetric> {
    using E = DiagnosticMetric;
    // The size must equal the number of enumerators. With one row short, the last element would be
    // eventAgeMs with an empty name, and allDiagnosticMetrics would list eventAgeMs twice.
    static constexpr std::array<std::pair<E, std::string_view>, 41> table{{
        {E::eventAgeMs, "eventAgeMs"},
        {E::durationMs, "durationMs"},
        {E::expectedDelayMs, "expectedDelayMs"},
        {E::rowCount, "rowCount"},
        {E::fullReloadCount, "fullReloadCount"},
        {E::configuredRowCount, "configuredRowCount"},
        {E::skippedRowCount, "skippedRowCount"},
        {E::createdRowCount, "createdRowCount"},
        {E::selectedRow, "selectedRow"},
        {E::retryCount, "retryCount"},
        {E::targetFocused, "targetFocused"},
        {E::usedApplicationFallback, "usedApplicationFallback"},
        {E::expanding, "expanding"},
        {E::queryKind, "queryKind"},
        {E::deferralStillActive, "deferralStillActive"},
        {E::sidebarWindowID, "sidebarWindowID"},
        {E::dataGeneration, "dataGeneration"},
        {E::selectionRevision, "selectionRevision"},
        {E::eventTimestampMs, "eventTimestampMs"},
        {E::eventType, "eventType"},
        {E::rawEventCount, "rawEventCount"},
        {E::sampledEventCount, "sampledEventCount"},
        {E::contextMenuOpen, "contextMenuOpen"},
        {E::keyWindow, "keyWindow"},
        {E::appActive, "appActive"},
        {E::acceptsMouseMoved, "acceptsMouseMoved"},
        {E::ignoresMouse, "ignoresMouse"},
        {E::rejectReason, "rejectReason"},
        {E::delegateDecision, "delegateDecision"},
        {E::candidateRowPlusOne, "candidateRowPlusOne"},
        {E::oldRowPlusOne, "oldRowPlusOne"},
        {E::actualRowPlusOne, "actualRowPlusOne"},
        {E::requestedRowPlusOne, "requestedRowPlusOne"},
        {E::targetWindowID, "targetWindowID"},
        {E::targetPID, "targetPID"},
        {E::inputReason, "inputReason"},
        {E::phase, "phase"},
        {E::trackingOptions, "trackingOptions"},
        {E::isMainThread, "isMainThread"},
        {E::feedbackKind, "feedbackKind"},
        {E::feedbackSurface, "feedbackSurface"},
    }};
};

// Every metric, in declaration order.
inline constexpr std::array<DiagnosticMetric, 41> allDiagnosticMetrics = [] {
    std::array<DiagnosticMetric, 41> cases{};
    // Evaluated at compile time: element 0 is eventAgeMs and element 40 is feedbackSurface. If the
    // table were shorter than this array, the read past its end would stop compilation; if it were
    // longer, the extra rows would be left out silently.
    for (std::size_t i = 0; i < cases.size(); ++i) cases[i] = EnumNames<DiagnosticMetric>::table[i].first;
    return cases;
}();

}  // namespace vindrel
