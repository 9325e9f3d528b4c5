/*
 * Checks how the state store turns events into published snapshots, a saved activity ledger,
 * sessions with a frozen list, and permits that layout changes revoke. Time moves only when a test
 * advances the manual executor, so a delay can be probed just before and exactly at its deadline.
 * make has to run first because the store pointer is empty until then; populate then applies a
 * base inventory, and apply stamps each further event with the store's next sequence. Saves run
 * inline on the caller unless a test passes its own writer.
 */
#include <gtest/gtest.h>

#include "Support/FileInspection.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/WindowRegistryFixtures.hpp"
#include "VindrelCore/Persistence/NotificationNames.hpp"
#include "VindrelCore/Persistence/WindowActivityLedgerStore.hpp"
#include "VindrelCore/Support/Logger.hpp"
#include "VindrelPlatform/Windowing/WindowRegistryStateStore.hpp"

using namespace vindrel;
using namespace vindrel::test_support;
using E = WindowRegistryEvent;

namespace {

const ProcessInstanceID editor = testProcess(42, "org.example.editor");
const ProcessInstanceID viewer = testProcess(43, "org.example.viewer");

// Passes the number to testSeed twice, as window number and as the id behind the node, so window 1
// is found under testNode(1). The given desktops replace whatever testSeed filled in.
WindowRegistryWindowSeed seed(const ProcessInstanceID& process, std::int64_t number, std::set<std::uint64_t> spaces = {1}) {
    WindowRegistryWindowSeed s = testSeed(process, number, static_cast<std::uint64_t>(number));
    s.spaceIDs = std::move(spaces);
    return s;
}

struct StoreTests : ::testing::Test {
    TemporaryDirectory folder;
    // A path inside the temporary folder rather than the folder itself, which lets a test put an
    // ordinary file where the support directory would go. It is built from folder, so folder must
    // be declared first.
    ApplicationPaths paths{folder / "support"};
    std::shared_ptr<ManualExecutor> executor = std::make_shared<ManualExecutor>();
    SerialWorker writer{"StoreTestWriter", SerialWorker::Mode::inlineOnCaller};
    std::shared_ptr<NotificationCenter> center = NotificationCenter::create();
    std::shared_ptr<WindowRegistryStateStore> store;
    std::vector<const void*> historyPosts;
    NotificationObserverToken historyToken;
    std::vector<WindowIndexSnapshot> published;

    // Can be called again to simulate a restart: the new store uses the same paths and executor,
    // while the recorded posts and snapshots carry over. Without a worker the inline writer is
    // used.
    void make(SerialWorker* worker = nullptr) {
        store = WindowRegistryStateStore::create({paths, executor, worker ? worker : &writer, center,
                                                  sequentialUuidGenerator(1u << 20)});
        // Keeps the sender's pointer, so a test can check that a notice came from this very store.
        historyToken = center->addObserver(std::string(NotificationName::vindrelHistoryDidChange), nullptr,
                                           [this](const Notification& n) { historyPosts.push_back(n.object); });
        store->observe([this](const WindowIndexSnapshot& snapshot) { published.push_back(snapshot); });
    }
    WindowRegistryMutation apply(E::Payload payload, bool immediately = false) {
        return store->apply(E{store->nextSequence(), std::move(payload)}, immediately);
    }
    // Two applications with three windows on desktop 1 (window 3 of the editor also on 2).
    void populate() {
        E::InventoryReconciled inventory;
        inventory.applications = {{editor, testApplication(editor, "Editor")}, {viewer, testApplication(viewer, "Viewer")}};
        inventory.windows = {seed(editor, 1), seed(editor, 3, {1, 2}), seed(viewer, 2)};
        inventory.currentSpaceIDs = {1};
        // Published at once and then cleared from the record, so a test counts just the publishes
        // it causes itself.
        apply(inventory, true);
        published.clear();
    }
    // The owner follows from populate: window 2 belongs to the viewer, other numbers go to the
    // editor.
    E::WindowFocused focus(std::int64_t number, double at) {
        const auto& process = number == 2 ? viewer : editor;
        return E::WindowFocused{seed(process, number), testDate(at), true};
    }
    // Reads the file through a separate ledger store, so the count reflects what was written and
    // not what the tested store holds in memory.
    std::size_t ledgerEntriesOnDisk() const { return WindowActivityLedgerStore(paths).load().entries.size(); }
};

}  // namespace

