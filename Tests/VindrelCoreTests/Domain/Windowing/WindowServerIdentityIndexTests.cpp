/*
 * Exercises the index that ties observed window numbers to top-level windows, native keys and
 * process instances. Most tests start from one small inventory, change the index through its
 * calls, then read its maps and sets back. State carries over from step to step within a test, so
 * the order of calls matters: later expectations count on windows merged, deferred or remembered
 * earlier. Windows and remembered processes are separate state, and several checks confirm that
 * changing one leaves the other alone.
 */
#include <gtest/gtest.h>

#include "VindrelCore/Domain/Windowing/WindowServerIdentityIndex.hpp"

using namespace vindrel;

namespace {

using Index = WindowServerIdentityIndex;
// The two editor instances share bundle identifier and pid 10 and differ only in date. That lets
// the tests tell a comparison of whole instances from one by pid. Giving them different pids would
// make the relaunch checks pass for the wrong reason.
const ProcessInstanceID editor("com.example.Editor", 10, Date{100});
const ProcessInstanceID editorRelaunched("com.example.Editor", 10, Date{200});
const ProcessInstanceID mail("com.example.Mail", 20, Date{300});

NativeWindowKey key(const ProcessInstanceID& instance, std::int64_t number) { return {instance, number}; }

// Top-level windows 1 and 2 of the editor, 3 of mail; 11 is a child of 1.
Index::InventoryIdentities inventory() {
    Index::InventoryIdentities identities;
    identities.canonicalWindowIDByObservedWindowID = {{1, 1}, {2, 2}, {3, 3}, {11, 1}};
    identities.nativeKeyByWindowID = {{1, key(editor, 1)}, {2, key(editor, 2)}, {3, key(mail, 3)}};
    // 90 and 80 appear in neither map above, so checks on these two sets are independent of window
    // lookups and purges.
    identities.ignoredOwnWindowIDs = {90};
    identities.nonApplicationWindowIDs = {80};
    return identities;
}

Index installed() {
    Index index;
    // The process list is empty, so no process is remembered yet; tests that need one call
    // rememberProcess themselves.
    index.install(inventory(), {}, true);
    return index;
}

}  // namespace

TEST(WindowServerIdentityIndexTests, LookupsFoldChildrenOntoTheirTopLevelWindow) {
    Index index = installed();
    EXPECT_EQ(index.canonicalWindowID(11), 1u);
    // An unknown number comes back unchanged as its own canonical ID, while the key lookups answer
    // nullopt.
    EXPECT_EQ(index.canonicalWindowID(55), 55u);
    EXPECT_EQ(index.nativeKeyForObserved(11), key(editor, 1));
    // This lookup does not fold: 11 holds no key of its own, only the one reached through window
    // 1.
    EXPECT_EQ(index.nativeKeyForCanonical(11), std::nullopt);
    EXPECT_TRUE(index.isStableTopLevel(1, key(editor, 1)));
    EXPECT_FALSE(index.isStableTopLevel(1, key(editor, 2)));
    // The key is right for the window 11 folds onto, but a child is never a stable top level.
    EXPECT_FALSE(index.isStableTopLevel(11, key(editor, 1)));
    EXPECT_EQ(index.relatedWindowIDs(1), (std::set<Index::WindowID>{1, 11}));
    EXPECT_EQ(index.relatedWindowIDs(77), (std::set<Index::WindowID>{77}));

    // A child of a folded child lands on the top-level window and loses its non-application mark.
    index.markNonApplicationWindow(12);
    // The parent is resolved first: 11 folds onto 1, so 12 is recorded under 1 and not under 11.
    EXPECT_EQ(index.mapChild(12, 11), 1u);
    EXPECT_FALSE(index.nonApplicationWindowIDs().contains(12));
    EXPECT_EQ(index.relatedWindowIDs(1), (std::set<Index::WindowID>{1, 11, 12}));
    // A parent with a key but no canonical entry is its own top level.
    Index::InventoryIdentities keyOnly;
    keyOnly.nativeKeyByWindowID = {{4, key(mail, 4)}};
    index.install(keyOnly, {}, false);
    EXPECT_FALSE(index.isStableTopLevel(4, key(mail, 4)));
    EXPECT_EQ(index.mapChild(14, 4), 4u);
    // An unknown parent changes nothing.
    index.markNonApplicationWindow(13);
    EXPECT_EQ(index.mapChild(13, 99), std::nullopt);
    EXPECT_TRUE(index.nonApplicationWindowIDs().contains(13));
    EXPECT_FALSE(index.canonicalWindowIDByObservedWindowID().contains(13));

    const auto pairs = index.observedNativeKeys();
    // Window 4 is absent although it holds a key, because only windows with a canonical entry are
    // listed. Its child 14 does have one, and is listed with the key of 4.
    const std::vector<std::pair<Index::WindowID, NativeWindowKey>> expected{
        {1, key(editor, 1)}, {2, key(editor, 2)}, {3, key(mail, 3)}, {11, key(editor, 1)}, {12, key(editor, 1)}, {14, key(mail, 4)}};
    EXPECT_EQ(pairs, expected);

    // Forgetting a window drops everything folded onto it.
    EXPECT_EQ(index.forget(1), key(editor, 1));
    EXPECT_EQ(index.nativeKeyForObserved(11), std::nullopt);
    EXPECT_FALSE(index.canonicalWindowIDByObservedWindowID().contains(12));
    EXPECT_EQ(index.forget(1), std::nullopt);
}

