/*
 * Binds the learned query memory to one history file and one date encoding, and hands loading,
 * saving, clearing and recording on to the same underlying store.
 */
#include "VindrelCore/Persistence/SearchMemoryStore.hpp"

#include <utility>

namespace vindrel {

// The file name is taken from paths_, which is declared before store_ and so already holds the
// moved paths.
SearchMemoryStore::SearchMemoryStore(ApplicationPaths paths)
    : paths_(std::move(paths)),
      store_(HistoryFile(paths_.baseDirectory, paths_.searchMemoryFile()), JsonCoding{JsonDateEncoding::iso8601}) {}

SearchMemory SearchMemoryStore::load() const { return store_.load(); }

void SearchMemoryStore::save(const SearchMemory& memory) const { store_.save(memory); }

void SearchMemoryStore::clear() const { store_.clear(); }

SearchMemory SearchMemoryStore::record(std::string_view query, const WindowItem& item, Date at) const {
    return store_.update([&](SearchMemory& memory) { memory.record(query, item, at); });
}

}  // namespace vindrel
