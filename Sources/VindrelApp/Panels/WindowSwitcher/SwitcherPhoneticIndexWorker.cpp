/*
 * Rebuilds a phonetic search index for a list of windows on a serial worker: prepare() queues
 * update() there, awaits it and returns a copy of the index, while the original stays behind for
 * the next rebuild.
 */
#include "VindrelApp/Panels/WindowSwitcher/SwitcherPhoneticIndexWorker.hpp"

#include <unordered_set>

#include "VindrelCore/Support/OnWorker.hpp"

namespace vindrel {

SwitcherPhoneticIndexWorker::SwitcherPhoneticIndexWorker(SerialWorker::Mode mode, SearchPhoneticIndex index)
    : index_(std::move(index)), worker_("Vindrel.SwitcherPhoneticIndex", mode) {}

SearchPhoneticIndex SwitcherPhoneticIndexWorker::update(const std::vector<WindowItem>& items) {
    // Ten windows of one application add its name once.
    std::unordered_set<std::string> texts;
    for (const WindowItem& item : items) {
        texts.insert(item.applicationName);
        texts.insert(item.title);
    }
    index_.update(texts);
    return index_;
}

Task<std::optional<SearchPhoneticIndex>> SwitcherPhoneticIndexWorker::prepare(
    std::shared_ptr<SwitcherPhoneticIndexWorker> worker, std::vector<WindowItem> items) {
    if (!worker) co_return std::nullopt;
    // The captured shared pointer keeps the index and its worker alive until the queued rebuild
    // has run.
    auto rebuild = onWorker(worker->worker_, [worker, items = std::move(items)] { return worker->update(items); });
    auto index = co_await rebuild;
    co_return index;
}

}  // namespace vindrel
