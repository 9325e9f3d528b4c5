/*
 * Exports a small finished recording to a zip file and inspects what is left on disk. Each test
 * takes the writer's steps, points them at a private temporary folder, replaces some of them if it
 * needs a failure or a probe, and passes them to a writer in a chosen worker mode. Archives are
 * read back with libzip and compared with what DiagnosticExport produces. Completions of
 * exportArchive arrive through the executor, so a test has to run it before looking at a result.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <atomic>
#include <fstream>

#include "Support/TemporaryDirectory.hpp"
#include "VindrelApp/Diagnostics/DiagnosticArchiveWriter.hpp"
#include "VindrelCore/Diagnostics/DiagnosticRecording.hpp"

using namespace vindrel;
using vindrel::test_support::TemporaryDirectory;

namespace {

// Builds one second of recording, from uptime 10 to 11, holding a single sidebar interaction that
// starts at 10, animates at 10.1 and finishes at 10.3.
DiagnosticRecordingSnapshot finishedSnapshot() {
    DiagnosticRecording recording(*Uuid::parse("0A1B2C3D-1111-4222-8333-444455556666"), Date{1'700'000'000}, 10,
                                  DiagnosticRecordingLimits(60, 10000, 4194304));
    const auto interaction = recording.begin(DiagnosticInteractionKind::sidebar, 10, {{DiagnosticMetric::expanding, 1}});
    recording.record(DiagnosticEventName::animationStarted, *interaction, 10.1, {});
    recording.finish(*interaction, DiagnosticOutcome::completed, 10.3, {});
    // Must come before the snapshot is taken, since a recording still in progress yields none and
    // the dereference below relies on one.
    recording.stop(DiagnosticStopReason::userStopped, 11);
    return *recording.snapshot();
}

const DiagnosticEnvironment environment("0.1.0", true, DiagnosticEnvironment::Architecture::x86_64, {6, 1, 0});

// Every entry of a zip archive, by name, read back with libzip.
std::map<std::string, std::string> readArchive(const std::filesystem::path& path) {
    int error = 0;
    // ZIP_CHECKCONS asks libzip for extra consistency checks, so a damaged archive fails to open
    // instead of being read in part.
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    // An archive that can't be opened becomes an empty map, which then shows up as a mismatch in
    // the comparison.
    if (!archive) return {};
    std::map<std::string, std::string> entries;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t index = 0; index < count; ++index) {
        zip_stat_t stat;
        zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &stat);
        // The size reported is the uncompressed one, and zip_fread delivers uncompressed bytes, so
        // one read of that length covers the entry.
        std::string data(static_cast<std::size_t>(stat.size), '\0');
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0);
        zip_fread(file, data.data(), stat.size);
        zip_fclose(file);
        // The name belongs to the open archive, so it is copied into the map's key here, before
        // zip_close.
        entries[stat.name] = data;
    }
    zip_close(archive);
    return entries;
}

mode_t modeOf(const std::filesystem::path& path) {
    // Zeroed first, so if stat fails the function returns 0 and can't pass for the 0600 a test
    // expects.
    struct stat info {};
    ::stat(path.c_str(), &info);
    // Drops the file type bits and keeps the permissions along with setuid, setgid and sticky.
    return info.st_mode & 07777;
}

class DiagnosticArchiveWriterTests : public ::testing::Test {
protected:
    // Overrides the temporary folder alone; the other steps keep their defaults until a test
    // replaces them.
    DiagnosticArchiveWriter::Steps steps() const {
        DiagnosticArchiveWriter::Steps steps;
        steps.temporaryDirectory = temporary_.path();
        return steps;
    }
    bool temporaryIsEmpty() const { return std::filesystem::is_empty(temporary_.path()); }

    TemporaryDirectory temporary_;
    // Kept apart from the temporary folder so that leftovers can be looked for in each place
    // separately.
    TemporaryDirectory destinationFolder_;
    std::shared_ptr<ManualExecutor> executor_ = std::make_shared<ManualExecutor>();
};

}  // namespace

TEST_F(DiagnosticArchiveWriterTests, ProposedNameHoldsTheSessionsFirstEightDigits) {
    EXPECT_EQ(DiagnosticArchiveWriter::proposedFileName(*Uuid::parse("0a1b2c3d-0000-4000-8000-000000000001")),
              "vindrel-diagnostics-0A1B2C3D.zip");
}

// Starts with an older file at the destination, so this also covers replacing an existing one.
TEST_F(DiagnosticArchiveWriterTests, TheArchiveHoldsExactlyTheThreeFilesPrivatelyAndLeavesNothingBehind) {
    const auto destination = destinationFolder_ / "export.zip";
    std::filesystem::create_directories(destinationFolder_.path());
    { std::ofstream(destination) << "an older file"; }
    // In this mode the work is done on the calling thread, so the file can be checked as soon as
    // write() returns.
    DiagnosticArchiveWriter writer(executor_, steps(), SerialWorker::Mode::inlineOnCaller);
    const auto snapshot = finishedSnapshot();
    writer.write(snapshot, environment, destination);

    // Comparing whole maps catches a missing entry, an extra one and a changed byte alike.
    EXPECT_EQ(readArchive(destination), DiagnosticExport::files(snapshot, environment));
    EXPECT_EQ(modeOf(destination), 0600u);
    EXPECT_TRUE(temporaryIsEmpty());
    // Only the archive is in the destination folder: no temporary file is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(destinationFolder_.path()), {}), 1);
}

TEST_F(DiagnosticArchiveWriterTests, EveryFailureLeavesTheTemporaryFolderEmptyAndNoDestination) {
    struct Case {
        const char* label;
        // Applied to a fresh copy of the steps for every case, so one injected failure can't leak
        // into the next.
        std::function<void(DiagnosticArchiveWriter::Steps&)> inject;
        std::filesystem::path destination;
    };
    const auto destination = destinationFolder_ / "export.zip";
    const std::vector<Case> cases = {
        {"files step throws",
         [](auto& steps) {
             steps.files = [](const auto&, const auto&) -> DiagnosticArchiveWriter::Files {
                 // Deliberately not a DiagnosticArchiveError: the completion must still report a
                 // failure when a step throws some other exception.
                 throw std::domain_error("not encodable");
             };
         },
         destination},
        {"a file write fails",
         [](auto& steps) {
             // Captured by value in a mutable lambda, so the count lives inside the step itself
             // and goes on from one call to the next.
             int writes = 0;
             steps.writeFile = [writes](const std::filesystem::path& path, std::string_view data) mutable
                 -> Expected<void, FileError> {
                 // Lets the first file reach the disk and fails the second, so there is a real
                 // file for the cleanup to remove.
                 if (++writes == 2) return unexpected(FileError{path.string(), ENOSPC, "disk full"});
                 return writeFileAtomically(path, data);
             };
         },
         destination},
        {"the zipper fails",
         [](auto& steps) {
             steps.zip = [](const DiagnosticArchiveWriter::Files&) -> std::string {
                 throw DiagnosticArchiveError::writeUnknown();
             };
         },
         destination},
        {"the destination is not writable", [](auto&) {}, destinationFolder_ / "missing" / "export.zip"},
    };
    for (const auto& testCase : cases) {
        auto steps = this->steps();
        testCase.inject(steps);
        DiagnosticArchiveWriter writer(executor_, steps, SerialWorker::Mode::inlineOnCaller);
        std::optional<DiagnosticArchiveError> failure;
        // Kept apart from failure, because an empty error alone could mean either success or a
        // completion that was never called.
        bool completed = false;
        writer.exportArchive(finishedSnapshot(), environment, testCase.destination,
                             [&](std::optional<DiagnosticArchiveError> error) {
                                 completed = true;
                                 failure = std::move(error);
                             });
        executor_->runUntilIdle();
        EXPECT_TRUE(completed) << testCase.label;
        EXPECT_TRUE(failure.has_value()) << testCase.label;
        EXPECT_TRUE(temporaryIsEmpty()) << testCase.label;
        // Holds for the last case as well, so its "missing" folder must not be created on the way
        // to the failure.
        EXPECT_TRUE(std::filesystem::is_empty(destinationFolder_.path())) << testCase.label;
    }
}

TEST_F(DiagnosticArchiveWriterTests, TwoExportsOnOneWriterRunOneAfterTheOther) {
    // Atomic because the files step runs on the worker's thread while the test owns the variables.
    // They are declared before the writer and so outlive it.
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    auto steps = this->steps();
    steps.files = [&](const auto& snapshot, const auto& env) {
        // fetch_add returns the earlier value: 0 means this export is alone, 1 would mean the
        // other one is still inside the step.
        if (running.fetch_add(1) != 0) overlapped = true;
        auto files = DiagnosticExport::files(snapshot, env);
        running.fetch_sub(1);
        return files;
    };
    DiagnosticArchiveWriter writer(executor_, steps, SerialWorker::Mode::thread);
    std::vector<int> finished;
    for (int i = 1; i <= 2; ++i) {
        writer.exportArchive(finishedSnapshot(), environment, destinationFolder_ / (std::to_string(i) + ".zip"),
                             [&finished, i](std::optional<DiagnosticArchiveError> error) {
                                 EXPECT_FALSE(error.has_value());
                                 // A plain vector is enough, as completions run on the test's
                                 // thread when the executor is run.
                                 finished.push_back(i);
                             });
    }
    // Waits for the worker first; running the executor before that could miss completions not yet
    // posted.
    writer.drain();
    executor_->runUntilIdle();
    EXPECT_EQ(finished, (std::vector<int>{1, 2}));
    EXPECT_FALSE(overlapped);
    EXPECT_TRUE(std::filesystem::exists(destinationFolder_ / "1.zip"));
    EXPECT_TRUE(std::filesystem::exists(destinationFolder_ / "2.zip"));
    EXPECT_TRUE(temporaryIsEmpty());
}