TEST_F(StoreTests, BurstsPublishOnce16msAfterTheFirstChange) {
    make();
    populate();
    // Changes arrive at 0, 5 and 10 ms and the loop ends at 15 ms. The publish is due at 16 ms,
    // counted from the first change; counted from the last it would come at 26 ms.
    for (int i = 0; i < 3; ++i) {
        WindowRegistryWindowSeed retitled = seed(editor, 1);
        retitled.title = "Draft " + std::to_string(i);
        retitled.observedAt = testDate(1001 + i);
        EXPECT_TRUE(apply(E::WindowUpsert{retitled}).changed);
        executor->advance(0.005);
    }
    EXPECT_TRUE(published.empty());
    executor->advance(0.0009);
    EXPECT_TRUE(published.empty());
    executor->advance(0.0001);  // 16 ms after the first event
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(store->cache().currentSnapshot(), published[0]);
    EXPECT_TRUE(store->cache().hasLoadedSnapshot());
    // The one publish must carry the state at publish time, so the title from the last change is
    // expected and not the one that started the timer.
    bool sawLastTitle = false;
    for (const auto& item : published[0].windows) sawLastTitle |= item.title == "Draft 2";
    EXPECT_TRUE(sawLastTitle);

    // An immediate publish replaces the pending one; an event that changes nothing does nothing.
    WindowRegistryWindowSeed retitled = seed(editor, 1);
    retitled.title = "Later";
    retitled.observedAt = testDate(1100);
    apply(E::WindowUpsert{retitled});
    apply(E::FrontmostProcessChanged{42}, true);
    // Two in total: the coalesced publish from before and the immediate one. The retitle's own
    // pending publish was absorbed.
    EXPECT_EQ(published.size(), 2u);
    EXPECT_FALSE(store->hasPendingPublish());
    // Process 42 is already frontmost, so nothing changes and nothing is scheduled; the second
    // that passes next adds no publish.
    EXPECT_FALSE(apply(E::FrontmostProcessChanged{42}).changed);
    executor->advance(1);
    EXPECT_EQ(published.size(), 2u);
    // Titles and the frontmost process are not part of the ledger, so none of these events
    // scheduled a save.
    EXPECT_FALSE(store->hasPendingLedgerSave());
}

TEST_F(StoreTests, LedgerChangesSaveOnce400msAfterTheLastAndPostTheHistoryNotice) {
    make();
    populate();
    // Focus alternates between windows 1 and 2 every 100 ms, with the last change at 0.9 s and the
    // clock at 1.0 s afterwards. Each change restarts the 400 ms wait, so the save falls at 1.3 s;
    // the steps below stop at 1.299 s and then reach it.
    for (int i = 0; i < 10; ++i) {
        EXPECT_TRUE(apply(focus(i % 2 == 0 ? 1 : 2, 2000 + i), true).activityChanged);
        executor->advance(0.1);
    }
    EXPECT_FALSE(std::filesystem::exists(paths.windowActivityFile()));
    executor->advance(0.299);
    EXPECT_FALSE(std::filesystem::exists(paths.windowActivityFile()));
    EXPECT_TRUE(historyPosts.empty());
    executor->advance(0.001);
    // Ten changes leave two entries, one for each window that was focused.
    EXPECT_EQ(ledgerEntriesOnDisk(), 2u);
    EXPECT_EQ(historyPosts, std::vector<const void*>{store.get()});
    EXPECT_FALSE(store->hasPendingLedgerSave());
    executor->advance(5);
    EXPECT_EQ(historyPosts.size(), 1u);

    // A restarted store continues the sequence above the saved ledger's.
    const std::uint64_t highest = store->state().activityLedger().maximumFocusSequence();
    EXPECT_GT(highest, 0u);
    make();
    EXPECT_EQ(store->nextSequence(), highest + 1);
    EXPECT_EQ(store->state().activityLedger().entries.size(), 2u);
}

