/*
 * Reads, writes, copies and compares whole files and creates folders through POSIX calls,
 * reporting failures as a path with its errno. Source files are opened through one helper that
 * accepts regular files only, and the loops underneath retry interrupted calls and carry on after
 * short ones. New bytes go to a freshly created file, which is unlinked when a later step fails.
 */
#include "VindrelCore/Support/AtomicFile.hpp"
#include "VindrelCore/Support/FileDescriptor.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

namespace vindrel {
namespace {

Unexpected<FileError> failure(const std::filesystem::path& path, int code) {
    return unexpected(FileError{path.string(), code, std::strerror(code)});
}

// write() may take fewer bytes than asked, so the loop goes on from the first unwritten byte: of
// 100 bytes with 60 taken, the next call gets the last 40. Empty data succeeds without a call. On
// false, errno still holds the reason.
bool writeAll(int fd, std::string_view data) {
    std::size_t written = 0;
    while (written < data.size()) {
        const ssize_t result = ::write(fd, data.data() + written, data.size() - written);
        if (result < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        written += static_cast<std::size_t>(result);
    }
    return true;
}


// Opens a regular file for reading: a folder, a device or a pipe is refused without blocking on it.
Expected<int, FileError> openRegularFile(const std::filesystem::path& path, struct stat& info) {
    // O_NONBLOCK keeps open() from waiting for a writer when the path is a pipe. The type is then
    // checked on the open descriptor, so it describes the very file that will be read.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.get() < 0) return failure(path, errno);
    if (::fstat(file.get(), &info) != 0) return failure(path, errno);
    if (S_ISDIR(info.st_mode)) return failure(path, EISDIR);
    if (!S_ISREG(info.st_mode)) return failure(path, EINVAL);
    // The caller owns the descriptor from here on.
    return file.release();
}

// Reads the next chunk into the buffer; 0 at the end, -1 on failure (errno set).
ssize_t readChunk(int fd, char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t result = ::read(fd, buffer, size);
        if (result >= 0 || errno != EINTR) return result;
    }
}

// Fills the buffer unless the file ends first; returns the bytes read, or -1 on failure (errno set).
ssize_t readFull(int fd, char* buffer, std::size_t size) {
    std::size_t filled = 0;
    while (filled < size) {
        const ssize_t result = readChunk(fd, buffer + filled, size - filled);
        if (result < 0) return result;
        if (result == 0) break;
        filled += static_cast<std::size_t>(result);
    }
    return static_cast<ssize_t>(filled);
}

constexpr std::size_t chunkBytes = 65536;

}  // namespace

std::string FileError::description() const { return path + ": " + message; }

Expected<void, FileError> writeFileAtomically(const std::filesystem::path& path, std::string_view data, mode_t mode) {
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    // For "notes/list.txt" the pattern is "notes/.list.txt.XXXXXX". The temporary file lives in
    // the destination folder because rename() cannot cross file systems.
    std::string pattern = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    FileDescriptor file(::mkostemp(name.data(), O_CLOEXEC));
    if (file.get() < 0) return failure(path, errno);
    const std::string temporary(name.data());
    auto abandon = [&](int code) {
        ::unlink(temporary.c_str());
        return failure(path, code);
    };
    // mkostemp() creates the file as 0600, so the requested mode is set explicitly; fchmod()
    // ignores the umask.
    if (::fchmod(file.get(), mode) != 0) return abandon(errno);
    if (!writeAll(file.get(), data)) return abandon(errno);
    // The bytes must reach the disk before the rename, or a crash could leave the final name on
    // incomplete content.
    if (::fsync(file.get()) != 0) return abandon(errno);
    // Closed by hand because close() can report a late write error; release() comes first so that
    // the descriptor is not closed twice.
    if (::close(file.release()) != 0) return abandon(errno);
    if (::rename(temporary.c_str(), path.c_str()) != 0) return abandon(errno);
    FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The rename is what matters; a folder that cannot be synced does not undo it.
    if (directory.get() >= 0) ::fsync(directory.get());
    return {};
}

// The recursion makes missing parents first and stops at an existing folder, the root, or a
// relative path without a parent. An empty path is a success.
Expected<void, FileError> createDirectories(const std::filesystem::path& path, mode_t mode) {
    if (path.empty()) return {};
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return {};
        return failure(path, ENOTDIR);
    }
    if (path.has_parent_path() && path.parent_path() != path) {
        auto parent = createDirectories(path.parent_path(), mode);
        if (!parent) return parent;
    }
    // EEXIST is no failure: another process may have made the folder first, and for "a/b/" the
    // parent step has already made it. The stat() that follows rejects anything that is not a
    // folder.
    if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST) return failure(path, errno);
    if (::stat(path.c_str(), &info) != 0) return failure(path, errno);
    if (!S_ISDIR(info.st_mode)) return failure(path, ENOTDIR);
    return {};
}

