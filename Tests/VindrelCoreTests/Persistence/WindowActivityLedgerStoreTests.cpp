/*
 * Tests the store that keeps the ledger of window focus as JSON. Saving writes only entries whose
 * process has a launch date, with times as fractional seconds, and loading cuts an overlong ledger
 * down to its latest entries. Content that does not decode makes load throw, and the next save
 * copies it aside before replacing it.
 */
#include <gtest/gtest.h>

#include "Support/FileInspection.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "VindrelCore/Persistence/WindowActivityLedgerStore.hpp"
#include "VindrelCore/Support/AtomicFile.hpp"

using namespace vindrel;
using test_support::contentOf;
using test_support::modeOf;
using test_support::writeText;

namespace {

// Builds entries that differ only in launch date, window number and focus time. The focus sequence
// is taken from the window number, which must therefore not be negative, and lets the limit test
// tell which entries were kept.
WindowActivityEntry entry(std::optional<Date> launchedAt, std::int64_t windowNumber, double focusedAt) {
    WindowActivityEntry result;
    result.nativeKey = {ProcessInstanceID("org.example.Editor", 42, launchedAt, Uuid::fromInteger(9)), windowNumber};
    result.applicationName = "Editor";
    result.title = "Notes — draft";
    result.lastFocusedAt = Date{focusedAt};
    result.focusSequence = static_cast<std::uint64_t>(windowNumber);
    return result;
}

struct WindowActivityLedgerStoreTests : ::testing::Test {
    test_support::TemporaryDirectory folder;
    WindowActivityLedgerStore store{ApplicationPaths(folder / "support")};
    std::filesystem::path file() const { return store.paths().windowActivityFile(); }
};

}  // namespace

TEST_F(WindowActivityLedgerStoreTests, AMissingFileIsTheEmptyLedgerAndNothingIsCreated) {
    EXPECT_EQ(store.load(), WindowActivityLedger::empty());
    EXPECT_FALSE(std::filesystem::exists(folder / "support"));
}

TEST_F(WindowActivityLedgerStoreTests, OnlyEntriesWithALaunchDateAreSavedWithFractionalSeconds) {
    WindowActivityLedger ledger;
    ledger.entries = {entry(Date{1700000000.123456}, 2, 1700000100.5), entry(std::nullopt, 1, 1700000050)};
    store.save(ledger);
    EXPECT_EQ(modeOf(folder / "support"), 0700u);
    EXPECT_EQ(modeOf(file()), 0600u);

    const WindowActivityLedger loaded = store.load();
    ASSERT_EQ(loaded.entries.size(), 1u);
    // The comparison is with persistable(), not with the ledger itself, because the entry without
    // a launch date was left out of the file.
    EXPECT_EQ(loaded, ledger.persistable());
    const Json document = parseJson(contentOf(file()));
    EXPECT_EQ(document["entries"][0]["lastFocusedAt"], 1700000100.5);
    EXPECT_FALSE(document["entries"][0]["nativeKey"]["processInstanceID"].contains("observationEpoch"));

    // Only the entry without a launch date remains, so this save must write an empty list and not
    // leave the earlier entry standing.
    ledger.entries.erase(ledger.entries.begin());
    store.save(ledger);
    EXPECT_EQ(parseJson(contentOf(file())), Json::parse(R"({"entries": []})"));
    EXPECT_EQ(store.load(), WindowActivityLedger::empty());
}

TEST_F(WindowActivityLedgerStoreTests, ADateWrittenAsTextFailsAndTheFileIsKeptAside) {
    WindowActivityLedger ledger;
    ledger.entries = {entry(Date{1700000000}, 1, 1700000100)};
    store.save(ledger);
    Json document = parseJson(contentOf(file()));
    // The text names the same moment as 1700000100, which is 100 seconds after 22:13:20. Only its
    // form is wrong, as this file holds dates as numbers.
    document["entries"][0]["lastFocusedAt"] = "2023-11-14T22:15:00Z";
    const std::string damaged = document.dump();
    writeText(file(), damaged);
    EXPECT_THROW(store.load(), JsonDecodeError);

    store.save(ledger);
    EXPECT_EQ(store.load(), ledger);
    int copies = 0;
    for (const auto& item : std::filesystem::directory_iterator(folder / "support")) {
        // The folder also holds the newly saved ledger, so only names with the recovery prefix are
        // counted.
        if (!item.path().filename().string().starts_with("window-activity-recovery-")) continue;
        ++copies;
        EXPECT_EQ(contentOf(item.path()), damaged);
    }
    EXPECT_EQ(copies, 1);
}

TEST_F(WindowActivityLedgerStoreTests, AnOverlongFileLoadsAsTheEntriesARecordedFocusWouldKeep) {
    auto ledgerOf = [](int count) {
        WindowActivityLedger ledger;
        // Stored oldest first, the reverse of ledger order.
        for (int i = 1; i <= count; ++i) ledger.entries.push_back(entry(Date{1700000000}, i, 1700000000.0 + i));
        return ledger;
    };
    // At 500 entries nothing is cut and nothing is sorted, so the oldest-first order comes back as
    // stored.
    const WindowActivityLedger withinLimit = ledgerOf(500);
    store.save(withinLimit);
    EXPECT_EQ(store.load(), withinLimit);

    // Every entry here has a launch date, so the save drops none of the 700. Their times are one
    // second apart; the load keeps the 500 latest, newest first, which is 700 down to 201, and
    // leaves out 1 to 200.
    store.save(ledgerOf(700));
    const WindowActivityLedger loaded = store.load();
    ASSERT_EQ(loaded.entries.size(), 500u);
    EXPECT_EQ(loaded.entries.front().focusSequence, 700u);
    EXPECT_EQ(loaded.entries.back().focusSequence, 201u);
}
