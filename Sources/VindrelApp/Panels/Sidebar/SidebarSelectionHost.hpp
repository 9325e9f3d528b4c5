#pragma once

#include <cstdint>

#include "VindrelCore/Diagnostics/DiagnosticEventName.hpp"
#include "VindrelCore/Diagnostics/DiagnosticMetrics.hpp"

class QWidget;

namespace vindrel {

// The sidebar table as the selection coordinator reaches it: the table keeps the selection, the coordinator
// reads and replaces it through the table's own wrappers, so every change is counted and recorded.
class SidebarSelectionHost {
public:
    virtual ~SidebarSelectionHost() = default;
    // Negative when nothing is selected.
    virtual std::int64_t selectedRow() const = 0;
    // Replaces the selection by this one row.
    virtual void selectRow(std::int64_t row) = 0;
    virtual void scrollRowToVisible(std::int64_t row) = 0;
    // The height of the visible part of the list, and the table's nominal row height, in points.
    virtual double visibleHeight() const = 0;
    virtual double rowHeight() const = 0;
    virtual void setContextMenuOpen(bool open) = 0;
    // One sidebar input event for a running diagnostics capture, with the table's own state added.
    virtual void recordInput(DiagnosticEventName name, const DiagnosticMetrics& metrics) = 0;
    // What alerts raised for the list are placed over (the sidebar panel); may be null.
    virtual QWidget* alertParent() const = 0;
};

}  // namespace vindrel
