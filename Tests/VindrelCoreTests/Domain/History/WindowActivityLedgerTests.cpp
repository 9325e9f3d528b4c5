/*
 * Tests a ledger of window focuses that is kept newest first, limited in size and saved as JSON.
 * Recording a focus inserts or updates the entry for a window key, puts the ledger in order and
 * cuts it to the given cap. The focus sequence decides what is newer, with the focus time as
 * tie-breaker. Further tests cover removals, the copy meant for saving, and a round trip through
 * text and file that must preserve dates exactly. Keys pair a process instance with a window
 * number, so equal numbers in different processes stay apart.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>

#include "Support/TemporaryDirectory.hpp"
#include "VindrelCore/Domain/History/WindowActivityLedger.hpp"
#include "VindrelCore/Persistence/HistoryStore.hpp"

using namespace vindrel;

namespace {

// One instance is identified by a launch date, the other has no date and carries a UUID instead.
// The persistable copy treats the two differently.
const ProcessInstanceID launched("com.example.A", 10, Date{1'700'000'000.123456789});
const ProcessInstanceID epochOnly("com.example.B", 11, std::nullopt, Uuid::fromInteger(5));

NativeWindowKey key(std::int64_t number, const ProcessInstanceID& instance = launched) { return {instance, number}; }

// Reduces a ledger to its window numbers in stored order, so that ordering checks stay short.
std::vector<std::int64_t> order(const WindowActivityLedger& ledger) {
    std::vector<std::int64_t> numbers;
    for (const auto& entry : ledger.entries) numbers.push_back(entry.nativeKey.windowNumber);
    return numbers;
}

// Launch dates that a lossy number format would change: fractions below a microsecond, neighbours of
// whole seconds, negative zero, tiny and random values.
WindowActivityLedger ledgerWithAwkwardDates() {
    // The fixed seed makes a failure repeatable, since each run draws the same values.
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> seconds(0, 4'000'000'000.0);
    std::vector<double> launches{1'700'000'000.123456789, 0.1, -0.0, 1e-300, std::nextafter(1'700'000'000.0, 2e9),
                                 1'700'000'000.0};
    for (int i = 0; i < 200; ++i) launches.push_back(seconds(random));
    WindowActivityLedger ledger;
    for (std::size_t i = 0; i < launches.size(); ++i) {
        const ProcessInstanceID instance("com.example.App", std::int32_t(i), Date{launches[i]});
        // The focus sequence is drawn from the full unsigned 64-bit range, so values too large for
        // a signed integer or an exact double are exercised too.
        ledger.entries.push_back(WindowActivityEntry{{instance, std::int64_t(i)}, "App", "Title \xF0\x9F\x93\x9D",
                                                     Date{seconds(random)}, random(), std::int64_t(i + 1)});
    }
    return ledger;
}

// Plain equality treats 0.0 and -0.0 as the same, so the dates are also compared by bit pattern.
// Each entry must have a launch date, because it is dereferenced here. A failed ASSERT leaves this
// helper only; the calling test goes on.
void expectSameBits(const WindowActivityLedger& read, const WindowActivityLedger& written) {
    EXPECT_EQ(read, written);
    ASSERT_EQ(read.entries.size(), written.entries.size());
    const auto bits = [](Date date) { return std::bit_cast<std::uint64_t>(date.secondsSince1970); };
    for (std::size_t i = 0; i < read.entries.size(); ++i) {
        const auto& readEntry = read.entries[i];
        const auto& writtenEntry = written.entries[i];
        ASSERT_EQ(bits(*readEntry.nativeKey.processInstanceID.launchedAt), bits(*writtenEntry.nativeKey.processInstanceID.launchedAt))
            << writtenEntry.nativeKey.processInstanceID.launchedAt->secondsSince1970;
        ASSERT_EQ(bits(readEntry.lastFocusedAt), bits(writtenEntry.lastFocusedAt));
    }
}

}  // namespace

TEST(WindowActivityLedgerTests, RecordFocusAcceptsOnlyNewerFocuses) {
    WindowActivityLedger ledger;
    // The last two arguments are the focus sequence and the largest number of entries to keep.
    EXPECT_TRUE(ledger.recordFocus(key(1), "App", "First", Date{100}, 10, 500));
    const auto original = ledger;

    struct Step {
        const char* name;
        std::uint64_t sequence;
        bool accepted;
    };
    // The later date, 999, does not help: for a known key the sequence alone decides, and a
    // refused focus leaves every field untouched, names included.
    for (const Step& step : {Step{"equal sequence", 10, false}, Step{"older sequence", 9, false}, Step{"zero", 0, false}}) {
        EXPECT_EQ(ledger.recordFocus(key(1), "Renamed", "Other", Date{999}, step.sequence, 500), step.accepted) << step.name;
        EXPECT_EQ(ledger, original) << step.name;
    }

    EXPECT_TRUE(ledger.recordFocus(key(1), "App 2", "Second", Date{200}, 11, 500));
    ASSERT_EQ(ledger.entries.size(), 1u);
    // An accepted focus replaces the names, date and sequence of the existing entry and raises its
    // count from 1 to 2.
    EXPECT_EQ(ledger.entries[0], (WindowActivityEntry{key(1), "App 2", "Second", Date{200}, 11, 2}));
    EXPECT_EQ(ledger.entry(key(1))->focusCount, 2);
    EXPECT_EQ(ledger.entry(key(2)), std::nullopt);

    // Newest first: a new key with a later sequence goes in front; one with an earlier sequence behind.
    EXPECT_TRUE(ledger.recordFocus(key(2), "App", "Two", Date{300}, 12, 500));
    EXPECT_TRUE(ledger.recordFocus(key(3), "App", "Three", Date{50}, 5, 500));
    // The sequences behind this order are 12, 11 and 5.
    EXPECT_EQ(order(ledger), (std::vector<std::int64_t>{2, 1, 3}));
    EXPECT_EQ(ledger.maximumFocusSequence(), 12u);

    // The count saturates instead of overflowing.
    ledger.entries[0].focusCount = std::numeric_limits<std::int64_t>::max();
    EXPECT_TRUE(ledger.recordFocus(key(2), "App", "Two", Date{301}, 13, 500));
    EXPECT_EQ(ledger.entries[0].focusCount, std::numeric_limits<std::int64_t>::max());
}

TEST(WindowActivityLedgerTests, CapAndTiesKeepTheNewestInStableOrder) {
    WindowActivityLedger ledger;
    // Sequences 100 to 599 fill the ledger exactly to its cap, with window 0 the oldest.
    for (std::int64_t i = 0; i < 500; ++i) ledger.recordFocus(key(i), "App", "T", Date{1000.0 + double(i)}, std::uint64_t(i + 100), 500);
    ASSERT_EQ(ledger.entries.size(), 500u);
    // Older than everything held: taken, sorted last and cut again, still reported as taken.
    EXPECT_TRUE(ledger.recordFocus(key(9999), "App", "Old", Date{1}, 1, 500));
    EXPECT_EQ(ledger.entries.size(), 500u);
    EXPECT_EQ(ledger.entry(key(9999)), std::nullopt);
    // A newer one pushes the oldest out.
    EXPECT_TRUE(ledger.recordFocus(key(7777), "App", "New", Date{5000}, 1000, 500));
    EXPECT_EQ(ledger.entries.front().nativeKey, key(7777));
    // Window 0 had sequence 100, the lowest, so it makes room for the new one.
    EXPECT_EQ(ledger.entry(key(0)), std::nullopt);
    EXPECT_EQ(ledger.entries.size(), 500u);
    // A cap of zero accepts the focus and then drops everything, the new entry included.
    EXPECT_TRUE(ledger.recordFocus(key(8888), "App", "Gone", Date{6000}, 1001, 0));
    EXPECT_TRUE(ledger.entries.empty());

    // Equal sequences: the later focus time first; equal in both: previous order kept.
    WindowActivityLedger ties{{
        WindowActivityEntry{key(1), "A", "t", Date{10}, 7, 1},
        WindowActivityEntry{key(2), "A", "t", Date{20}, 7, 1},
        WindowActivityEntry{key(3), "A", "t", Date{20}, 7, 1},
    }};
    EXPECT_TRUE(ties.recordFocus(key(4), "A", "t", Date{20}, 7, 10));
    // All sequences are 7. Windows 2, 3 and 4 share time 20, with the newcomer placed after those
    // already there, and window 1 with time 10 comes last.
    EXPECT_EQ(order(ties), (std::vector<std::int64_t>{2, 3, 4, 1}));
    // A re-focused entry that ties with others keeps its place among them.
    WindowActivityLedger equal{{
        WindowActivityEntry{key(1), "A", "t", Date{20}, 9, 1},
        WindowActivityEntry{key(3), "A", "t", Date{20}, 8, 1},
        WindowActivityEntry{key(2), "A", "t", Date{20}, 7, 1},
    }};
    // Window 2 rises from sequence 7 to 8 and now ties with window 3, yet stays behind it because
    // it was behind before.
    EXPECT_TRUE(equal.recordFocus(key(2), "A", "t", Date{20}, 8, 10));
    EXPECT_EQ(order(equal), (std::vector<std::int64_t>{1, 3, 2}));

    // A ledger read from an unordered file comes out wholly in order after the next focus.
    WindowActivityLedger unordered{{
        WindowActivityEntry{key(1), "A", "t", Date{10}, 3, 1},
        WindowActivityEntry{key(2), "A", "t", Date{10}, 9, 1},
        WindowActivityEntry{key(3), "A", "t", Date{10}, 5, 1},
    }};
    EXPECT_TRUE(unordered.recordFocus(key(4), "A", "t", Date{10}, 4, 10));
    // The order follows sequences 9, 5, 4 and 3, so old entries were sorted as well, not just the
    // new one put in place.
    EXPECT_EQ(order(unordered), (std::vector<std::int64_t>{2, 3, 4, 1}));
}

TEST(WindowActivityLedgerTests, RemovalsAndPersistableCopy) {
    // Out of order on purpose, and window 1 occurs twice, as could come from a file rather than
    // from recording.
    const WindowActivityLedger unsorted{{
        WindowActivityEntry{key(1), "A", "t", Date{10}, 3, 1},
        WindowActivityEntry{key(2, epochOnly), "B", "t", Date{10}, 9, 1},
        WindowActivityEntry{key(3), "A", "t", Date{10}, 5, 1},
        WindowActivityEntry{key(1), "A", "dup", Date{10}, 2, 1},
    }};
    // The maximum sits in the second entry, so the whole list has to be searched rather than the
    // front read.
    EXPECT_EQ(unsorted.maximumFocusSequence(), 9u);
    EXPECT_EQ(WindowActivityLedger::empty().maximumFocusSequence(), 0u);
    // With duplicates, lookup returns the first match.
    EXPECT_EQ(unsorted.entry(key(1))->title, "t");

    WindowActivityLedger ledger = unsorted;
    // Removal takes out both entries for window 1; the result tells whether anything was removed,
    // hence false on the second call.
    EXPECT_TRUE(ledger.removeEntry(key(1)));
    EXPECT_EQ(order(ledger), (std::vector<std::int64_t>{2, 3}));
    EXPECT_FALSE(ledger.removeEntry(key(1)));
    EXPECT_TRUE(ledger.removeEntries(epochOnly));
    // Same bundle identifier and process number but another launch date means another instance, so
    // a reused process number does not remove the wrong windows.
    EXPECT_FALSE(ledger.removeEntries(ProcessInstanceID("com.example.A", 10, Date{1})));
    EXPECT_EQ(order(ledger), (std::vector<std::int64_t>{3}));

    ledger = unsorted;
    EXPECT_FALSE(ledger.retainEntries({key(1), key(2, epochOnly), key(3)}));
    // The result is true only when something was dropped. Asking to keep the unknown window 42
    // does not add it.
    EXPECT_TRUE(ledger.retainEntries({key(3), key(42)}));
    EXPECT_EQ(order(ledger), (std::vector<std::int64_t>{3}));
    EXPECT_TRUE(ledger.retainEntries({}));
    EXPECT_FALSE(ledger.retainEntries({}));

    // The entry without a launch date is left out, while order and duplicates stay as they were.
    EXPECT_EQ(order(unsorted.persistable()), (std::vector<std::int64_t>{1, 3, 1}));
    const WindowActivityLedger epochsOnly{{WindowActivityEntry{key(2, epochOnly), "B", "t", Date{1}, 1, 1}}};
    EXPECT_TRUE(epochsOnly.persistable().entries.empty());
}

TEST(WindowActivityLedgerTests, JsonRoundTripKeepsLaunchDatesBitForBit) {
    const WindowActivityLedger ledger = ledgerWithAwkwardDates();
    const auto read = decodeJson<WindowActivityLedger>(parseJson(dumpJson(encodeJson(ledger), true)));
    expectSameBits(read, ledger);

    // Through the activity file itself.
    test_support::TemporaryDirectory folder;
    const HistoryStore<WindowActivityLedger> store{HistoryFile(folder.path(), folder / "window-activity.json"), JsonCoding{}};
    store.save(ledger);
    expectSameBits(store.load(), ledger);

    const Json entryJson = encodeJson(ledger.entries[0]);
    // Every field is required. The first entry is intact and only the second is damaged, which
    // shows that one bad entry fails the whole decode instead of being skipped.
    for (const char* key : {"nativeKey", "applicationName", "title", "lastFocusedAt", "focusSequence", "focusCount"}) {
        Json damaged = Json{{"entries", Json::array({entryJson, entryJson})}};
        damaged["entries"][1].erase(key);
        EXPECT_THROW(decodeJson<WindowActivityLedger>(damaged), JsonDecodeError) << key;
    }
    // The entries list itself is required too, so an empty object is not read as an empty ledger.
    EXPECT_THROW(decodeJson<WindowActivityLedger>(Json::object()), JsonDecodeError);
}
