#include "VindrelApp/Diagnostics/DiagnosticArchiveWriter.hpp"

#include <dlfcn.h>
#include <sys/stat.h>
#include <zip.h>

#include <cerrno>
#include <optional>
#include <type_traits>
#include <vector>

namespace vindrel {
namespace {

// Removes the staging folder on every way out; a failed removal is ignored. remove_all deletes links,
// never what they point to.
class StagingFolder {
public:
    explicit StagingFolder(std::filesystem::path path) : path_(std::move(path)) {}
    ~StagingFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;

private:
    std::filesystem::path path_;
};

// A private folder, made without parents; an existing folder or link is an error.
void makePrivateFolder(const std::filesystem::path& path) {
    if (::mkdir(path.c_str(), privateDirectoryMode) != 0)
        throw DiagnosticArchiveError(FileError{path.string(), errno, "cannot create the folder"});
    // The mode given to mkdir is narrowed by the umask; the folder must be exactly 0700.
    if (::chmod(path.c_str(), privateDirectoryMode) != 0)
        throw DiagnosticArchiveError(FileError{path.string(), errno, "cannot set the folder's permissions"});
}

// libzip, loaded when the first archive is written rather than at every start: with the libraries it brings
// (libcrypto and three compressors) it is a good part of what loading the program costs, for a feature most
// sessions never use.
#define VINDREL_ZIP_FUNCTIONS(FUNCTION)                                                                         \
    FUNCTION(zip_error_init) FUNCTION(zip_error_fini) FUNCTION(zip_source_buffer_create) FUNCTION(zip_open_from_source) \
    FUNCTION(zip_source_keep) FUNCTION(zip_source_buffer) FUNCTION(zip_file_add) FUNCTION(zip_source_free)            \
    FUNCTION(zip_close) FUNCTION(zip_discard) FUNCTION(zip_source_open) FUNCTION(zip_source_read)                     \
    FUNCTION(zip_source_close)

struct ZipFunctions {
#define VINDREL_ZIP_MEMBER(name) decltype(&::name) name = nullptr;
    VINDREL_ZIP_FUNCTIONS(VINDREL_ZIP_MEMBER)
#undef VINDREL_ZIP_MEMBER
};

const ZipFunctions& zipFunctions() {
    static const std::optional<ZipFunctions> loaded = []() -> std::optional<ZipFunctions> {
        // The library stays loaded for the rest of the program.
        void* library = ::dlopen(VINDREL_LIBZIP_SONAME, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) return std::nullopt;
        ZipFunctions functions;
        bool complete = true;
        const auto find = [&](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(library, name));
            complete = complete && function != nullptr;
        };
#define VINDREL_ZIP_FIND(name) find(functions.name, #name);
        VINDREL_ZIP_FUNCTIONS(VINDREL_ZIP_FIND)
#undef VINDREL_ZIP_FIND
        if (!complete) return std::nullopt;
        return functions;
    }();
    if (!loaded) throw DiagnosticArchiveError::libraryMissing(VINDREL_LIBZIP_SONAME);
    return *loaded;
}

struct ZipArchive {
    const ZipFunctions& zip;
    zip_t* archive = nullptr;
    ~ZipArchive() {
        if (archive) zip.zip_discard(archive);
    }
};

struct ZipSource {
    const ZipFunctions& zip;
    zip_source_t* source = nullptr;
    ~ZipSource() {
        if (source) zip.zip_source_free(source);
    }
};

}  // namespace

DiagnosticArchiveError DiagnosticArchiveError::writeUnknown() {
    return DiagnosticArchiveError(std::string("the archive could not be written"));
}

DiagnosticArchiveError DiagnosticArchiveError::libraryMissing(const std::string& library) {
    return DiagnosticArchiveError("the archive could not be written: " + library + " could not be loaded");
}

DiagnosticArchiveError::DiagnosticArchiveError(FileError error)
    : std::runtime_error(error.description()), fileError_(std::move(error)) {}

DiagnosticArchiveWriter::DiagnosticArchiveWriter(std::shared_ptr<MainExecutor> mainExecutor)
    : DiagnosticArchiveWriter(std::move(mainExecutor), Steps{}, SerialWorker::Mode::thread) {}

DiagnosticArchiveWriter::DiagnosticArchiveWriter(std::shared_ptr<MainExecutor> mainExecutor, Steps steps,
                                                 SerialWorker::Mode mode)
    : mainExecutor_(std::move(mainExecutor)), steps_(std::move(steps)), worker_("diagnostics-archive", mode) {}

