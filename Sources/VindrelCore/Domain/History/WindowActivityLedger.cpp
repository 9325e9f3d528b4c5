/*
 * Maintains the list of remembered windows, ordered by how recently each was focused. A recorded
 * focus takes the window's entry out or creates one, puts it where the ledger order wants it, and
 * cuts the list from its old end. Removals keep the order of what remains, so the sorted state
 * survives them. Lists read from JSON may arrive unsorted, and the code that depends on order
 * checks for it or sorts first.
 */
#include "VindrelCore/Domain/History/WindowActivityLedger.hpp"

#include <algorithm>
#include <limits>

#include "VindrelCore/Support/Hashing.hpp"
#include "VindrelCore/Support/Text.hpp"

namespace vindrel {
namespace {

template <class Predicate>
bool removeWhere(std::vector<WindowActivityEntry>& entries, Predicate shouldRemove) {
    // The size before and after tells whether anything went, which becomes the return value of the
    // three public removal methods.
    const auto before = entries.size();
    entries.erase(std::remove_if(entries.begin(), entries.end(), shouldRemove), entries.end());
    return entries.size() != before;
}

// Ledger order: later sequence first, then later focus time; NaN-safe so the sort stays well defined.
bool ledgerOrder(const WindowActivityEntry& a, const WindowActivityEntry& b) {
    // The sequence decides before the clock time, so sequence 8 stands ahead of 7 even when its
    // time is earlier, for example after the system clock was set back.
    if (a.focusSequence != b.focusSequence) return a.focusSequence > b.focusSequence;
    return totalOrder(a.lastFocusedAt.secondsSince1970, b.lastFocusedAt.secondsSince1970) > 0;
}

}  // namespace

// Written out because a defaulted comparison would compare the two texts byte by byte; the
// ledger's own equality goes through this one for its entries.
bool WindowActivityEntry::operator==(const WindowActivityEntry& other) const {
    return nativeKey == other.nativeKey && text::canonicallyEqual(applicationName, other.applicationName) &&
           text::canonicallyEqual(title, other.title) && lastFocusedAt == other.lastFocusedAt &&
           focusSequence == other.focusSequence && focusCount == other.focusCount;
}

Json WindowActivityEntry::toJson(const JsonCoding& coding) const {
    return JsonEncoder(coding)
        .set("nativeKey", nativeKey)
        .set("applicationName", applicationName)
        .set("title", title)
        .set("lastFocusedAt", lastFocusedAt)
        .set("focusSequence", focusSequence)
        .set("focusCount", focusCount)
        .take();
}

// Every field is read as required, so the member defaults of 0 and 1 do not stand in for a missing
// key.
WindowActivityEntry WindowActivityEntry::fromJson(const JsonDecoder& decoder) {
    WindowActivityEntry entry;
    entry.nativeKey = decoder.required<NativeWindowKey>("nativeKey");
    entry.applicationName = decoder.required<std::string>("applicationName");
    entry.title = decoder.required<std::string>("title");
    entry.lastFocusedAt = decoder.required<Date>("lastFocusedAt");
    entry.focusSequence = decoder.required<std::uint64_t>("focusSequence");
    entry.focusCount = decoder.required<std::int64_t>("focusCount");
    return entry;
}

std::uint64_t WindowActivityLedger::maximumFocusSequence() const {
    std::uint64_t maximum = 0;
    for (const auto& entry : entries) maximum = std::max(maximum, entry.focusSequence);
    return maximum;
}

std::optional<WindowActivityEntry> WindowActivityLedger::entry(const NativeWindowKey& key) const {
    // Gives back a copy of the first match, so changing the result does not change the ledger.
    const auto found = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.nativeKey == key; });
    if (found == entries.end()) return std::nullopt;
    return *found;
}

bool WindowActivityLedger::removeEntry(const NativeWindowKey& key) {
    return removeWhere(entries, [&](const WindowActivityEntry& e) { return e.nativeKey == key; });
}

bool WindowActivityLedger::removeEntries(const ProcessInstanceID& processInstanceID) {
    return removeWhere(entries,
                       [&](const WindowActivityEntry& e) { return e.nativeKey.processInstanceID == processInstanceID; });
}

