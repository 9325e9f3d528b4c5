/*
 * Times the work that follows the release of a hold over 1,000 listed windows: gathering fallback
 * candidates for a row, with and without recording the confirmed choice. A fixture connects the
 * results model, the activation handler and the selection coordinator, with stubs for the registry
 * and the table. Model, state and host must be in place before the session begins. Saves wait on a
 * manual worker and delayed work on a manual executor, and both move on only when the fixture is
 * drained, which happens while the timer is paused.
 */
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "RealisticWindows.hpp"
#include "VindrelApp/Panels/WindowSwitcher/WindowSwitcherSelectionCoordinator.hpp"
#include "VindrelCore/Support/Uuid.hpp"

namespace {

using namespace vindrel;

constexpr int resultCount = 1000;

// A registry that never answers: the benchmark only opens nothing and activates nothing.
class IdleActivationRegistry final : public WindowActivationRegistry {
public:
    // Hands out a real request, so a caller that begins an activation has something to hold;
    // continuing one yields null.
    RequestPointer beginActivationRequest(const WindowItem& item) override { return requests_.begin(item); }
    RequestPointer continueActivationRequest(const RequestPointer&, const WindowItem&) override { return nullptr; }
    void cancelActivationRequest() override {}
    void finishActivationRequest(const RequestPointer&) override {}
    void recordVerifiedFocus(const RequestPointer&, Date, TimeInterval) override {}
    Task<WindowActivationResult> activateWindow(RequestPointer) override { return answer<WindowActivationResult>(); }
    Task<WindowFocusVerificationResult> verifyFocusedWindowWithoutBlocking(RequestPointer) override {
        return answer<WindowFocusVerificationResult>();
    }
    // Gives the caller's own result back unchanged, where the two methods above return an empty
    // one.
    Task<WindowActivationResult> finalizeActivationFailure(RequestPointer, WindowActivationResult result) override {
        return answer<WindowActivationResult>(std::move(result));
    }

private:
    // A coroutine, so that the overrides can return a Task without waiting on anything. Called
    // without an argument it finishes with a default value of T. The parameter is taken by value
    // because the frame must own what it returns.
    template <class T>
    static Task<T> answer(T value = {}) {
        co_return value;
    }
    WindowActivationRequests requests_;
};

// Stands in for the table: it remembers the selected row without scrolling or checking the range.
// Its fixed sizes make 300 / 28, a little over ten rows, visible.
class FixedTable final : public SwitcherSelectionHost {
public:
    std::int64_t selectedRow() const override { return row; }
    void selectRowAndScrollToVisible(std::int64_t selected) override { row = selected; }
    double visibleHeight() const override { return 300; }
    double rowHeight() const override { return 28; }
    std::int64_t row = 0;
};

// A hold session over 1,000 realistic registry windows with a 500-entry search memory, its saves queued on a
// worker that the benchmark drains outside the timed part.
struct ActivationFixture {
    ActivationFixture() {
        std::filesystem::create_directories(folder);
        const auto registry = benchmarks::realisticRegistryWindows(resultCount);
        windows = registry.windows;
        // Every window of every desktop is listed, so the hold lists all of them.
        SearchWindowDataInput input = benchmarks::switcherInputFor(registry);
        // Fills the memory with 500 different queries, \"query 0\" to \"query 499\", each paired
        // with the window of the same index and all recorded at the same time.
        for (int entry = 0; entry < 500; ++entry)
            input.searchMemory.record("query " + std::to_string(entry), windows[static_cast<std::size_t>(entry)],
                                benchmarks::realisticNow());
        model->apply(input);
        const RecentPanelScope scope = RecentPanelScope::allWindows(std::nullopt);
        // Set before the results are updated, because the next line reads the mode back from the
        // shared state.
        state->mode = WindowSwitcherMode::recentHold(scope);
        model->updateResults("", state->mode, scope, windows[0].identity, 1);

        WindowActivationCoordinator::Operations operations;
        WindowSwitcherActivationHandler::Dependencies dependencies;
        dependencies.resultsModel = model;
        dependencies.activationCoordinator =
            std::make_shared<WindowActivationCoordinator>(std::make_shared<IdleActivationRegistry>(), operations);
        dependencies.executor = executor;
        // The same worker that drain() steps, so a save queued by the handler stays queued until
        // then.
        dependencies.persistenceWorker = worker;
        dependencies.notificationCenter = NotificationCenter::create();
        dependencies.showFeedback = [](const std::string&, const std::string&) {};
        handler = WindowSwitcherActivationHandler::make(ApplicationPaths(folder), std::move(dependencies));
        coordinator = std::make_unique<WindowSwitcherSelectionCoordinator>(
            model, WindowSwitcherSelectionCoordinator::Collaborators{nullptr, handler, executor, nullptr, nullptr});
        // The coordinator gets its state and its table before the session starts. The session
        // begins at the first result, so the model must already list at least one.
        coordinator->setState(state);
        coordinator->setHost(&table);
        coordinator->beginSession(model->results().front().item.identity);
    }
    ~ActivationFixture() {
        // Taken down from the user to the used: the coordinator holds the handler, and the folder
        // goes last. The error code overload keeps a failed removal from throwing out of the
        // destructor.
        coordinator.reset();
        handler.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    bool listsEveryWindow() const { return model->results().size() == static_cast<std::size_t>(resultCount); }
    // The queued save and the notification delay, outside the timed part.
    void drain() {
        // The pending save runs first, then the clock moves on by 1 so that work due within that
        // time can run.
        worker->runPending();
        executor->advance(1);
    }

    // A random name for each fixture, so that repeated or parallel runs don't find each other's
    // saved memory.
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("vindrel-benchmark-" + Uuid::random().uuidString());
    std::vector<WindowItem> windows;
    // Comes before the model, whose initializer takes its clock; members are initialized in the
    // order they are declared.
    std::shared_ptr<ManualExecutor> executor = std::make_shared<ManualExecutor>();
    std::shared_ptr<SerialWorker> worker = std::make_shared<SerialWorker>("benchmark.search-memory", SerialWorker::Mode::manual);
    std::shared_ptr<WindowSwitcherResultsModel> model = std::make_shared<WindowSwitcherResultsModel>(executor->clock());
    std::shared_ptr<WindowSwitcherState> state = std::make_shared<WindowSwitcherState>();
    std::shared_ptr<WindowSwitcherActivationHandler> handler;
    // Declared before the coordinator, which is given its address, and so destroyed after it.
    FixedTable table;
    std::unique_ptr<WindowSwitcherSelectionCoordinator> coordinator;
};

// What the main thread does when a hold is released on a window whose choice is then confirmed: the fallback
// candidates over every result, and the choice recorded in the 500-entry memory with its save queued.
void BM_SwitcherConfirmedChoiceWithFallbackCandidates(benchmark::State& state) {
    ActivationFixture fixture;
    // Leaves before the loop when the list is short, since the time depends on how many results
    // are passed over.
    if (!fixture.listsEveryWindow()) return state.SkipWithError("the hold does not list every window");
    std::size_t next = 0;
    for (auto _ : state) {
        // Walks the rows in order and starts again after 999, so the cost is averaged over near
        // and far rows.
        const auto row = static_cast<std::int64_t>(next++ % resultCount);
        const std::vector<WindowItem> candidates = fixture.coordinator->holdFallbackCandidates(row);
        benchmark::DoNotOptimize(candidates.data());
        // 600 query names meet 500 preloaded ones, so both cases are measured: row 50 repeats a
        // stored query, while row 550 brings one the preload did not record. Row 650 becomes
        // \"query 50\" again, now with another window.
        fixture.handler->recordConfirmedActivation(fixture.model->results()[static_cast<std::size_t>(row)].item,
                                                   "query " + std::to_string(row % 600));
        // The save is queued within the timed part but run outside it. Draining in each pass also
        // keeps queued saves from piling up.
        state.PauseTiming();
        fixture.drain();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SwitcherConfirmedChoiceWithFallbackCandidates)->Unit(benchmark::kMicrosecond);

// The candidates alone: one pass over the results in the direction of travel.
void BM_SwitcherHoldFallbackCandidates(benchmark::State& state) {
    ActivationFixture fixture;
    if (!fixture.listsEveryWindow()) return state.SkipWithError("the hold does not list every window");
    std::size_t next = 0;
    for (auto _ : state) {
        // The same walk over the rows as above, without the recording; nothing is queued here, so
        // no drain is needed.
        const auto candidates = fixture.coordinator->holdFallbackCandidates(static_cast<std::int64_t>(next++ % resultCount));
        benchmark::DoNotOptimize(candidates.data());
    }
}
BENCHMARK(BM_SwitcherHoldFallbackCandidates)->Unit(benchmark::kMicrosecond);

}  // namespace