std::string DiagnosticArchiveWriter::proposedFileName(const Uuid& sessionID) {
    return "vindrel-diagnostics-" + sessionID.uuidString().substr(0, 8) + ".zip";
}

std::string DiagnosticArchiveWriter::zipEntries(const Files& entries) {
    const ZipFunctions& z = zipFunctions();
    zip_error_t error;
    z.zip_error_init(&error);
    ZipSource buffer{z, z.zip_source_buffer_create(nullptr, 0, 0, &error)};
    z.zip_error_fini(&error);
    if (!buffer.source) throw DiagnosticArchiveError::writeUnknown();
    ZipArchive zip{z};
    z.zip_error_init(&error);
    zip.archive = z.zip_open_from_source(buffer.source, ZIP_TRUNCATE, &error);
    z.zip_error_fini(&error);
    if (!zip.archive) throw DiagnosticArchiveError::writeUnknown();
    // The archive took a reference to the buffer; keep ours to read the result after closing.
    z.zip_source_keep(buffer.source);

    for (const auto& [name, data] : entries) {
        zip_source_t* source = z.zip_source_buffer(zip.archive, data.data(), data.size(), 0);
        if (!source) throw DiagnosticArchiveError::writeUnknown();
        if (z.zip_file_add(zip.archive, name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
            z.zip_source_free(source);
            throw DiagnosticArchiveError::writeUnknown();
        }
    }
    if (z.zip_close(zip.archive) != 0) throw DiagnosticArchiveError::writeUnknown();
    zip.archive = nullptr;

    if (z.zip_source_open(buffer.source) != 0) throw DiagnosticArchiveError::writeUnknown();
    std::string bytes;
    char chunk[16384];
    for (;;) {
        const zip_int64_t read = z.zip_source_read(buffer.source, chunk, sizeof(chunk));
        if (read < 0) {
            z.zip_source_close(buffer.source);
            throw DiagnosticArchiveError::writeUnknown();
        }
        if (read == 0) break;
        bytes.append(chunk, static_cast<std::size_t>(read));
    }
    z.zip_source_close(buffer.source);
    return bytes;
}

void DiagnosticArchiveWriter::write(const DiagnosticRecordingSnapshot& snapshot,
                                    const DiagnosticEnvironment& environment,
                                    const std::filesystem::path& destination) const {
    std::filesystem::path temporary = steps_.temporaryDirectory;
    if (temporary.empty()) {
        std::error_code error;
        temporary = std::filesystem::temp_directory_path(error);
        if (error) throw DiagnosticArchiveError(FileError{{}, error.value(), "no temporary directory"});
    }
    const auto root = temporary / (std::string(stagingPrefix) + Uuid::random().uuidString());
    makePrivateFolder(root);
    const StagingFolder staging(root);

    const auto folder = root / "diagnostics";
    makePrivateFolder(folder);
    const Files files = steps_.files(snapshot, environment);
    Files staged;
    for (const auto& [name, data] : files) {
        auto written = steps_.writeFile(folder / name, data);
        if (!written) throw DiagnosticArchiveError(written.error());
        // The archive holds what was staged, read back as a regular file.
        auto readBack = readRegularFile(folder / name);
        if (!readBack) throw DiagnosticArchiveError(readBack.error());
        staged.emplace(name, std::move(*readBack));
    }
    const std::string archive = steps_.zip(staged);
    // A unique 0600 file beside the destination, renamed into place: never readable by others, never partial.
    auto placed = writeFileAtomically(destination, archive, privateFileMode);
    if (!placed) throw DiagnosticArchiveError(placed.error());
}

void DiagnosticArchiveWriter::exportArchive(DiagnosticRecordingSnapshot snapshot, DiagnosticEnvironment environment,
                                            std::filesystem::path destination, Completion completion) {
    worker_.submit([this, snapshot = std::move(snapshot), environment = std::move(environment),
                    destination = std::move(destination), completion = std::move(completion)] {
        std::optional<DiagnosticArchiveError> failure;
        try {
            write(snapshot, environment, destination);
        } catch (const DiagnosticArchiveError& error) {
            failure = error;
        } catch (const std::exception&) {
            // The files step's own errors reach the user as the same one failure text.
            failure = DiagnosticArchiveError::writeUnknown();
        }
        mainExecutor_->post([completion, failure] { completion(failure); });
    });
}

}  // namespace vindrel
