#pragma once

#include "VindrelCore/Domain/History/WindowActivityLedger.hpp"
#include "VindrelCore/Persistence/ApplicationPaths.hpp"
#include "VindrelCore/Persistence/HistoryStore.hpp"

namespace vindrel {

// Keeps the focus-recency ledger in "window-activity.json", dates as seconds since 1970.
// Stateless between calls and safe from any thread. Errors are thrown (FileSystemError, JsonDecodeError).
class WindowActivityLedgerStore {
public:
    explicit WindowActivityLedgerStore(ApplicationPaths paths);

    const ApplicationPaths& paths() const { return paths_; }

    // The empty ledger when there is no file; nothing is created.
    WindowActivityLedger load() const;
    // Writes only the entries that can be recognised after a restart (those with a launch date).
    void save(const WindowActivityLedger& ledger) const;

private:
    ApplicationPaths paths_;
    HistoryStore<WindowActivityLedger> store_;
};

}  // namespace vindrel
