/*
 * Builds application and window records with made-up identities and turns sidebar rows back into
 * short strings. A test chains the setters of the window builder, hands the result over as a
 * WindowItem through the implicit conversion, and compares the rows it gets with the lines from
 * describe. The builder holds one item that its setters change in place, so a builder that is
 * reused carries over what was set before.
 */
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "VindrelCore/Domain/Models/ApplicationRecord.hpp"
#include "VindrelCore/Domain/Models/WindowItem.hpp"
#include "VindrelCore/Domain/Sidebar/SidebarListRow.hpp"

// Small records for the sidebar model's tests.
namespace vindrel::test_support::sidebar {

inline ApplicationRecord app(std::int32_t pid, std::string name, std::string bundle = {}, bool regular = true) {
    ApplicationRecord record;
    // This must run before the name is moved away below, because the fallback is built from it:
    // app(7, "Notes") gets "org.example.Notes".
    record.bundleIdentifier = bundle.empty() ? "org.example." + name : std::move(bundle);
    record.processIdentifier = pid;
    record.localizedName = std::move(name);
    record.isRegular = regular;
    return record;
}

// A window built step by step: window(1).number(10).display(1).title("a").
class window {
public:
    explicit window(std::int32_t pid = 0) {
        item_.identity.bundleIdentifier = "org.example.pid" + std::to_string(pid);
        item_.identity.processIdentifier = pid;
    }
    window& number(std::optional<std::int64_t> value) {
        item_.identity.windowNumber = value;
        return *this;
    }
    window& discovery(std::optional<std::uint64_t> value) {
        item_.discoverySequence = value;
        return *this;
    }
    window& display(std::uint32_t id) {
        // Every display gets the same 800 by 600 frame, and the last field is true for id 1 alone.
        item_.display = DisplayInfo{id, WindowFrame{0, 0, 800, 600}, id == 1};
        return *this;
    }
    window& spaces(const std::vector<std::uint64_t>& ids) {
        // Adds to the ids already there, while the other setters replace their value.
        item_.spaceIDs.insert(ids.begin(), ids.end());
        return *this;
    }
    window& title(const std::string& text) {
        // Both titles are set together, so a test that needs them to differ has to build its item
        // another way.
        item_.title = item_.identity.fallbackTitle = text;
        return *this;
    }
    // Implicit, so lists of windows read plainly.
    operator WindowItem() const { return item_; }

private:
    WindowItem item_;
};

// A compact picture of rows for readable expectations: "# Title", "w <title>", "a <name>".
inline std::vector<std::string> describe(const std::vector<SidebarListRow>& rows) {
    std::vector<std::string> lines;
    for (const auto& row : rows) {
        // A row that is neither a window nor an application must hold a Header, since std::get
        // throws std::bad_variant_access for any other alternative.
        if (const auto* item = row.windowItem())
            lines.push_back("w " + item->title);
        else if (const auto* record = row.applicationRecord())
            lines.push_back("a " + record->localizedName);
        else
            lines.push_back("# " + std::get<SidebarListRow::Header>(row.value).text);
    }
    return lines;
}

}  // namespace vindrel::test_support::sidebar
