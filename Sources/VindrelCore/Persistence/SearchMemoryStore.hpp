#pragma once

#include <string_view>

#include "VindrelCore/Domain/Models/WindowItem.hpp"
#include "VindrelCore/Domain/Search/SearchMemory.hpp"
#include "VindrelCore/Persistence/ApplicationPaths.hpp"
#include "VindrelCore/Persistence/HistoryStore.hpp"
#include "VindrelCore/Support/Date.hpp"

namespace vindrel {

// Keeps the learned query memory in "search-memory.json", dates as whole-second ISO 8601 text.
// Stateless between calls and safe from any thread: every change runs on the history writer, so
// choices recorded at the same time are all kept. Errors are thrown (FileSystemError, JsonDecodeError).
class SearchMemoryStore {
public:
    explicit SearchMemoryStore(ApplicationPaths paths);

    const ApplicationPaths& paths() const { return paths_; }

    // The empty memory when there is no file; nothing is created.
    SearchMemory load() const;
    void save(const SearchMemory& memory) const;
    // Deletes the file; nothing to do when there is none.
    void clear() const;
    // Notes that the query led to the window and writes the file only when the memory changed.
    // Returns the memory as recorded; a file that cannot be read fails the call and stays as it is.
    SearchMemory record(std::string_view query, const WindowItem& item, Date at) const;

private:
    ApplicationPaths paths_;
    HistoryStore<SearchMemory> store_;
};

}  // namespace vindrel
