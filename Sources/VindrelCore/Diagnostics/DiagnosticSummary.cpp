/*
 * Works out timings for each interaction, and a median over them, from the events of one snapshot.
 * The constructor first groups the events by interaction, then makes one summary per usable start
 * event and collects the draw times as samples. Most timings are the difference between the first
 * events of two given names within a group, and a missing event leaves the value empty rather than
 * 0. The remaining methods carry the two result types to and from JSON.
 */
#include "VindrelCore/Diagnostics/DiagnosticSummary.hpp"

#include <algorithm>
#include <unordered_map>

#include "VindrelCore/Support/Hashing.hpp"

namespace vindrel {
namespace {

using Group = std::vector<const DiagnosticEvent*>;

// Groups keep the recorded order, so this is the earliest match; a later event of the same name is
// ignored.
const DiagnosticEvent* first(const Group& group, DiagnosticEventName name) {
    for (const auto* event : group)
        if (event->name == name) return event;
    return nullptr;
}

// Absent when either end is missing or the end comes before the start (a NaN compares as neither).
std::optional<double> difference(const Group& group, DiagnosticEventName endName, DiagnosticEventName startName) {
    const auto* end = first(group, endName);
    const auto* start = first(group, startName);
    if (!end || !start) return std::nullopt;
    if (!(end->elapsedMs >= start->elapsedMs)) return std::nullopt;
    return end->elapsedMs - start->elapsedMs;
}

// Gives nothing when the start event lacks an id or a kind; the constructor then leaves it out of
// the list and of the counts.
std::optional<DiagnosticInteractionSummary> summarise(const DiagnosticEvent& started,
                                                      const std::unordered_map<Uuid, Group>& groups) {
    if (!started.interactionID || !started.kind) return std::nullopt;
    const auto found = groups.find(*started.interactionID);
    if (found == groups.end()) return std::nullopt;
    const Group& group = found->second;

    DiagnosticInteractionSummary summary;
    summary.interactionID = *started.interactionID;
    summary.kind = *started.kind;
    if (const auto* draw = first(group, DiagnosticEventName::tableWillDraw)) {
        // How old the triggering input already was when the interaction began.
        const double age = started.metrics.value(DiagnosticMetric::eventAgeMs).value_or(0);
        // A start at 120 ms, a draw at 150 ms and an age of 8 ms give 38 ms. Without an age the
        // time counts from the start event.
        summary.inputToTableWillDrawMs = draw->elapsedMs - started.elapsedMs + age;
    }
    // Stays empty for an interaction that was never finished, which the constructor counts as
    // incomplete.
    if (const auto* finished = first(group, DiagnosticEventName::interactionFinished)) summary.outcome = finished->outcome;
    using N = DiagnosticEventName;
    summary.preparationMs = difference(group, N::preparationFinished, N::preparationStarted);
    // This and the next line split a delay at delayStarted into the wait before it and the delay
    // itself: scheduled at 10, started at 14 and finished at 64 give 4 and 50.
    summary.delayQueueMs = difference(group, N::delayStarted, N::delayScheduled);
    summary.actualDelayMs = difference(group, N::delayFinished, N::delayStarted);
    summary.animationMs = difference(group, N::animationFinished, N::animationStarted);
    summary.activationMs = difference(group, N::activationFinished, N::activationStarted);
    // Walks backwards to find the last row count: if events carry 5 and later 8, the result is 8.
    // Events without the metric are passed over.
    for (auto event = group.rbegin(); event != group.rend(); ++event) {
        if (auto rows = (*event)->metrics.value(DiagnosticMetric::rowCount)) {
            summary.rowCount = rows;
            break;
        }
    }
    return summary;
}

}  // namespace

DiagnosticSummary::DiagnosticSummary(const DiagnosticRecordingSnapshot& snapshot)
    : schemaVersion(snapshot.schemaVersion), sessionID(snapshot.sessionID) {
    // Holds pointers into snapshot.events, so it must not outlive the snapshot. The summaries copy
    // their values out of it.
    std::unordered_map<Uuid, Group> groups;
    for (const auto& event : snapshot.events)
        if (event.interactionID) groups[*event.interactionID].push_back(&event);

    std::vector<double> samples;
    // Walks the events and not the map, whose order is unspecified, so the interactions come out
    // in the order they started.
    for (const auto& event : snapshot.events) {
        if (event.name != DiagnosticEventName::interactionStarted) continue;
        auto summary = summarise(event, groups);
        if (!summary) continue;
        if (!summary->outcome) ++incompleteCount;
        if (summary->inputToTableWillDrawMs) samples.push_back(*summary->inputToTableWillDrawMs);
        // The move comes last because the lines above still read the summary.
        interactions.push_back(std::move(*summary));
    }
    std::stable_sort(samples.begin(), samples.end(), totalLess);
    presentationSampleCount = static_cast<std::int64_t>(samples.size());
    // Without samples the median is not set; for a size of 0 the unsigned n - 1 below would also
    // wrap round.
    if (!samples.empty()) {
        const std::size_t n = samples.size();
        // For an odd count both indexes name the middle sample, so 10, 20, 40 gives 20. For an
        // even count they name the two middle ones, so 10, 20, 40, 50 gives 30.
        medianInputToTableWillDrawMs = (samples[(n - 1) / 2] + samples[n / 2]) * 0.5;
    }
}

Json DiagnosticInteractionSummary::toJson(const JsonCoding& coding) const {
    return JsonEncoder(coding)
        .set("interactionID", interactionID)
        .set("kind", kind)
        .set("outcome", outcome)
        .set("inputToTableWillDrawMs", inputToTableWillDrawMs)
        .set("preparationMs", preparationMs)
        .set("delayQueueMs", delayQueueMs)
        .set("actualDelayMs", actualDelayMs)
        .set("animationMs", animationMs)
        .set("activationMs", activationMs)
        .set("rowCount", rowCount)
        .take();
}

DiagnosticInteractionSummary DiagnosticInteractionSummary::fromJson(const JsonDecoder& decoder) {
    decoder.requireObject();
    DiagnosticInteractionSummary summary;
    summary.interactionID = decoder.required<Uuid>("interactionID");
    summary.kind = decoder.required<DiagnosticInteractionKind>("kind");
    // From here on the keys are optional, because an interaction may lack the events these values
    // come from.
    summary.outcome = decoder.optional<DiagnosticOutcome>("outcome");
    summary.inputToTableWillDrawMs = decoder.optional<double>("inputToTableWillDrawMs");
    summary.preparationMs = decoder.optional<double>("preparationMs");
    summary.delayQueueMs = decoder.optional<double>("delayQueueMs");
    summary.actualDelayMs = decoder.optional<double>("actualDelayMs");
    summary.animationMs = decoder.optional<double>("animationMs");
    summary.activationMs = decoder.optional<double>("activationMs");
    summary.rowCount = decoder.optional<double>("rowCount");
    return summary;
}

Json DiagnosticSummary::toJson(const JsonCoding& coding) const {
    return JsonEncoder(coding)
        .set("schemaVersion", schemaVersion)
        .set("sessionID", sessionID)
        .set("interactions", interactions)
        .set("incompleteCount", incompleteCount)
        .set("presentationSampleCount", presentationSampleCount)
        .set("medianInputToTableWillDrawMs", medianInputToTableWillDrawMs)
        .take();
}

DiagnosticSummary DiagnosticSummary::fromJson(const JsonDecoder& decoder) {
    decoder.requireObject();
    DiagnosticSummary summary;
    summary.schemaVersion = decoder.required<std::int64_t>("schemaVersion");
    summary.sessionID = decoder.required<Uuid>("sessionID");
    summary.interactions = decoder.required<std::vector<DiagnosticInteractionSummary>>("interactions");
    // The counts and the median are taken as stored, not worked out again from the interactions
    // just read.
    summary.incompleteCount = decoder.required<std::int64_t>("incompleteCount");
    summary.presentationSampleCount = decoder.required<std::int64_t>("presentationSampleCount");
    // The only optional key here, since a capture without draw samples has no median.
    summary.medianInputToTableWillDrawMs = decoder.optional<double>("medianInputToTableWillDrawMs");
    return summary;
}

}  // namespace vindrel
