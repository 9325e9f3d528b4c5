/*
 * Fixes the vocabulary of diagnostic events: the enumerators used in code, the text that stands
 * for each of them in JSON, and the test that tells the recorder's own names from the rest. The
 * three parts are maintained by hand and must change together. DiagnosticEvent carries one of
 * these names and passes it through the JSON coding in both directions.
 */
#pragma once

#include <array>
#include <string_view>
#include <utility>

#include "VindrelCore/Support/Json.hpp"

namespace vindrel {

// What happened. The first, the interaction-finished and the issue names are written by the recorder only.
enum class DiagnosticEventName {
    interactionStarted,
    // The name a default-constructed DiagnosticEvent carries. It is not the first enumerator, so
    // such an event does not start out with a name reserved for the recorder.
    inputReceived,
    preparationStarted,
    preparationFinished,
    delayScheduled,
    delayStarted,
    delayFinished,
    presentationStarted,
    presentationReturned,
    tableWillDraw,
    rowsUpdated,
    selectionChanged,
    modifierReleased,
    hideRequested,
    animationStarted,
    animationFinished,
    pointerExited,
    activationStarted,
    activationFinished,
    interactionFinished,
    issueMarked,
    queryStarted,
    queryFinished,
    queryDeferred,
    queryResumed,
    pointerObserved,
    hoverReceived,
    hoverDecision,
    selectionUpdate,
    selectionRestore,
    highlightInvalidated,
    highlightRender,
    trackingState,
    // A new enumerator also needs a row in the table below and a higher count there; the compiler
    // does not notice a missing row.
    sidebarClick,
};

template <>
struct EnumNames<DiagnosticEventName> {
    using E = DiagnosticEventName;
    // Each text equals its enumerator, and the rows follow the enum's order. The count is written
    // out: with more rows than 34 the table does not compile, but with fewer it does, and the
    // spare slots become interactionStarted with an empty text. Changing a text changes what
    // exports contain, so events written under the old text would no longer match a row.
    static constexpr std::array<std::pair<E, std::string_view>, 34> table{{
        {E::interactionStarted, "interactionStarted"},
        {E::inputReceived, "inputReceived"},
        {E::preparationStarted, "preparationStarted"},
        {E::preparationFinished, "preparationFinished"},
        {E::delayScheduled, "delayScheduled"},
        {E::delayStarted, "delayStarted"},
        {E::delayFinished, "delayFinished"},
        {E::presentationStarted, "presentationStarted"},
        {E::presentationReturned, "presentationReturned"},
        {E::tableWillDraw, "tableWillDraw"},
        {E::rowsUpdated, "rowsUpdated"},
        {E::selectionChanged, "selectionChanged"},
        {E::modifierReleased, "modifierReleased"},
        {E::hideRequested, "hideRequested"},
        {E::animationStarted, "animationStarted"},
        {E::animationFinished, "animationFinished"},
        {E::pointerExited, "pointerExited"},
        {E::activationStarted, "activationStarted"},
        {E::activationFinished, "activationFinished"},
        {E::interactionFinished, "interactionFinished"},
        {E::issueMarked, "issueMarked"},
        {E::queryStarted, "queryStarted"},
        {E::queryFinished, "queryFinished"},
        {E::queryDeferred, "queryDeferred"},
        {E::queryResumed, "queryResumed"},
        {E::pointerObserved, "pointerObserved"},
        {E::hoverReceived, "hoverReceived"},
        {E::hoverDecision, "hoverDecision"},
        {E::selectionUpdate, "selectionUpdate"},
        {E::selectionRestore, "selectionRestore"},
        {E::highlightInvalidated, "highlightInvalidated"},
        {E::highlightRender, "highlightRender"},
        {E::trackingState, "trackingState"},
        {E::sidebarClick, "sidebarClick"},
    }};
};

// Names only the recorder itself may write.
constexpr bool isRecorderOnlyEventName(DiagnosticEventName name) {
    // Names not listed here give false, so a further name meant for the recorder alone has to be
    // added to this expression. The function only answers; refusing such a name is up to its
    // caller.
    return name == DiagnosticEventName::interactionStarted || name == DiagnosticEventName::interactionFinished ||
           name == DiagnosticEventName::issueMarked;
}

}  // namespace vindrel