TEST(WindowServerIdentityIndexTests, DeferredEndsAreConfirmedByARemovingInstall) {
    Index index = installed();
    EXPECT_EQ(index.deferLifecycleEnd(11), key(editor, 1));  // a child: the parent's key, nothing recorded
    EXPECT_TRUE(index.deferredLifecycleEndByWindowID().empty());
    EXPECT_EQ(index.deferLifecycleEnd(55), std::nullopt);
    EXPECT_EQ(index.deferLifecycleEnd(1), key(editor, 1));
    EXPECT_EQ(index.deferLifecycleEnd(2), key(editor, 2));
    EXPECT_EQ(index.deferLifecycleEnd(3), key(mail, 3));
    // Leaves the ends of windows 1 and 2 pending for the installs below.
    index.cancelDeferredLifecycleEnd(3);
    EXPECT_EQ(index.deferredLifecycleEndByWindowID().size(), 2u);

    // A non-removing install merges and never shrinks anything.
    Index::InventoryIdentities partial;
    partial.canonicalWindowIDByObservedWindowID = {{5, 5}};
    partial.nativeKeyByWindowID = {{5, key(mail, 5)}};
    partial.ignoredOwnWindowIDs = {91};
    // A copy, so the merged state can be compared with what was there before the install.
    const Index before = index;
    // Windows 1 and 2 have pending ends and are missing from the partial inventory, yet nothing is
    // reported: absence counts only in a removing install.
    EXPECT_TRUE(index.install(partial, {}, false).empty());
    for (const auto& [id, canonical] : before.canonicalWindowIDByObservedWindowID())
        EXPECT_TRUE(index.canonicalWindowIDByObservedWindowID().contains(id));
    EXPECT_EQ(index.nativeKeyByWindowID().size(), before.nativeKeyByWindowID().size() + 1);
    EXPECT_EQ(index.ignoredOwnWindowIDs(), (std::set<Index::WindowID>{90, 91}));
    EXPECT_EQ(index.nonApplicationWindowIDs(), before.nonApplicationWindowIDs());
    EXPECT_EQ(index.deferredLifecycleEndByWindowID(), before.deferredLifecycleEndByWindowID());

    // Window 1 is gone; window 2 now carries another key; window 3 was withdrawn.
    index.rememberProcess(editor);
    index.rememberProcess(mail);
    Index::InventoryIdentities next;
    next.canonicalWindowIDByObservedWindowID = {{2, 2}, {3, 3}};
    next.nativeKeyByWindowID = {{2, key(editorRelaunched, 2)}, {3, key(mail, 3)}};
    // The process list only prunes. Pid 20 still names mail and stays; pid 10 now names the
    // relaunched editor, so the remembered one is dropped; pid 30 was never remembered and is not
    // added.
    const auto ended = index.install(next, {{20, mail}, {10, editorRelaunched}, {30, editor}}, true);
    // Window 5 has vanished too, but its end was never deferred, so it is not reported.
    EXPECT_EQ(ended, (std::vector<NativeWindowKey>{key(editor, 1), key(editor, 2)}));
    EXPECT_TRUE(index.deferredLifecycleEndByWindowID().empty());
    EXPECT_EQ(index.processInstanceIDByPID(), (std::map<Index::ProcessIdentifier, ProcessInstanceID>{{20, mail}}));
    // A removing install replaces this set: 90 and 91 go because the new inventory lists neither.
    EXPECT_TRUE(index.ignoredOwnWindowIDs().empty());

    // A window still present under the same key is not reported.
    index.deferLifecycleEnd(3);
    EXPECT_TRUE(index.install(next, {}, true).empty());
}

