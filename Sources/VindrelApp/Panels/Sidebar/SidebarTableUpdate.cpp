/*
 * Compares the rows before and after a rebuild and picks the smallest table update that covers the
 * difference. The tests run from cheap to costly: emptiness, count, identity at each position, and
 * only then content, with the first structural mismatch settling on a full reload. A partial or
 * empty update therefore guarantees that every index still means the same item. It also guarantees
 * an unchanged height, because matching identities imply matching row kinds.
 */
#include "VindrelApp/Panels/Sidebar/SidebarTableUpdate.hpp"

#include "VindrelCore/Presentation/WindowListRowPresentation.hpp"

namespace vindrel {

namespace {

using Header = SidebarListRow::Header;
using Window = SidebarListRow::Window;
using Application = SidebarListRow::Application;

// One header and three windows give 22 + 3 * 28 = 106. Sums of such whole numbers are exact in a
// double, so the totals can be compared with !=.
double totalHeight(const std::vector<SidebarListRow>& rows) {
    double total = 0;
    for (const SidebarListRow& row : rows) total += SidebarTableUpdate::rowHeight(row);
    return total;
}

// Whether both rows designate the same thing; a header's text is not part of its identity.
bool sameIdentity(const SidebarListRow& previous, const SidebarListRow& current) {
    // Any header matches any other, so a renamed header in the same place is redrawn in place
    // rather than forcing a full reload.
    if (std::holds_alternative<Header>(previous.value)) return std::holds_alternative<Header>(current.value);
    if (const auto* before = std::get_if<Window>(&previous.value)) {
        const auto* after = std::get_if<Window>(&current.value);
        return after != nullptr && before->item.identity.matchesSelection(after->item.identity);
    }
    // Only an application is left here. The launch date tells a relaunched application from its
    // predecessor even if the system gave it the same process identifier.
    const auto& before = std::get<Application>(previous.value).application;
    const auto* after = std::get_if<Application>(&current.value);
    return after != nullptr && before.bundleIdentifier == after->application.bundleIdentifier &&
           before.processIdentifier == after->application.processIdentifier &&
           before.launchDate == after->application.launchDate;
}

// Whether what the row shows differs: its text, its title help, or what its icon is looked up by.
bool contentDiffers(const SidebarListRow& previous, const SidebarListRow& current) {
    // Also guards the std::get calls on current below, which would throw for a different kind of
    // row.
    if (previous.value.index() != current.value.index()) return true;
    if (const auto* before = std::get_if<Header>(&previous.value)) {
        return before->text != std::get<Header>(current.value).text;
    }
    if (const auto* before = std::get_if<Window>(&previous.value)) {
        const WindowItem& a = before->item;
        const WindowItem& b = std::get<Window>(current.value).item;
        if (a.identity.bundleIdentifier != b.identity.bundleIdentifier ||
            a.identity.processIdentifier != b.identity.processIdentifier)
            return true;
        // The shown title and its help are made of these alone; equal inputs spare building both texts.
        if (a.title == b.title && a.applicationName == b.applicationName && a.source == b.source) return false;
        // The raw fields can differ while the resulting texts do not, and in that case the row
        // needs no redraw.
        return WindowListTitlePresentation::title(a) != WindowListTitlePresentation::title(b) ||
               WindowListDetailPresentation::titleAvailabilityHelp(a) !=
                   WindowListDetailPresentation::titleAvailabilityHelp(b);
    }
    // Comparing the name is enough: the constructor has already matched bundle and process
    // identifiers through sameIdentity.
    return std::get<Application>(previous.value).application.localizedName !=
           std::get<Application>(current.value).application.localizedName;
}

}  // namespace

double SidebarTableUpdate::rowHeight(const SidebarListRow& row) {
    return std::holds_alternative<Header>(row.value) ? headerRowHeight : itemRowHeight;
}

SidebarTableUpdate::SidebarTableUpdate(const std::vector<SidebarListRow>& previous,
                                       const std::vector<SidebarListRow>& current, bool isInitial) {
    // The first load reloads everything and reports a height change even if both lists are empty.
    // Later, two empty lists pass this test and end as None.
    if (isInitial || previous.empty() != current.empty()) {
        reload = All{};
        heightChanged = true;
        return;
    }
    // Worked out before the early returns so that they carry it too. Two windows trading places
    // give All with no height change.
    heightChanged = totalHeight(previous) != totalHeight(current);
    if (previous.size() != current.size()) {
        reload = All{};
        return;
    }
    for (std::size_t index = 0; index < previous.size(); ++index) {
        // Purely positional: a row that moved counts as a mismatch, with no attempt to find it
        // elsewhere.
        if (!sameIdentity(previous[index], current[index])) {
            reload = All{};
            return;
        }
    }
    std::vector<std::int64_t> changed;
    for (std::size_t index = 0; index < previous.size(); ++index) {
        if (contentDiffers(previous[index], current[index])) changed.push_back(static_cast<std::int64_t>(index));
    }
    // Keeps the promise that Rows is never empty.
    if (changed.empty()) {
        reload = None{};
    } else {
        reload = Rows{std::move(changed)};
    }
}

}  // namespace vindrel