bool WindowActivityLedger::retainEntries(const std::unordered_set<NativeWindowKey>& keys) {
    // The test is inverted compared with the other removals: keys names what stays, and an empty
    // set clears the ledger.
    return removeWhere(entries, [&](const WindowActivityEntry& e) { return !keys.contains(e.nativeKey); });
}

bool WindowActivityLedger::recordFocus(const NativeWindowKey& nativeKey, const std::string& applicationName,
                                       const std::string& title, Date at, std::uint64_t sequence,
                                       std::int64_t maxEntries) {
    const auto found =
        std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.nativeKey == nativeKey; });
    WindowActivityEntry changed;
    // Kept as a number because the erase below invalidates the iterator. After the erase it still
    // marks the slot where the entry stood; for a new window it equals the size, the end of the
    // list.
    auto index = found - entries.begin();
    if (found != entries.end()) {
        // A repeated or out-of-date focus must not overwrite a newer one.
        if (found->focusSequence >= sequence) return false;
        // Moving out empties the stored entry, so this must come after the sequence check, whose
        // early return leaves the ledger untouched.
        changed = std::move(*found);
        entries.erase(found);
        changed.applicationName = applicationName;
        changed.title = title;
        changed.lastFocusedAt = at;
        changed.focusSequence = sequence;
        // Stops at the largest value, since going past it would overflow a signed integer.
        if (changed.focusCount < std::numeric_limits<std::int64_t>::max()) ++changed.focusCount;
    } else {
        changed = WindowActivityEntry{nativeKey, applicationName, title, at, sequence, 1};
    }
    // The rest is normally in order already, so the one changed entry moves to where a stable sort would put
    // it: among equal entries, after those that stood before it. A ledger read from an unordered file is
    // sorted whole.
    if (std::is_sorted(entries.begin(), entries.end(), ledgerOrder)) {
        // The two searches bracket the entries that rank equal to the changed one, and the clamp
        // picks the slot in that range nearest to its old place. With equals at positions 2 and 3
        // the range is 2 to 4: an old index of 0 gives 2, 3 stays 3, and 6 gives 4. A focus newer
        // than all others gives 0 for both ends and goes to the front.
        const auto lower = std::lower_bound(entries.begin(), entries.end(), changed, ledgerOrder);
        const auto upper = std::upper_bound(lower, entries.end(), changed, ledgerOrder);
        const auto original = entries.begin() + index;
        entries.insert(std::clamp(original, lower, upper), std::move(changed));
    } else {
        // Goes back to its old slot first, because the stable sort keeps equal entries in the
        // order it finds them.
        entries.insert(entries.begin() + index, std::move(changed));
        std::stable_sort(entries.begin(), entries.end(), ledgerOrder);
    }
    // A negative maximum counts as 0; cast directly, it would become a huge unsigned size and
    // switch the cap off. A cap of 0 empties the ledger.
    const auto cap = static_cast<std::size_t>(std::max<std::int64_t>(maxEntries, 0));
    if (entries.size() > cap) entries.resize(cap);
    return true;
}

void WindowActivityLedger::keepInUse() {
    const auto cap = static_cast<std::size_t>(keptEntries);
    if (entries.size() <= cap) return;
    // Must come before the cut, which drops from the end: of 503 entries the three lowest in
    // ledger order go, wherever they stood in the file.
    std::stable_sort(entries.begin(), entries.end(), ledgerOrder);
    entries.resize(cap);
}

// Builds a separate ledger in the same order, so entries that cannot be persisted stay in the live
// one.
WindowActivityLedger WindowActivityLedger::persistable() const {
    WindowActivityLedger copy;
    std::copy_if(entries.begin(), entries.end(), std::back_inserter(copy.entries),
                 [](const WindowActivityEntry& e) { return e.nativeKey.processInstanceID.isPersistable(); });
    return copy;
}

Json WindowActivityLedger::toJson(const JsonCoding& coding) const { return JsonEncoder(coding).set("entries", entries).take(); }

// An unsorted list is accepted here because the next recorded focus that is not rejected as out of
// date notices the disorder and sorts it whole.
WindowActivityLedger WindowActivityLedger::fromJson(const JsonDecoder& decoder) {
    return WindowActivityLedger{decoder.required<std::vector<WindowActivityEntry>>("entries")};
}

}  // namespace vindrel