TEST(WindowServerIdentityIndexTests, PurgesRemoveAProcessesWindowsAndTheirChildren) {
    Index index = installed();
    Index::InventoryIdentities relaunch;
    relaunch.canonicalWindowIDByObservedWindowID = {{4, 4}};
    relaunch.nativeKeyByWindowID = {{4, key(editorRelaunched, 4)}};
    // Merged without removal, so pid 10 now owns windows from both runs: 1 and 2 from the first, 4
    // from the second.
    index.install(relaunch, {}, false);
    index.deferLifecycleEnd(1);
    index.rememberProcess(editorRelaunched);

    // Matching uses the whole instance, so window 4 survives despite sharing pid 10. Child 11 has
    // no key and shows up only among the removed window IDs.
    const auto purge = index.purge(editor);
    EXPECT_EQ(purge.removedKeys, (std::map<Index::WindowID, NativeWindowKey>{{1, key(editor, 1)}, {2, key(editor, 2)}}));
    EXPECT_EQ(purge.removedWindowIDs, (std::set<Index::WindowID>{1, 2, 11}));
    EXPECT_TRUE(purge.hasReplacementProcess);
    EXPECT_TRUE(index.deferredLifecycleEndByWindowID().empty());
    EXPECT_FALSE(index.canonicalWindowIDByObservedWindowID().contains(11));
    EXPECT_EQ(index.processInstanceIDByPID().at(10), editorRelaunched);  // left to the caller

    const auto again = index.purge(editor);
    EXPECT_TRUE(again.removedKeys.empty());
    EXPECT_TRUE(again.removedWindowIDs.empty());
    // The replacement flag follows the remembered process, not whether this call removed
    // something.
    EXPECT_TRUE(again.hasReplacementProcess);

    // Purging by pid ignores the launch date, so it takes window 4, and it also drops the
    // remembered process. The explicit type selects this overload.
    const auto byPid = index.purge(Index::ProcessIdentifier{10});
    EXPECT_EQ(byPid.removedKeys, (std::map<Index::WindowID, NativeWindowKey>{{4, key(editorRelaunched, 4)}}));
    EXPECT_FALSE(byPid.hasReplacementProcess);
    EXPECT_FALSE(index.processInstanceIDByPID().contains(10));
    EXPECT_EQ(index.nativeKeyByWindowID().size(), 1u);
    EXPECT_EQ(index.ignoredOwnWindowIDs(), (std::set<Index::WindowID>{90}));

    index.rememberProcess(mail);
    // Clears window state only; remembered processes need the separate call below.
    index.resetWindows();
    EXPECT_TRUE(index.nativeKeyByWindowID().empty());
    EXPECT_TRUE(index.canonicalWindowIDByObservedWindowID().empty());
    EXPECT_TRUE(index.ignoredOwnWindowIDs().empty());
    EXPECT_TRUE(index.nonApplicationWindowIDs().empty());
    EXPECT_EQ(index.processInstanceIDByPID().size(), 1u);
    index.forgetAllProcesses();
    EXPECT_TRUE(index.processInstanceIDByPID().empty());
}

