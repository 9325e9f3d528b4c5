#pragma once

#include <vector>

#include "VindrelCore/Support/Json.hpp"
#include "VindrelCore/Support/TextRange.hpp"

namespace vindrel {

// The UTF-16 ranges to mark in a result's application name and in its title.
struct SearchMatchHighlights {
    std::vector<TextRange> application;
    std::vector<TextRange> title;

    bool operator==(const SearchMatchHighlights&) const = default;

    Json toJson(const JsonCoding& coding) const;
    static SearchMatchHighlights fromJson(const JsonDecoder& decoder);
};

}  // namespace vindrel
