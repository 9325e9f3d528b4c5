#pragma once

#include <string_view>

namespace vindrel {

struct SearchTextEditDistance {
    // True when the texts differ by exactly one substituted, inserted or deleted character and both have at
    // least 4 characters; identical texts give false.
    static bool isAtMostOne(std::string_view a, std::string_view b);
};

}  // namespace vindrel