TEST_F(StoreTests, StopSavesTheCurrentLedgerAtOnceWithoutNotice) {
    make();
    populate();
    apply(focus(1, 2000), true);
    // Half of the 400 ms wait is over, so the save is still pending when the store stops.
    executor->advance(0.2);
    store->beginSession();
    store->stopAndPersist();
    EXPECT_EQ(ledgerEntriesOnDisk(), 1u);
    EXPECT_EQ(store->cache().activeSessionCount(), 0);
    // Deleting the file makes a late write visible: if the pending save still ran within the next
    // second, the file would reappear.
    std::filesystem::remove(paths.windowActivityFile());
    executor->advance(1);
    EXPECT_FALSE(std::filesystem::exists(paths.windowActivityFile()));  // the cancelled save never writes
    EXPECT_TRUE(historyPosts.empty());
}

TEST_F(StoreTests, ASaveHandedToTheWriterBeforeTheStopNeverLandsAfterIt) {
    // Holds its jobs until told to run them, which leaves a gap between handing over a save and
    // writing it.
    SerialWorker manualWriter("StoreManualWriter", SerialWorker::Mode::manual);
    make(&manualWriter);
    populate();
    apply(focus(1, 2000), true);
    executor->advance(0.4);  // the delayed save of one entry is waiting on the writer
    EXPECT_EQ(manualWriter.pendingCount(), 1u);
    // Memory now has two entries while the queued save carries one. Had that save landed last, the
    // file would fall back to one entry.
    apply(focus(2, 2001), true);
    store->stopAndPersist();  // runs the writer's queue in order, then its own save
    EXPECT_EQ(ledgerEntriesOnDisk(), 2u);
    manualWriter.runPending();
    executor->advance(1);
    EXPECT_EQ(ledgerEntriesOnDisk(), 2u);
    // The older save did run during the stop, but its history notice is not posted once the store
    // has stopped.
    EXPECT_TRUE(historyPosts.empty());
}

TEST_F(StoreTests, AnUnreadableLedgerIsLoggedAndKeptAsideBeforeTheNextSave) {
    ScopedLogCapture log;
    // Has to be in place before make, since the ledger is loaded when the store is created.
    writeText(paths.windowActivityFile(), "{ not json: \"Secret title\"");
    make();
    EXPECT_EQ(store->nextSequence(), 1u);
    ASSERT_EQ(log.sink().entries().size(), 1u);
    EXPECT_EQ(log.sink().entries()[0].level, LogLevel::error);
    EXPECT_NE(log.sink().messages()[0].find("window-activity.json"), std::string::npos);
    // The log may name the file but must not quote its content, because a ledger can hold window
    // titles.
    EXPECT_EQ(log.sink().messages()[0].find("Secret"), std::string::npos);

    populate();
    apply(focus(1, 2000), true);
    executor->advance(0.4);
    EXPECT_EQ(ledgerEntriesOnDisk(), 1u);
    std::vector<std::filesystem::path> copies;
    // The recovery copy is matched by prefix, as the rest of its name is not fixed here.
    for (const auto& entry : std::filesystem::directory_iterator(paths.baseDirectory))
        if (entry.path().filename().string().starts_with("window-activity-recovery-")) copies.push_back(entry.path());
    ASSERT_EQ(copies.size(), 1u);
    // The copy keeps the unreadable text exactly, while the regular file now holds a valid ledger
    // with one entry.
    EXPECT_EQ(contentOf(copies[0]), "{ not json: \"Secret title\"");
}

