/*
 * Keeps metric values in a vector sorted by metric, so that reads and writes find their place by
 * binary search and iteration follows the enum's order.
 */
#include "VindrelCore/Diagnostics/DiagnosticMetrics.hpp"

#include <algorithm>

namespace vindrel {

DiagnosticMetrics::DiagnosticMetrics(std::initializer_list<Entry> entries) {
    entries_.reserve(entries.size());
    // Going through set sorts the entries and removes repeats: rowCount 3, durationMs 5, rowCount
    // 4 ends as durationMs 5, rowCount 4.
    for (const auto& [metric, value] : entries) set(metric, value);
}

void DiagnosticMetrics::set(DiagnosticMetric metric, double value) {
    auto position = std::lower_bound(entries_.begin(), entries_.end(), metric,
                                     [](const Entry& entry, DiagnosticMetric key) { return entry.first < key; });
    if (position != entries_.end() && position->first == metric) {
        position->second = value;
        return;
    }
    // The position is the first entry above the new metric, so inserting there keeps the order
    // that both searches depend on.
    entries_.insert(position, Entry{metric, value});
}

std::optional<double> DiagnosticMetrics::value(DiagnosticMetric metric) const {
    auto position = std::lower_bound(entries_.begin(), entries_.end(), metric,
                                     [](const Entry& entry, DiagnosticMetric key) { return entry.first < key; });
    if (position == entries_.end() || position->first != metric) return std::nullopt;
    return position->second;
}

Json DiagnosticMetrics::toJson(const JsonCoding&) const {
    // Made an object from the start, so an empty table gives {} and not null.
    Json object = Json::object();
    for (const auto& [metric, value] : entries_) object[std::string(toString(metric))] = value;
    return object;
}

}  // namespace vindrel
