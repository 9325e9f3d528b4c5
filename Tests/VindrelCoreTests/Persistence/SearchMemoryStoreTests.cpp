/*
 * Covers the store that remembers which windows were used for a search query, as a JSON file in
 * the support folder. Recording loads the memory, adds the use, writes the file and returns the
 * result, while loading cuts an overlong memory down to the limit. Dates are stored as text in
 * whole seconds, and a file that does not decode makes both load and record throw.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "Support/FileInspection.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "VindrelCore/Persistence/SearchMemoryStore.hpp"
#include "VindrelCore/Support/AtomicFile.hpp"

using namespace vindrel;
using test_support::contentOf;
using test_support::modeOf;
using test_support::writeText;

namespace {

WindowItem editorWindow(std::int64_t windowNumber) {
    WindowItem item;
    item.identity.bundleIdentifier = "org.example.Editor";
    item.identity.processIdentifier = 42;
    item.identity.windowNumber = windowNumber;
    item.identity.fallbackTitle = "Notes";
    item.applicationName = "Editor";
    item.title = "Notes";
    return item;
}

// The nanoseconds are kept so that a rewrite within the same second still shows.
timespec modifiedAt(const std::filesystem::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mtim;
}

// The store takes its paths from the temporary folder, so folder must be declared before it.
struct SearchMemoryStoreTests : ::testing::Test {
    test_support::TemporaryDirectory folder;
    SearchMemoryStore store{ApplicationPaths(folder / "support")};
    std::filesystem::path file() const { return store.paths().searchMemoryFile(); }
};

}  // namespace

TEST_F(SearchMemoryStoreTests, WithoutAFileLoadAndClearDoNothing) {
    EXPECT_EQ(store.load(), SearchMemory::empty());
    store.clear();
    EXPECT_FALSE(std::filesystem::exists(folder / "support"));
}

TEST_F(SearchMemoryStoreTests, RecordingCreatesThePrivateFileWithWholeSecondDates) {
    const SearchMemory recorded = store.record("notes", editorWindow(7), Date{1700000000.9});
    ASSERT_EQ(recorded.entries.size(), 1u);
    EXPECT_EQ(modeOf(folder / "support"), 0700u);
    EXPECT_EQ(modeOf(file()), 0600u);
    // The fraction is cut off, not rounded: 1700000000.9 is still stored as 22:13:20.
    EXPECT_EQ(parseJson(contentOf(file()))["entries"][0]["lastUsedAt"], "2023-11-14T22:13:20Z");

    SearchMemory expected = recorded;
    expected.entries[0].lastUsedAt = Date{1700000000};
    EXPECT_EQ(store.load(), expected);

    // A blank query changes nothing, so nothing is written.
    const timespec before = modifiedAt(file());
    // The result equals the memory as loaded, with its whole-second date; the later time passed
    // along with the blank query leaves no trace in it.
    EXPECT_EQ(store.record("   ", editorWindow(7), Date{1700000500}), expected);
    const timespec after = modifiedAt(file());
    EXPECT_EQ(before.tv_sec, after.tv_sec);
    EXPECT_EQ(before.tv_nsec, after.tv_nsec);

    store.clear();
    EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(SearchMemoryStoreTests, AFractionalDateFailsTheLoadAndTheRecordLeavesTheFileAsItIs) {
    const std::string damaged =
        R"({"entries": [{"query": "notes", "bundleIdentifier": "org.example.Editor", "fallbackTitle": "Notes",
        "applicationName": "Editor", "lastUsedAt": "2023-11-14T22:13:20.500Z", "useCount": 1}]})";
    writeText(file(), damaged);
    EXPECT_THROW(store.load(), JsonDecodeError);
    // Recording has to read the old entries first, so it fails as the load does. Starting from an
    // empty memory instead would overwrite the entries already in the file.
    EXPECT_THROW(store.record("notes", editorWindow(7), Date{1700000000}), JsonDecodeError);
    EXPECT_EQ(contentOf(file()), damaged);
}

TEST_F(SearchMemoryStoreTests, AnOverlongFileLoadsAsTheEntriesRecordingWouldKeep) {
    auto memoryOf = [](int count) {
        SearchMemory memory;
        // Stored oldest first, the reverse of memory order.
        for (int i = 0; i < count; ++i)
            memory.entries.emplace_back("notes", "org.example.Editor", i, "Notes", "Editor",
                                        Date{1700000000.0 + i}, 1);
        return memory;
    };
    // Exactly at the limit nothing is cut or sorted, so 500 entries stored oldest first come back
    // in that same order.
    const SearchMemory withinLimit = memoryOf(500);
    store.save(withinLimit);
    EXPECT_EQ(store.load(), withinLimit);

    // Beyond the limit the latest uses are kept, newest first. Window numbers run from 0 to 699
    // with dates one second apart, so 699 leads, 200 comes last and 0 to 199 are dropped.
    store.save(memoryOf(700));
    const SearchMemory loaded = store.load();
    ASSERT_EQ(loaded.entries.size(), SearchMemory::limit);
    EXPECT_EQ(loaded.entries.front().windowNumber, 699);
    EXPECT_EQ(loaded.entries.back().windowNumber, 200);
}