Expected<void, FileError> createPrivateDirectory(const std::filesystem::path& path) {
    if (auto created = createDirectories(path, privateDirectoryMode); !created) return created;
    // O_NOFOLLOW: a link named as the folder is the user's own arrangement, and its target is left alone.
    FileDescriptor folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.get() < 0) return {};
    struct stat info {};
    if (::fstat(folder.get(), &info) != 0) return failure(path, errno);
    // The mask 077 selects the group and other bits: 0755 leaves 055 and is tightened, 0700 leaves
    // 0 and is kept.
    if (info.st_uid != ::geteuid() || (info.st_mode & 077) == 0) return {};
    if (::fchmod(folder.get(), privateDirectoryMode) != 0) return failure(path, errno);
    return {};
}

Expected<std::string, FileError> readRegularFile(const std::filesystem::path& path, std::size_t maximumBytes) {
    struct stat info {};
    auto opened = openRegularFile(path, info);
    if (!opened) return unexpected(opened.error());
    FileDescriptor file(*opened);
    // Refuses a large file before reading any of it; a file of exactly maximumBytes passes.
    if (static_cast<std::uint64_t>(info.st_size) > maximumBytes) return failure(path, EFBIG);
    std::string content;
    char buffer[chunkBytes];
    for (;;) {
        const ssize_t result = readChunk(file.get(), buffer, sizeof buffer);
        if (result < 0) return failure(path, errno);
        if (result == 0) break;
        content.append(buffer, static_cast<std::size_t>(result));
        // The file can grow after fstat(), so the limit is also checked on the bytes read.
        if (content.size() > maximumBytes) return failure(path, EFBIG);
    }
    return content;
}

Expected<void, FileError> copyFileExclusively(const std::filesystem::path& source,
                                              const std::filesystem::path& destination, mode_t mode) {
    struct stat info {};
    auto opened = openRegularFile(source, info);
    if (!opened) return unexpected(opened.error());
    FileDescriptor input(*opened);
    // O_EXCL makes an existing destination fail with EEXIST. That return comes before abandon()
    // can be called, so a file that was already there is not unlinked.
    FileDescriptor file(::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
    if (file.get() < 0) return failure(destination, errno);
    auto abandon = [&](const std::filesystem::path& failed, int code) {
        ::unlink(destination.c_str());
        return failure(failed, code);
    };
    // open() applies the umask to the mode: 0666 under umask 022 is 0644 until this call.
    if (::fchmod(file.get(), mode) != 0) return abandon(destination, errno);
    std::vector<char> buffer(chunkBytes);
    for (;;) {
        const ssize_t result = readChunk(input.get(), buffer.data(), buffer.size());
        if (result < 0) return abandon(source, errno);
        if (result == 0) break;
        if (!writeAll(file.get(), std::string_view(buffer.data(), static_cast<std::size_t>(result))))
            return abandon(destination, errno);
    }
    if (::fsync(file.get()) != 0) return abandon(destination, errno);
    return {};
}

Expected<bool, FileError> haveSameContent(const std::filesystem::path& first, const std::filesystem::path& second) {
    struct stat firstInfo {};
    struct stat secondInfo {};
    auto openedFirst = openRegularFile(first, firstInfo);
    if (!openedFirst) return unexpected(openedFirst.error());
    FileDescriptor firstFile(*openedFirst);
    auto openedSecond = openRegularFile(second, secondInfo);
    if (!openedSecond) return unexpected(openedSecond.error());
    FileDescriptor secondFile(*openedSecond);
    if (firstInfo.st_size != secondInfo.st_size) return false;
    std::vector<char> firstBuffer(chunkBytes);
    std::vector<char> secondBuffer(chunkBytes);
    for (;;) {
        // Full chunks keep both files at the same offset; with plain reads, a short read on one
        // side would look like a difference.
        const ssize_t firstRead = readFull(firstFile.get(), firstBuffer.data(), chunkBytes);
        if (firstRead < 0) return failure(first, errno);
        const ssize_t secondRead = readFull(secondFile.get(), secondBuffer.data(), chunkBytes);
        if (secondRead < 0) return failure(second, errno);
        if (firstRead != secondRead) return false;
        // Both files ended together with no difference found; two empty files get here on the
        // first round.
        if (firstRead == 0) return true;
        if (std::memcmp(firstBuffer.data(), secondBuffer.data(), static_cast<std::size_t>(firstRead)) != 0) return false;
    }
}

}  // namespace vindrel