TEST(WindowServerIdentityIndexTests, ProcessInstancesAreReusedOnlyForTheSameRun) {
    Index index;
    // Without a launch date, the resolved instance carries an observation epoch to tell runs
    // apart.
    const ApplicationRecord undated{"com.example.Editor", 10, "Editor", false, true, std::nullopt};
    const auto first = index.resolvedProcessInstanceID(undated);
    EXPECT_TRUE(first.observationEpoch.has_value());
    EXPECT_NE(index.resolvedProcessInstanceID(undated), first);  // nothing remembered yet: a new epoch each time
    index.rememberProcess(first);
    EXPECT_EQ(index.resolvedProcessInstanceID(undated), first);

    ApplicationRecord dated = undated;
    dated.launchDate = Date{100};
    EXPECT_EQ(index.resolvedProcessInstanceID(dated), first);  // a remembered epoch-only instance stays

    // Replaces the epoch-only instance held for pid 10, so launch dates can now be compared.
    index.rememberProcess(editor);
    EXPECT_EQ(index.resolvedProcessInstanceID(dated), editor);
    ApplicationRecord relaunched = dated;
    relaunched.launchDate = Date{200};
    // Date 200 differs from the remembered 100, so the instance is built from the record.
    // Resolving does not store it, which is why editor is still the answer below.
    EXPECT_EQ(index.resolvedProcessInstanceID(relaunched), editorRelaunched);
    EXPECT_EQ(index.terminatedProcessInstanceID(relaunched), editor);  // launch dates are not compared

    ApplicationRecord reused = dated;
    reused.bundleIdentifier = "com.example.Other";
    // A different bundle identifier on the same pid means another application, so both lookups
    // disregard the remembered editor.
    EXPECT_EQ(index.resolvedProcessInstanceID(reused), ProcessInstanceID("com.example.Other", 10, Date{100}));
    EXPECT_EQ(index.terminatedProcessInstanceID(reused), ProcessInstanceID("com.example.Other", 10, Date{100}));

    index.forgetProcessInstance(editorRelaunched);  // not the remembered one: kept
    EXPECT_EQ(index.processInstanceIDByPID().at(10), editor);
    index.forgetProcessInstance(editor);
    EXPECT_TRUE(index.processInstanceIDByPID().empty());
}

TEST(WindowServerIdentityIndexTests, EventFilters) {
    Index index;
    index.ignoreOwnWindow(5);
    EXPECT_FALSE(index.consumeIgnoredOwnWindowEvent(6, false));
    EXPECT_TRUE(index.consumeIgnoredOwnWindowEvent(5, false));
    EXPECT_TRUE(index.consumeIgnoredOwnWindowEvent(5, false));
    // Passing true still consumes this event but also lifts the mark, so the next event for window
    // 5 gets through.
    EXPECT_TRUE(index.consumeIgnoredOwnWindowEvent(5, true));
    EXPECT_FALSE(index.consumeIgnoredOwnWindowEvent(5, false));

    struct Case {
        const char* name;
        bool isCreate;
        bool isDestroy;
        bool dropped;
        bool markStays;
    };
    const std::vector<Case> cases{
        {"create passes and clears", true, false, false, false},
        {"destroy is dropped and clears", false, true, true, false},
        {"other is dropped, mark stays", false, false, true, true},
    };
    for (const auto& c : cases) {
        // Marked afresh on each pass, because the create and destroy cases clear the mark.
        index.markNonApplicationWindow(7);
        EXPECT_EQ(index.filterNonApplicationEvent(7, c.isCreate, c.isDestroy), c.dropped) << c.name;
        EXPECT_EQ(index.nonApplicationWindowIDs().contains(7), c.markStays) << c.name;
        // Window 8 was never marked, so it passes whatever the event kind.
        EXPECT_FALSE(index.filterNonApplicationEvent(8, c.isCreate, c.isDestroy)) << c.name;
    }
    index.markNonApplicationWindow(7);
    index.markApplicationWindow(7);
    EXPECT_FALSE(index.filterNonApplicationEvent(7, false, false));
}
