#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "VindrelCore/Diagnostics/DiagnosticExport.hpp"
#include "VindrelCore/Support/AtomicFile.hpp"
#include "VindrelCore/Support/MainExecutor.hpp"
#include "VindrelCore/Support/SerialWorker.hpp"

namespace vindrel {

// Why an export failed. The caller shows one fixed text for every case.
class DiagnosticArchiveError : public std::runtime_error {
public:
    // The generic write error: the archive could not be made.
    static DiagnosticArchiveError writeUnknown();
    // The archive library could not be loaded.
    static DiagnosticArchiveError libraryMissing(const std::string& library);
    explicit DiagnosticArchiveError(FileError error);

    const std::optional<FileError>& fileError() const { return fileError_; }

private:
    explicit DiagnosticArchiveError(const std::string& message) : std::runtime_error(message) {}
    std::optional<FileError> fileError_;
};

// Turns a finished capture into one zip archive ("manifest.json", "events.jsonl" and "summary.json" at
// its top level) at the place the user chose. The files are staged in a private folder of the temporary
// directory that is always removed; the archive reaches its destination through a unique 0600 file in
// the destination's folder, renamed into place, so it is never readable by others. Exports run one after
// the other on the writer's own worker.
class DiagnosticArchiveWriter {
public:
    using Files = std::map<std::string, std::string>;
    using Completion = std::function<void(std::optional<DiagnosticArchiveError>)>;

    // The steps an export takes, replaceable by tests to inject failures.
    struct Steps {
        std::function<Files(const DiagnosticRecordingSnapshot&, const DiagnosticEnvironment&)> files =
            DiagnosticExport::files;
        std::function<Expected<void, FileError>(const std::filesystem::path&, std::string_view)> writeFile =
            [](const std::filesystem::path& path, std::string_view data) { return writeFileAtomically(path, data); };
        std::function<std::string(const Files&)> zip = DiagnosticArchiveWriter::zipEntries;
        // The system's temporary directory unless set.
        std::filesystem::path temporaryDirectory;
    };

    static constexpr const char* stagingPrefix = "drel-diagnostics-";

    explicit DiagnosticArchiveWriter(std::shared_ptr<MainExecutor> mainExecutor);
    DiagnosticArchiveWriter(std::shared_ptr<MainExecutor> mainExecutor, Steps steps, SerialWorker::Mode mode);

    // "vindrel-diagnostics-" + the session's first eight upper-case hexadecimal digits + ".zip".
    static std::string proposedFileName(const Uuid& sessionID);
    // A zip archive of the named entries, made in memory; any failure is the generic write error.
    static std::string zipEntries(const Files& entries);

    // Runs on the worker; the completion is posted to the main executor with no error on success.
    void exportArchive(DiagnosticRecordingSnapshot snapshot, DiagnosticEnvironment environment,
                       std::filesystem::path destination, Completion completion);
    // The export itself, on the calling thread; throws DiagnosticArchiveError or the files step's error.
    void write(const DiagnosticRecordingSnapshot& snapshot, const DiagnosticEnvironment& environment,
               const std::filesystem::path& destination) const;
    // Waits until every export submitted so far has finished.
    void drain() { worker_.drain(); }

private:
    std::shared_ptr<MainExecutor> mainExecutor_;
    Steps steps_;
    SerialWorker worker_;
};

}  // namespace vindrel
