#pragma once

#include <array>
#include <string_view>
#include <utility>

#include "VindrelCore/Support/Json.hpp"

namespace vindrel {

// Which text of a window matched. No scorer produces `bundleIdentifier`; it is read back from stored results.
enum class SearchMatchedField { applicationName, windowTitle, applicationAndTitle, bundleIdentifier };

template <>
struct EnumNames<SearchMatchedField> {
    static constexpr std::array<std::pair<SearchMatchedField, std::string_view>, 4> table{{
        {SearchMatchedField::applicationName, "applicationName"},
        {SearchMatchedField::windowTitle, "windowTitle"},
        {SearchMatchedField::applicationAndTitle, "applicationAndTitle"},
        {SearchMatchedField::bundleIdentifier, "bundleIdentifier"},
    }};
};

}  // namespace vindrel
