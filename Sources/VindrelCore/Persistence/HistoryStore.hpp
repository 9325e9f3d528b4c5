#pragma once

#include <concepts>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "VindrelCore/Persistence/ApplicationPaths.hpp"
#include "VindrelCore/Support/Json.hpp"
#include "VindrelCore/Support/SerialWorker.hpp"
#include "VindrelCore/Support/Uuid.hpp"

namespace vindrel {

// One history file in the support folder, read and written as JSON, without the record type.
// A missing file is no error; an unreadable one is copied aside before anything replaces it.
class HistoryFile {
public:
    static constexpr std::size_t maximumFileBytes = 16 * 1024 * 1024;

    HistoryFile(std::filesystem::path folder, std::filesystem::path file, UuidGenerator makeUuid = randomUuidGenerator());

    const std::filesystem::path& folder() const { return folder_; }
    const std::filesystem::path& file() const { return file_; }

    // The parsed document, or nothing when there is no file. Throws FileSystemError or JsonDecodeError.
    std::optional<Json> readDocument() const;
    // Runs the check, which reads the current file the way its owner does; when that throws
    // FileSystemError or JsonDecodeError, copies the file to "<name>-recovery-<UUID>.json" (0600)
    // unless such a copy with the same bytes exists already, and logs one line. Throws
    // FileSystemError when the copy cannot be made.
    void preserveIfUnreadable(const std::function<void()>& readCurrentFile) const;
    // Creates the folder (0700) and replaces the file whole (0600, atomically). Throws FileSystemError.
    void writeDocument(const Json& document) const;
    // Removes the file when there is one. Throws FileSystemError.
    void remove() const;

    // Every change of a history file in this process runs on this one worker, so two changes of
    // one file never interleave and no change is lost.
    static SerialWorker& writer();

private:
    std::optional<std::filesystem::path> copyWithSameContent(const std::string& prefix) const;

    std::filesystem::path folder_;
    std::filesystem::path file_;
    UuidGenerator makeUuid_;
};

// A history record kept whole in one file: a value with a JSON form, equality and an empty value, which
// drops on reading whatever its own trimming would never keep (`keepInUse`), so that a damaged or
// hand-made file can neither stall start-up nor slow every use of the record.
template <class Record>
concept HistoryRecord = JsonRecord<Record> && std::equality_comparable<Record> &&
                        std::default_initializable<Record> && requires(Record& record) { record.keepInUse(); };

// Loads, saves and changes one history record. Keeps no state between calls beyond its configuration.
template <HistoryRecord Record>
class HistoryStore {
public:
    HistoryStore(HistoryFile file, JsonCoding coding) : file_(std::move(file)), coding_(coding) {}

    const HistoryFile& file() const { return file_; }

    // The empty record when there is no file; nothing is created.
    Record load() const {
        const std::optional<Json> document = file_.readDocument();
        if (!document) return Record{};
        Record record;
        try {
            record = Record::fromJson(JsonDecoder(*document, coding_));
        } catch (const Json::exception& error) {
            throw JsonDecodeError({}, error.what());
        }
        record.keepInUse();
        return record;
    }

    void save(const Record& record) const {
        HistoryFile::writer().submitAndWait([&] { saveOnWriter(record); });
    }

    void clear() const {
        HistoryFile::writer().submitAndWait([&] { file_.remove(); });
    }

    // Loads the record, applies the change to a copy and saves the copy when it differs; returns the
    // copy. A file that cannot be read fails the call and stays as it is.
    template <class Change>
        requires std::invocable<Change&, Record&>
    Record update(Change change) const {
        return HistoryFile::writer().submitAndWait([&] {
            const Record loaded = load();
            Record changed = loaded;
            change(changed);
            if (!(changed == loaded)) saveOnWriter(changed);
            return changed;
        });
    }

private:
    void saveOnWriter(const Record& record) const {
        file_.preserveIfUnreadable([this] { (void)load(); });
        file_.writeDocument(record.toJson(coding_));
    }

    HistoryFile file_;
    JsonCoding coding_;
};

}  // namespace vindrel
