#pragma once

#include <optional>
#include <string>
#include <variant>

#include "VindrelCore/Domain/Models/ApplicationRecord.hpp"
#include "VindrelCore/Domain/Models/WindowItem.hpp"
#include "VindrelCore/Domain/Sidebar/SidebarListIdentity.hpp"

namespace vindrel {

// One row of the sidebar list: a section title, a window, or a running application without windows.
struct SidebarListRow {
    struct Header {
        std::string text;
        bool operator==(const Header&) const = default;
    };
    struct Window {
        WindowItem item;
        bool operator==(const Window&) const = default;
    };
    struct Application {
        ApplicationRecord application;
        bool operator==(const Application&) const = default;
    };

    std::variant<Header, Window, Application> value;

    static SidebarListRow header(std::string text) { return {Header{std::move(text)}}; }
    static SidebarListRow window(WindowItem item) { return {Window{std::move(item)}}; }
    static SidebarListRow application(ApplicationRecord application) { return {Application{std::move(application)}}; }

    // Headers never hold the selection.
    bool isSelectable() const { return !std::holds_alternative<Header>(value); }
    // The window of a window row, else null.
    const WindowItem* windowItem() const;
    // The application of an application row, else null.
    const ApplicationRecord* applicationRecord() const;
    // None for a header.
    std::optional<SidebarListIdentity> identity() const;
    // Whether identity() would equal the given one, without copying the row's identity.
    bool hasIdentity(const SidebarListIdentity& identity) const;

    bool operator==(const SidebarListRow&) const = default;
};

}  // namespace vindrel