TEST_F(StoreTests, AFailedSaveIsLoggedAndTheNextChangeSavesAgain) {
    ScopedLogCapture log;
    writeText(paths.baseDirectory, "a file where the support folder belongs");  // unwritable, even for root
    make();
    populate();
    apply(focus(1, 2000), true);
    executor->advance(0.4);
    EXPECT_TRUE(historyPosts.empty());
    // A failed save is not rescheduled by itself; the ledger stays in memory until another change
    // starts a new wait.
    EXPECT_FALSE(store->hasPendingLedgerSave());
    ASSERT_EQ(log.sink().entries().size(), 1u);
    EXPECT_EQ(log.sink().entries()[0].level, LogLevel::error);
    // Finding the prefix at position 0 is a starts-with check; the text after the bracket depends
    // on the system's error.
    EXPECT_EQ(log.sink().messages()[0].rfind("Could not save window-activity.json (", 0), 0u);

    std::filesystem::remove(paths.baseDirectory);
    apply(focus(2, 2001), true);
    executor->advance(0.4);
    // Both entries arrive, so the change whose save failed was not lost.
    EXPECT_EQ(ledgerEntriesOnDisk(), 2u);
    EXPECT_EQ(historyPosts.size(), 1u);
}

TEST_F(StoreTests, SessionsFreezeTheListUntilTheLastEnds) {
    make();
    populate();
    WindowRegistryWindowSeed retitled = seed(editor, 1);
    retitled.title = "Pending";
    retitled.observedAt = testDate(1100);
    apply(E::WindowUpsert{retitled});  // a coalesced publish is pending
    const WindowIndexSnapshot first = store->beginSession();
    // Opening the session refreshed the cached list without telling observers, and it left the
    // coalesced publish waiting.
    EXPECT_TRUE(store->hasPendingPublish());
    EXPECT_TRUE(published.empty());
    bool fresh = false;
    for (const auto& item : first.windows) fresh |= item.title == "Pending";
    EXPECT_TRUE(fresh);  // the first session refreshed the cache from the state
    retitled.title = "Not in the session";
    retitled.observedAt = testDate(1101);
    store->apply(E{store->nextSequence(), E::WindowUpsert{retitled}}, false);
    EXPECT_EQ(store->beginSession(), first);  // a nested session gets the cached list
    EXPECT_EQ(store->cache().activeSessionCount(), 2);
    store->endSession();
    store->endSession();
    // One end more than there were begins; the count must stop at zero.
    store->endSession();
    EXPECT_EQ(store->cache().activeSessionCount(), 0);

    for (int i = 0; i < 3; ++i) store->beginSession();
    published.clear();
    // Closes all three sessions in one call and publishes once, which also takes the place of the
    // publish still pending from the retitles.
    store->abortSessionsAndPublish();
    EXPECT_EQ(store->cache().activeSessionCount(), 0);
    EXPECT_EQ(published.size(), 1u);
    EXPECT_FALSE(store->hasPendingPublish());

    // Observers added or removed while one is called change the table, not the call in progress.
    int lateCalls = 0;
    std::optional<Uuid> removed;
    // Captures by reference because the token to remove is assigned after this observer is
    // registered; it is read when the publish calls in.
    const Uuid adder = store->observe([&](const WindowIndexSnapshot&) {
        store->removeObserver(removed);
        store->observe([&](const WindowIndexSnapshot&) { ++lateCalls; });
    });
    removed = store->observe([](const WindowIndexSnapshot&) {});
    store->removeObserver(std::nullopt);
    store->publishNow();
    // The observer added during this publish was not part of the round in progress. The next
    // publish, with the adder gone, calls it exactly once.
    EXPECT_EQ(lateCalls, 0);
    store->removeObserver(adder);
    // Removing a token that is already gone has no effect.
    store->removeObserver(adder);
    store->publishNow();
    EXPECT_EQ(lateCalls, 1);
}

