#pragma once

#include <cstdint>

namespace vindrel {

// The result table as the selection coordinator sees it: the table holds the selection, the
// coordinator only reads and writes it.
class SwitcherSelectionHost {
public:
    virtual ~SwitcherSelectionHost() = default;
    // The selected row; negative when none is selected.
    virtual std::int64_t selectedRow() const = 0;
    // Selects exactly this row, without extending the selection, and scrolls it into view.
    virtual void selectRowAndScrollToVisible(std::int64_t row) = 0;
    // The height of the visible part of the list, in points.
    virtual double visibleHeight() const = 0;
    virtual double rowHeight() const = 0;
};

}  // namespace vindrel
