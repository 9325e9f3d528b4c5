/*
 * Ties the focus-recency ledger to its history file; saving passes on a reduced copy, so a load
 * after a save can return fewer entries than the ledger in memory.
 */
#include "VindrelCore/Persistence/WindowActivityLedgerStore.hpp"

#include <utility>

namespace vindrel {

WindowActivityLedgerStore::WindowActivityLedgerStore(ApplicationPaths paths)
    : paths_(std::move(paths)),
      store_(HistoryFile(paths_.baseDirectory, paths_.windowActivityFile()),
             JsonCoding{JsonDateEncoding::secondsSince1970}) {}

WindowActivityLedger WindowActivityLedgerStore::load() const { return store_.load(); }

void WindowActivityLedgerStore::save(const WindowActivityLedger& ledger) const { store_.save(ledger.persistable()); }

}  // namespace vindrel
