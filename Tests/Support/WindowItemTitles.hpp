#pragma once

#include <string>
#include <vector>

#include "VindrelCore/Domain/Models/WindowItem.hpp"

namespace vindrel::test_support {

// The titles of a window list, in order: the readable form of a list's order in test expectations.
inline std::vector<std::string> titles(const std::vector<WindowItem>& items) {
    std::vector<std::string> result;
    result.reserve(items.size());
    for (const auto& item : items) result.push_back(item.title);
    return result;
}

}  // namespace vindrel::test_support
