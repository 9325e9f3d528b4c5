#pragma once

#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>

#include "VindrelCore/Support/Expected.hpp"

namespace vindrel {

struct FileError {
    std::string path;
    int code = 0;  // errno
    std::string message;

    std::string description() const;
    // Nothing is there: the path or one of its folders does not exist (or a folder in it is a file).
    bool isFileNotFound() const { return code == ENOENT || code == ENOTDIR; }
};

// A failed file operation as an exception, for callers whose failures go to their own caller unchanged.
class FileSystemError : public std::runtime_error {
public:
    explicit FileSystemError(FileError error) : std::runtime_error(error.description()), error_(std::move(error)) {}
    const FileError& error() const { return error_; }
    bool isFileNotFound() const { return error_.isFileNotFound(); }

private:
    FileError error_;
};

inline constexpr mode_t privateFileMode = 0600;
inline constexpr mode_t privateDirectoryMode = 0700;

// Writes through a unique temporary file in the destination folder (mkstemp, write, fchmod, fsync,
// rename, fsync of the folder): readers see the old bytes or the new ones, never a mix.
Expected<void, FileError> writeFileAtomically(const std::filesystem::path& path, std::string_view data,
                                              mode_t mode = privateFileMode);

// Creates the folder and missing parents; folders it creates get the mode.
Expected<void, FileError> createDirectories(const std::filesystem::path& path,
                                            mode_t mode = privateDirectoryMode);

// Creates the folder and missing parents as above, then tightens the folder itself to 0700 when it is
// a real directory (never through a symbolic link) owned by this user and open to others.
Expected<void, FileError> createPrivateDirectory(const std::filesystem::path& path);

// Reads a regular file up to a size limit; a folder, a device or a larger file is an error.
Expected<std::string, FileError> readRegularFile(const std::filesystem::path& path,
                                                 std::size_t maximumBytes = 16 * 1024 * 1024);

// Copies a regular file's bytes, whatever their size, to a new file created exclusively (never over
// an existing one) with the mode. A failed copy leaves nothing behind.
Expected<void, FileError> copyFileExclusively(const std::filesystem::path& source,
                                              const std::filesystem::path& destination,
                                              mode_t mode = privateFileMode);

// Whether two regular files hold the same bytes; a file that cannot be read is an error.
Expected<bool, FileError> haveSameContent(const std::filesystem::path& first, const std::filesystem::path& second);

}  // namespace vindrel