TEST_F(StoreTests, PermitsAreRevokedByLayoutChangesOnly) {
    make();
    populate();
    // 42 is the editor's process id, so this permit depends on the layout of the editor's windows.
    // A new title and a move of the viewer's window leave it valid.
    auto permit = store->issueFrontmostFallbackPermit(42);
    WindowRegistryWindowSeed retitled = seed(editor, 1);
    retitled.title = "Renamed";
    retitled.observedAt = testDate(1100);
    apply(E::WindowUpsert{retitled});
    apply(E::WindowUpsert{seed(viewer, 2, {3})});  // another process moved
    EXPECT_FALSE(permit->isRevoked());
    // Window 3 was on desktops 1 and 2 and is now on 2 alone, a layout change within the permit's
    // own process.
    apply(E::WindowUpsert{seed(editor, 3, {2})});  // one of its windows moved
    EXPECT_TRUE(permit->isRevoked());

    auto current = store->issueFrontmostFallbackPermit(42);
    E::InventoryReconciled desktopSwitch;
    desktopSwitch.applications = {{editor, testApplication(editor, "Editor")}, {viewer, testApplication(viewer, "Viewer")}};
    desktopSwitch.currentSpaceIDs = {2};
    apply(desktopSwitch);
    EXPECT_TRUE(current->isRevoked());

    // A finished permit is dropped at the next issue, unrevoked; a transition revokes every watched one.
    auto finished = store->issueFrontmostFallbackPermit(43);
    finished->finish();
    auto watched = store->issueFrontmostFallbackPermit(43);
    apply(E::WindowUpsert{seed(viewer, 2, {4})});
    EXPECT_FALSE(finished->isRevoked());
    EXPECT_TRUE(watched->isRevoked());
    // None of the seeded processes has id 99. The permit is still issued, and the explicit
    // revocation reaches it without any layout event.
    auto another = store->issueFrontmostFallbackPermit(99);
    store->revokeFrontmostFallbackPermits();
    EXPECT_TRUE(another->isRevoked());
    EXPECT_FALSE(finished->isRevoked());
}

TEST_F(StoreTests, ContainsWindowNeedsTheSameNodeProcessInstanceAndNumber) {
    make();
    populate();
    WindowIdentity known;
    known.nodeID = testNode(1);
    known.processInstanceID = editor;
    known.windowNumber = 1;
    // Bundle identifier and title differ from the seeded window on purpose: they take no part in
    // the match.
    known.bundleIdentifier = "ignored";
    known.fallbackTitle = "ignored";
    EXPECT_TRUE(store->containsWindow(known));

    struct Case {
        const char* name;
        std::function<void(WindowIdentity&)> change;
    };
    // Each case alters one field of an identity that matches, so a failure points at that field.
    // The other process instance keeps process id 42, which shows that the id alone is not enough.
    const std::vector<Case> cases{
        {"no node", [](WindowIdentity& id) { id.nodeID.reset(); }},
        {"unknown node", [](WindowIdentity& id) { id.nodeID = testNode(77); }},
        {"other process instance", [](WindowIdentity& id) { id.processInstanceID = testProcess(42, "org.example.other"); }},
        {"no process instance", [](WindowIdentity& id) { id.processInstanceID.reset(); }},
        {"number on one side only", [](WindowIdentity& id) { id.windowNumber.reset(); }},
        {"other number", [](WindowIdentity& id) { id.windowNumber = 5; }},
    };
    for (const Case& c : cases) {
        WindowIdentity identity = known;
        c.change(identity);
        EXPECT_FALSE(store->containsWindow(identity)) << c.name;
    }

    // Both numbers absent count as equal.
    WindowRegistryWindowSeed unnumbered = seed(editor, 9);
    unnumbered.nativeWindowNumber.reset();
    unnumbered.source = WindowItemSource::accessibility;
    apply(E::WindowUpsert{unnumbered});
    WindowIdentity withoutNumber = known;
    withoutNumber.nodeID = testNode(9);
    withoutNumber.windowNumber.reset();
    // Compared with the state and not with a fixed true: the lookup must succeed exactly when the
    // state kept the window that has no number.
    EXPECT_EQ(store->containsWindow(withoutNumber), store->state().window(testNode(9)).has_value());
}
