#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "VindrelCore/Domain/Models/DisplayInfo.hpp"
#include "VindrelCore/Domain/Models/WindowFrame.hpp"
#include "VindrelCore/Domain/Models/WindowItem.hpp"

namespace vindrel {

// Ties windows to displays. List order matters wherever a rule takes the first display.
namespace DisplayResolver {

// The display with the largest overlap (a main display wins a tie, else the earliest); without any
// overlap the first display holding the frame's centre; else the fallback: the first main display, or the first.
std::optional<DisplayInfo> display(const std::optional<WindowFrame>& frame, const std::vector<DisplayInfo>& displays);

// The requested display when listed, else the current one when listed, else the fallback display's id.
std::optional<std::uint32_t> resolvedDisplayID(std::optional<std::uint32_t> requestedDisplayID,
                                               std::optional<std::uint32_t> currentDisplayID,
                                               const std::vector<DisplayInfo>& displays);

// The same windows in the same order, each with its display resolved from its own frame.
std::vector<WindowItem> annotate(std::vector<WindowItem> windows, const std::vector<DisplayInfo>& displays);

}  // namespace DisplayResolver

}  // namespace vindrel
