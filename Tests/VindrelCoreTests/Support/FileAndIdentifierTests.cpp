/*
 * Exercises the file helpers against a real temporary folder, then UUID text and log capture. The
 * file tests provoke failures through the file system itself (a folder in the way, a read-only
 * folder, a size limit, a missing source) and then check the reported result together with what is
 * left on disk. Several checks depend on the effective user, because root passes permission checks
 * that stop other users and only root can give a folder away.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <regex>

#include "Support/FileInspection.hpp"
#include "Support/ScopedFileSizeLimit.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "VindrelCore/Support/AtomicFile.hpp"
#include "VindrelCore/Support/Logger.hpp"
#include "VindrelCore/Support/Uuid.hpp"

using namespace vindrel;

using test_support::contentOf;
using test_support::modeOf;

TEST(AtomicFileTests, WritesPrivateFilesAndKeepsOldContentWhenTheRenameFails) {
    test_support::TemporaryDirectory folder;
    const auto nested = folder / "a" / "b";
    ASSERT_TRUE(createDirectories(nested).hasValue());
    // The parent created on the way gets the private mode too, not just the last folder of the
    // path.
    EXPECT_EQ(modeOf(folder / "a"), 0700u);
    EXPECT_EQ(modeOf(nested), 0700u);

    const auto file = nested / "config.json";
    ASSERT_TRUE(writeFileAtomically(file, "old").hasValue());
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(contentOf(file), "old");

    // A folder in the file's place makes the rename fail: the error is reported, nothing is left behind.
    const auto blocked = nested / "blocked";
    // The inner folder keeps the target from being empty, so nothing could take its place by a
    // rename.
    std::filesystem::create_directories(blocked / "inner");
    auto result = writeFileAtomically(blocked, "new");
    EXPECT_FALSE(result.hasValue());
    // The two entries are config.json and blocked; a temporary file left by the failed write would
    // make three.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(nested), {}), 2);

    // A read-only folder: the old file keeps its content.
    if (::geteuid() != 0) {
        ::chmod(nested.c_str(), 0500);
        // Replacing a file needs write permission on its folder, because a new entry has to be
        // made there; the mode of the old file does not matter.
        EXPECT_FALSE(writeFileAtomically(file, "new").hasValue());
        ::chmod(nested.c_str(), 0700);
        EXPECT_EQ(contentOf(file), "old");
    }
}

TEST(AtomicFileTests, AFailedWriteKeepsTheOldContentAndLeavesNoTemporaryFile) {
    test_support::TemporaryDirectory folder;
    const auto file = folder / "window-activity.json";
    ASSERT_TRUE(writeFileAtomically(file, "old").hasValue());

    // A file-size limit makes the write itself fail, even for root.
    auto result = [&] {
        // The new text has 20 characters and the limit is 4, so the write stops before any rename.
        // The lambda keeps the limit to this one call; the checks afterwards run without it.
        test_support::ScopedFileSizeLimit limit(4);
        return writeFileAtomically(file, "a longer new content");
    }();

    ASSERT_FALSE(result.hasValue());
    // The error names the file the caller asked for, not the temporary one that was being written.
    EXPECT_EQ(result.error().path, file.string());
    EXPECT_EQ(contentOf(file), "old");
    // Only the original file may remain in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

TEST(AtomicFileTests, ReadsOnlyRegularFilesWithinTheLimitAndCopiesExclusively) {
    test_support::TemporaryDirectory folder;
    EXPECT_FALSE(readRegularFile(folder.path()).hasValue());
    ASSERT_TRUE(writeFileAtomically(folder / "f", "12345").hasValue());
    EXPECT_EQ(*readRegularFile(folder / "f"), "12345");
    // The content is five bytes long, so a limit of four refuses it outright instead of returning
    // the first four bytes.
    EXPECT_FALSE(readRegularFile(folder / "f", 4).hasValue());
    EXPECT_FALSE(readRegularFile(folder / "missing").hasValue());

    ::chmod((folder / "f").c_str(), 0644);
    // The source was opened up to 0644 just before, which shows that the copy gets its own private
    // mode and does not inherit the source's.
    ASSERT_TRUE(copyFileExclusively(folder / "f", folder / "copy").hasValue());
    EXPECT_EQ(modeOf(folder / "copy"), 0600u);
    EXPECT_EQ(contentOf(folder / "copy"), "12345");
    // The destination exists by now, and an exclusive copy never overwrites it.
    EXPECT_FALSE(copyFileExclusively(folder / "f", folder / "copy").hasValue());
}

TEST(AtomicFileTests, CopiesAndComparesFilesBeyondTheReadLimit) {
    test_support::TemporaryDirectory folder;
    const auto big = folder / "big";
    test_support::writeText(big, "head");
    // Sparse, so the test stays cheap; a byte near the end tells copies apart.
    std::filesystem::resize_file(big, 20 * 1024 * 1024);
    {
        std::fstream stream(big, std::ios::in | std::ios::out | std::ios::binary);
        // The offset lies two bytes before the end, so writing one byte changes the content but
        // leaves the size at 20 MiB. A comparison that stopped early would miss it.
        stream.seekp(20 * 1024 * 1024 - 2);
        stream.put('x');
    }
    ASSERT_TRUE(copyFileExclusively(big, folder / "copy").hasValue());
    EXPECT_EQ(std::filesystem::file_size(folder / "copy"), 20u * 1024 * 1024);
    EXPECT_EQ(haveSameContent(big, folder / "copy").value(), true);

    test_support::writeText(folder / "short", "head");
    test_support::writeText(folder / "other", "hea!");
    test_support::writeText(folder / "same", "head");
    EXPECT_EQ(haveSameContent(folder / "short", folder / "same").value(), true);
    EXPECT_EQ(haveSameContent(folder / "short", folder / "other").value(), false);
    // Both files begin with "head", so a comparison of only the shared beginning would wrongly
    // call them equal.
    EXPECT_EQ(haveSameContent(folder / "short", big).value(), false);
    // A file that cannot be read gives an error, not false, so callers can tell "different" from
    // "unknown".
    EXPECT_FALSE(haveSameContent(folder / "short", folder / "missing").hasValue());
    EXPECT_FALSE(haveSameContent(folder.path(), folder / "short").hasValue());

    // A source that is not a regular file leaves no copy behind.
    EXPECT_FALSE(copyFileExclusively(folder.path(), folder / "from-folder").hasValue());
    EXPECT_FALSE(std::filesystem::exists(folder / "from-folder"));
}

TEST(AtomicFileTests, APrivateFolderIsTightenedOnlyWhenItIsTheUsersOwnRealFolder) {
    test_support::TemporaryDirectory folder;
    const auto open = folder / "open";
    // The explicit chmod that follows makes the starting mode independent of the process umask.
    std::filesystem::create_directories(open);
    ::chmod(open.c_str(), 0755);
    ASSERT_TRUE(createPrivateDirectory(open).hasValue());
    EXPECT_EQ(modeOf(open), 0700u);

    // Through a link, the target stays as its owner set it.
    const auto target = folder / "target";
    std::filesystem::create_directories(target);
    ::chmod(target.c_str(), 0755);
    std::filesystem::create_directory_symlink(target, folder / "link");
    // The call still succeeds through the link: leaving the mode alone is not reported as a
    // failure.
    ASSERT_TRUE(createPrivateDirectory(folder / "link").hasValue());
    EXPECT_EQ(modeOf(target), 0755u);

    // Someone else's folder is theirs to set (only root can hand a folder to another user).
    if (::geteuid() == 0) {
        const auto foreign = folder / "foreign";
        std::filesystem::create_directories(foreign);
        ::chmod(foreign.c_str(), 0755);
        // An ASSERT, because the mode check below would mean nothing if the folder still belonged
        // to the current user.
        ASSERT_EQ(::chown(foreign.c_str(), 4242, 4242), 0);
        ASSERT_TRUE(createPrivateDirectory(foreign).hasValue());
        EXPECT_EQ(modeOf(foreign), 0755u);
    }
}

TEST(UuidTests, TextIsUpperCaseVersionFourAndParsesEitherCase) {
    const Uuid uuid = Uuid::random();
    const std::string text = uuid.uuidString();
    // The fixed 4 is the version digit, and the digit after the next dash is 8, 9, A or B because
    // its top two bits hold the variant.
    EXPECT_TRUE(std::regex_match(text, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")))
        << text;
    EXPECT_EQ(Uuid::parse(text), uuid);
    std::string lower = text;
    // std::tolower is undefined for negative values other than EOF, hence the step through
    // unsigned char.
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(Uuid::parse(lower), uuid);
    // In turn: no text, digits without dashes, a letter beyond F, and an underscore where a dash
    // belongs.
    for (const char* bad : {"", "0000000000000000000000000000000000000", "00000000-0000-0000-0000-00000000000G",
                            "00000000_0000-0000-0000-000000000000"})
        EXPECT_FALSE(Uuid::parse(bad).has_value()) << bad;
    EXPECT_NE(Uuid::random(), Uuid::random());

    // The given number is the first one handed out, and each call counts up by one: 7, then 8.
    auto generator = sequentialUuidGenerator(7);
    EXPECT_EQ(generator().uuidString(), "00000000-0000-0000-0000-000000000007");
    EXPECT_EQ(generator(), Uuid::fromInteger(8));
}

TEST(LoggerTests, MessagesAreLiteralAndCarryTheCategory) {
    ScopedLogCapture capture;
    // The text holds printf and format-style placeholders; it must arrive unchanged because no
    // argument expansion is applied to it.
    Logger("WindowRegistry").notice("title %s %n {}");
    const auto entries = capture.sink().entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].message, "title %s %n {}");
    EXPECT_EQ(entries[0].category, "WindowRegistry");
    EXPECT_FALSE(entries[0].subsystem.empty());
}
