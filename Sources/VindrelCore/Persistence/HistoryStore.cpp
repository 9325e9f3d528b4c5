/*
 * Reads, replaces and removes one JSON history file, and keeps a copy of a damaged one before it
 * is overwritten. When saving, HistoryStore first calls preserveIfUnreadable and then
 * writeDocument; an exception from the first stops the second, so damaged bytes are not lost.
 * Failures of the file helpers are turned into FileSystemError. The functions take no lock
 * themselves: changes rely on running on the shared writer.
 */
#include "VindrelCore/Persistence/HistoryStore.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "VindrelCore/Support/AtomicFile.hpp"
#include "VindrelCore/Support/Logger.hpp"

namespace vindrel {

HistoryFile::HistoryFile(std::filesystem::path folder, std::filesystem::path file, UuidGenerator makeUuid)
    : folder_(std::move(folder)), file_(std::move(file)), makeUuid_(std::move(makeUuid)) {}

std::optional<Json> HistoryFile::readDocument() const {
    auto bytes = readRegularFile(file_, maximumFileBytes);
    if (!bytes) {
        // Only a missing file counts as no history. Any other read failure must throw, or the
        // caller would take it for an empty record and could save over the real one.
        if (bytes.error().isFileNotFound()) return std::nullopt;
        throw FileSystemError(bytes.error());
    }
    return parseJson(*bytes, {maximumFileBytes});
}

void HistoryFile::preserveIfUnreadable(const std::function<void()>& readCurrentFile) const {
    // A missing file reads without an exception and so needs no copy. Exceptions of other types
    // pass through and also stop the save.
    try {
        readCurrentFile();
        return;
    } catch (const FileSystemError&) {
    } catch (const JsonDecodeError&) {
    }
    // For search-memory.json the prefix is "search-memory-recovery-".
    const std::string prefix = file_.stem().string() + "-recovery-";
    // Repeated failed saves over the same damage keep one copy of it, not one each.
    if (const auto existing = copyWithSameContent(prefix)) {
        Logger("Persistence").notice("The unreadable " + file_.filename().string() + " is already kept as " +
                                     existing->filename().string() + ".");
        return;
    }
    const std::filesystem::path copy = file_.parent_path() / (prefix + makeUuid_().uuidString() + ".json");
    auto copied = copyFileExclusively(file_, copy, privateFileMode);
    if (!copied) {
        Logger("Persistence").error("Did not replace the unreadable " + file_.filename().string() +
                                    ": it could not be copied aside (" + copied.error().message + ").");
        // Throwing here keeps the caller from going on to overwrite the only copy of the damaged
        // file.
        throw FileSystemError(copied.error());
    }
    Logger("Persistence").notice("Kept the unreadable " + file_.filename().string() + " as " +
                                 copy.filename().string() + " before replacing it.");
}

std::optional<std::filesystem::path> HistoryFile::copyWithSameContent(const std::string& prefix) const {
    std::error_code error;
    // Uses the error-code forms, so a folder that cannot be listed ends the search without a match
    // instead of throwing.
    for (std::filesystem::directory_iterator item(file_.parent_path(), error), end; !error && item != end;
         item.increment(error)) {
        const std::string name = item->path().filename().string();
        if (!name.starts_with(prefix) || !name.ends_with(".json")) continue;
        // A copy that cannot be read is no match; a fresh one is made instead.
        if (auto same = haveSameContent(file_, item->path()); same && *same) return item->path();
    }
    return std::nullopt;
}

void HistoryFile::writeDocument(const Json& document) const {
    if (auto created = createPrivateDirectory(folder_); !created)
        throw FileSystemError(created.error());
    auto written = writeFileAtomically(file_, dumpJson(document, true), privateFileMode);
    if (!written) throw FileSystemError(written.error());
}

void HistoryFile::remove() const {
    // Only a file is removed: a folder in its place is an error, not something to delete.
    if (::unlink(file_.c_str()) == 0) return;
    // Saved at once, since building the path string and message below may change errno.
    const int code = errno;
    FileError error{file_.string(), code, std::strerror(code)};
    if (!error.isFileNotFound()) throw FileSystemError(std::move(error));
}

SerialWorker& HistoryFile::writer() {
    // Created on first use and shared by all HistoryFile objects, so changes to different history
    // files also run one after another.
    static SerialWorker worker("HistoryWriter");
    return worker;
}

}  // namespace vindrel
