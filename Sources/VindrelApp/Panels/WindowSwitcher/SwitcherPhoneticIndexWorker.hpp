#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "VindrelCore/Domain/Models/WindowItem.hpp"
#include "VindrelCore/Domain/Search/SearchPhoneticIndex.hpp"
#include "VindrelCore/Support/SerialWorker.hpp"
#include "VindrelCore/Support/Task.hpp"

namespace vindrel {

// Keeps the romanised aliases of the window list's texts current away from the main thread: one serial
// worker owns the index, so two rebuilds never overlap and each text is transliterated once.
class SwitcherPhoneticIndexWorker {
public:
    explicit SwitcherPhoneticIndexWorker(SerialWorker::Mode mode = SerialWorker::Mode::thread,
                                         SearchPhoneticIndex index = SearchPhoneticIndex());

    // Runs on the worker: the index updated for the items' application names and titles.
    static Task<std::optional<SearchPhoneticIndex>> prepare(std::shared_ptr<SwitcherPhoneticIndexWorker> worker,
                                                            std::vector<WindowItem> items);

    SerialWorker& worker() { return worker_; }

private:
    SearchPhoneticIndex update(const std::vector<WindowItem>& items);

    SearchPhoneticIndex index_;
    SerialWorker worker_;
};

}  // namespace vindrel
