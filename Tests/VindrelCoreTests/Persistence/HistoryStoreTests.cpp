/*
 * Exercises a file-backed store of JSON records, using small record types declared here that
 * supply toJson, fromJson, keepInUse and equality. Loading decodes the file and trims the record
 * with keepInUse; update loads, applies a change and writes only if the record differs; save
 * replaces the file, first copying aside content that cannot be decoded. The fixture gives each
 * test its own temporary folder, in which the support subfolder is missing until something creates
 * it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>
#include <thread>

#include "Support/FileInspection.hpp"
#include "Support/ScopedFileSizeLimit.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "VindrelCore/Persistence/HistoryStore.hpp"
#include "VindrelCore/Support/AtomicFile.hpp"
#include "VindrelCore/Support/Logger.hpp"

using namespace vindrel;
using test_support::contentOf;
using test_support::modeOf;
using test_support::writeText;

namespace {

// A small history record of the tests' own, shaped like the real ones: a list of entries with a date.
struct NoteEntry {
    std::string text;
    Date usedAt;
    // An unset number leaves no key in the JSON at all, which the last test checks.
    std::optional<std::int64_t> number;

    Json toJson(const JsonCoding& coding) const {
        return JsonEncoder(coding).set("text", text).set("usedAt", usedAt).set("number", number).take();
    }
    static NoteEntry fromJson(const JsonDecoder& decoder) {
        return {decoder.required<std::string>("text"), decoder.required<Date>("usedAt"),
                decoder.optional<std::int64_t>("number")};
    }
    bool operator==(const NoteEntry&) const = default;
};

struct NoteHistory {
    std::vector<NoteEntry> entries;

    Json toJson(const JsonCoding& coding) const { return JsonEncoder(coding).set("entries", entries).take(); }
    static NoteHistory fromJson(const JsonDecoder& decoder) {
        return {decoder.required<std::vector<NoteEntry>>("entries")};
    }
    // This record has no cap, so a load returns every stored entry; the concurrency test relies on
    // that to count 40 notes.
    void keepInUse() {}
    bool operator==(const NoteHistory&) const = default;
};

// Keeps the three newest notes, as a capped history does.
struct RecentNotes : NoteHistory {
    // Wraps the decoded base in the derived type. Without it the inherited function would be
    // found, and that returns a NoteHistory.
    static RecentNotes fromJson(const JsonDecoder& decoder) { return {NoteHistory::fromJson(decoder)}; }
    void keepInUse() {
        // With three entries or fewer nothing is sorted either, so the stored order survives until
        // something has to be dropped.
        if (entries.size() <= 3) return;
        // The swapped operands put the newest first, and the stable sort keeps notes of equal date
        // in their stored order, so which of them are cut is predictable.
        std::stable_sort(entries.begin(), entries.end(),
                         [](const NoteEntry& a, const NoteEntry& b) { return b.usedAt < a.usedAt; });
        entries.resize(3);
    }
    bool operator==(const RecentNotes&) const = default;
};

// Detects a rewrite in two ways: replacing the file by a rename shows another inode, and writing
// it in place shows another modification time. Equality of both is taken to mean the file was not
// touched.
struct StatSnapshot {
    ino_t inode = 0;
    timespec modified{};
    bool operator==(const StatSnapshot& other) const {
        return inode == other.inode && modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec;
    }
};

StatSnapshot statOf(const std::filesystem::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return {info.st_ino, info.st_mtim};
}

// Members are initialised in the order they are declared, and each path here is built from the one
// before it, so folder has to come first and store last.
struct HistoryStoreTests : ::testing::Test {
    test_support::TemporaryDirectory folder;
    std::filesystem::path support = folder / "support";
    std::filesystem::path file = support / "notes.json";
    HistoryStore<NoteHistory> store{HistoryFile(support, file), JsonCoding{JsonDateEncoding::iso8601}};

    // Makes a change for update that appends one note without a number. The arguments are captured
    // by value, because the returned function is used after this call has ended.
    static auto adding(std::string text, double seconds) {
        return [text, seconds](NoteHistory& history) {
            history.entries.push_back({text, Date{seconds}, std::nullopt});
        };
    }
    // Finds the copies set aside next to the history file, in no fixed order. The iterator throws
    // if the support folder does not exist, so this may be called only after something has created
    // it.
    std::vector<std::filesystem::path> recoveryCopies() const {
        std::vector<std::filesystem::path> copies;
        for (const auto& entry : std::filesystem::directory_iterator(support))
            if (entry.path().filename().string().starts_with("notes-recovery-")) copies.push_back(entry.path());
        return copies;
    }
};

}  // namespace

TEST_F(HistoryStoreTests, AMissingFileIsTheEmptyRecordAndNothingIsCreated) {
    EXPECT_EQ(store.load(), NoteHistory{});
    store.clear();
    // The empty record is still equal to itself after this change, so there is nothing to write
    // and not even the folder is made.
    store.update([](NoteHistory&) {});
    EXPECT_FALSE(std::filesystem::exists(support));
}

TEST_F(HistoryStoreTests, AChangeCreatesThePrivateFileAndDatesReadBackInWholeSeconds) {
    const NoteHistory returned = store.update(adding("query", 1700000000.75));
    EXPECT_EQ(modeOf(support), 0700u);
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_NE(contentOf(file).find("\"2023-11-14T22:13:20Z\""), std::string::npos);

    // The returned record keeps the .75 that the caller passed, while the file holds only
    // 22:13:20, which is 1700000000. What load gives back therefore differs from what update
    // returned.
    NoteHistory expected = returned;
    expected.entries[0].usedAt = Date{1700000000};
    EXPECT_EQ(store.load(), expected);
    EXPECT_NE(store.load(), returned);
}

TEST_F(HistoryStoreTests, AnUpdateThatChangesNothingWritesNothing) {
    store.update(adding("query", 1700000000));
    const StatSnapshot before = statOf(file);
    const NoteHistory unchanged = store.update([](NoteHistory&) {});
    EXPECT_EQ(unchanged.entries.size(), 1u);
    EXPECT_EQ(statOf(file), before);
}

TEST_F(HistoryStoreTests, ReadingKeepsOnlyWhatTheRecordKeepsInUseAndLeavesTheFile) {
    // The notes are stored as b, d, a, c with seconds 22, 24, 21 and 23. Loading sorts them to d,
    // c, b, a and cuts a, the oldest.
    const std::string stored =
        R"({"entries": [{"text": "b", "usedAt": "2023-11-14T22:13:22Z"}, {"text": "d", "usedAt": "2023-11-14T22:13:24Z"},
        {"text": "a", "usedAt": "2023-11-14T22:13:21Z"}, {"text": "c", "usedAt": "2023-11-14T22:13:23Z"}]})";
    std::filesystem::create_directories(support);
    writeText(file, stored);
    HistoryStore<RecentNotes> recent{HistoryFile(support, file), JsonCoding{JsonDateEncoding::iso8601}};
    auto texts = [](const NoteHistory& history) {
        std::string joined;
        for (const NoteEntry& entry : history.entries) joined += entry.text;
        return joined;
    };
    EXPECT_EQ(texts(recent.load()), "dcb");
    // An update that changes nothing compares with what was kept, so the file stays as it is.
    EXPECT_EQ(texts(recent.update([](NoteHistory&) {})), "dcb");
    EXPECT_EQ(contentOf(file), stored);
    // The cap is not applied to the result of update, so e is returned as a fourth note. Its
    // second is 20, older than the other three, so the next load no longer has it.
    EXPECT_EQ(texts(recent.update(adding("e", 1700000000))), "dcbe");
    EXPECT_EQ(texts(recent.load()), "dcb");
}

TEST_F(HistoryStoreTests, ConcurrentUpdatesNeverLoseAChange) {
    // Four threads add ten notes each through one store. If two updates could read the same
    // content before either wrote, one note would be overwritten and fewer than 40 would remain.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([this, t] {
            for (int i = 0; i < 10; ++i) store.update(adding(std::to_string(t) + "-" + std::to_string(i), 1));
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(store.load().entries.size(), 40u);
}

TEST_F(HistoryStoreTests, AnUnreadableFileFailsTheLoadAndIsCopiedAsideBeforeItIsReplaced) {
    // Damage of every kind: not JSON, the wrong shape, a date in another form.
    for (const std::string& damaged : {std::string("{\"entries\": ["), std::string("{\"entries\": 3}"),
                                      std::string(R"({"entries": [{"text": "q", "usedAt": "2023-11-14T22:13:20.5Z"}]})")}) {
        SCOPED_TRACE(damaged);
        writeText(file, damaged);
        // Both load and update have to decode the old content, so both throw and leave the bytes
        // alone without making a copy. Only save, which does not need the old record, goes on to
        // replace them.
        EXPECT_THROW(store.load(), JsonDecodeError);
        EXPECT_THROW(store.update(adding("lost?", 1)), JsonDecodeError);
        EXPECT_EQ(contentOf(file), damaged);
        EXPECT_TRUE(recoveryCopies().empty());

        ScopedLogCapture log;
        store.save(NoteHistory{{{"fresh", Date{1}, 7}}});
        EXPECT_EQ(store.load().entries.at(0).number, 7);
        const auto copies = recoveryCopies();
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_TRUE(std::regex_match(copies[0].filename().string(),
                                     std::regex("notes-recovery-[0-9A-F-]{36}\\.json")));
        EXPECT_EQ(contentOf(copies[0]), damaged);
        EXPECT_EQ(modeOf(copies[0]), 0600u);
        EXPECT_EQ(log.sink().messages().size(), 1u);

        // Once the file is sound again, saving makes no further copy.
        store.save(NoteHistory{});
        EXPECT_EQ(recoveryCopies().size(), 1u);
        // The next round expects to start without copies, so this one is removed.
        std::filesystem::remove(copies[0]);
    }
}

TEST_F(HistoryStoreTests, RepeatedFailedSavesOverTheSameDamageKeepOneCopyOfEachContent) {
    auto failedSaves = [&](const std::string& damaged) {
        writeText(file, damaged);
        // The limit lies between the two sizes: the damaged texts of 13 and 14 bytes can still be
        // copied aside, but the new record is longer than 16 bytes and cannot be written. Each
        // attempt therefore leaves the damage in place for the next one to meet.
        test_support::ScopedFileSizeLimit limit(16);
        for (int attempt = 0; attempt < 3; ++attempt)
            EXPECT_THROW(store.save(NoteHistory{{{"longer than the limit", Date{1}, std::nullopt}}}), FileSystemError);
        EXPECT_EQ(contentOf(file), damaged);
    };
    failedSaves("{\"entries\": [");
    EXPECT_EQ(recoveryCopies().size(), 1u);
    // A copy of other bytes (or of the same bytes and more) is no copy of this damage.
    failedSaves("{\"entries\": [[");
    // The first damage returns after another was copied. Its earlier copy is recognised by
    // content, so the total stays at two.
    failedSaves("{\"entries\": [");
    const auto copies = recoveryCopies();
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_NE(contentOf(copies[0]), contentOf(copies[1]));
}

TEST_F(HistoryStoreTests, WriteFailuresArePassedOnAndKeepTheOldFile) {
    // A plain file stands where a parent folder is needed, so the support folder cannot be
    // created, whatever rights the user has.
    writeText(folder / "plain", "x");
    HistoryStore<NoteHistory> blocked{HistoryFile(folder / "plain" / "support", folder / "plain" / "support" / "n.json"),
                                      {}};
    EXPECT_THROW(blocked.save(NoteHistory{}), FileSystemError);

    store.save(NoteHistory{{{"kept", Date{1}, std::nullopt}}});
    const std::string before = contentOf(file);
    {
        test_support::ScopedFileSizeLimit limit(8);
        EXPECT_THROW(store.update(adding("more text than fits", 2)), FileSystemError);
    }
    EXPECT_EQ(contentOf(file), before);

    std::filesystem::remove(file);
    // A folder that is not empty now has the history file's name. It cannot be removed like a
    // file, and clear must report that.
    std::filesystem::create_directories(file / "inner");
    EXPECT_THROW(store.clear(), FileSystemError);
}

TEST(HistoryStoreCodingTests, SecondsSince1970KeepTheFractionAndRefuseText) {
    test_support::TemporaryDirectory folder;
    // The default coding stores dates as a number of seconds. The fraction .25 is exact in binary,
    // so the record compares equal after the round trip.
    HistoryStore<NoteHistory> store{HistoryFile(folder.path(), folder / "activity.json"), JsonCoding{}};
    const NoteHistory history{{{"a", Date{1700000000.25}, std::nullopt}}};
    store.save(history);
    EXPECT_EQ(store.load(), history);
    EXPECT_EQ(parseJson(contentOf(folder / "activity.json"))["entries"][0]["usedAt"], 1700000000.25);
    EXPECT_FALSE(parseJson(contentOf(folder / "activity.json"))["entries"][0].contains("number"));

    // The same kind of value as text is refused; the decoder does not turn a string of digits into
    // a date.
    writeText(folder / "activity.json", R"({"entries": [{"text": "a", "usedAt": "1700000000"}]})");
    EXPECT_THROW(store.load(), JsonDecodeError);
}
