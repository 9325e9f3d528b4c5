#pragma once

#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

#include "VindrelCore/Diagnostics/DiagnosticMetric.hpp"

namespace vindrel {

// An event's table of metric values: at most one value per metric, kept in declaration order of the
// metrics so that equal tables compare equal and small tables cost one allocation at most.
class DiagnosticMetrics {
public:
    using Entry = std::pair<DiagnosticMetric, double>;

    DiagnosticMetrics() = default;
    // A later value for the same metric replaces an earlier one.
    DiagnosticMetrics(std::initializer_list<Entry> entries);

    void set(DiagnosticMetric metric, double value);
    std::optional<double> value(DiagnosticMetric metric) const;
    bool contains(DiagnosticMetric metric) const { return value(metric).has_value(); }

    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

    Json toJson(const JsonCoding& coding) const;

    bool operator==(const DiagnosticMetrics&) const = default;

private:
    std::vector<Entry> entries_;
};

}  // namespace vindrel
