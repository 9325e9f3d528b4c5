/*
 * Checks how one enrichment pass turns requests, each a process with window numbers and
 * child-to-parent pairs, into metadata records plus three sets: verified processes, represented
 * windows and failed windows. A test arranges windows and bent reads on a simulated desktop,
 * starts the worker as a task, and lets the simulated world settle before it looks at the result.
 * The table holds single requests, while separate tests cover request order, empty requests and
 * cancellation. The last two tests call the presentation policy directly, without a desktop.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "VindrelPlatform/Windowing/WindowServerMetadataEnrichmentWorker.hpp"
#include "VindrelPlatform/Windowing/WindowServerPresentationPolicy.hpp"
#include "VindrelPlatformTests/Support/AccessibilityDesktopFixture.hpp"

using namespace vindrel;
using namespace vindrel::test_support;

namespace {

using Request = WindowServerMetadataRequest;
using Result = WindowServerMetadataEnrichmentResult;
using State = WindowPresentationState;
// What a test compares of one metadata record; the element is checked apart.
using Described = std::tuple<std::int64_t, std::string, std::string, std::string, State>;

// The worker, requests and provider are taken by value, so the coroutine frame owns them while the
// pass is suspended, even after the caller's copies are gone.
Task<Result> enrichOnce(std::shared_ptr<WindowServerMetadataEnriching> worker, std::vector<Request> requests,
                        NativeWindowIDProvider provider) {
    auto enriching = worker->enrich(requests, provider);
    auto result = co_await std::move(enriching);
    co_return result;
}

struct EnrichmentTests : AccessibilityDesktopFixture {
    // The pre-cancelled test looks this executor up again by name to count its unfinished jobs, so
    // the two strings must stay the same.
    std::shared_ptr<WindowServerMetadataEnrichmentWorker> worker = std::make_shared<WindowServerMetadataEnrichmentWorker>(
        world.axExecutor("Vindrel.AXMetadata"), system.accessibility);

    // The defaults describe an ordinary standard window of the fixture's process. With accessible
    // false the window exists on the desktop but is missing from the process's Accessibility
    // window list.
    void openWindow(std::uint32_t number, std::string title, std::string role = "AXWindow",
                    std::string subrole = "AXStandardWindow", bool accessible = true, std::int32_t owner = pid) {
        SimulatedDesktop::Window window;
        window.number = number;
        window.pid = owner;
        window.title = std::move(title);
        window.role = std::move(role);
        window.subrole = std::move(subrole);
        window.accessible = accessible;
        desktop.openWindow(window);
    }
    TaskHandle<Result> start(std::vector<Request> requests, const NativeWindowIDProvider& provider) {
        return spawn(world.executor(), enrichOnce(worker, std::move(requests), provider));
    }
    // Settling runs the task as far as it can go without outside help. A task that has no value by
    // then reads as an empty Result; the hang test uses start() instead because it has to tell the
    // two apart.
    Result enrich(std::vector<Request> requests, const NativeWindowIDProvider& provider) {
        auto handle = start(std::move(requests), provider);
        world.settle();
        return handle.value().value_or(Result{});
    }
    static std::vector<Described> described(const Result& result) {
        std::vector<Described> records;
        for (const auto& metadata : result.metadata) {
            // A window's simulated element is its process plus its window number, so the expected
            // element can be built from the record under test.
            const AXElement window{metadata.processIdentifier, static_cast<std::uint64_t>(metadata.windowID)};
            EXPECT_TRUE(metadata.element && metadata.element->value() == window);
            records.emplace_back(metadata.windowID, metadata.title, metadata.role, metadata.subrole,
                                 metadata.presentationState);
        }
        return records;
    }
};

}  // namespace

namespace {

// One request on a desktop arranged for it.
struct EnrichmentCase {
    std::string name;
    std::function<void(EnrichmentTests&)> arrange;
    Request request;
    // False passes the fixture's noNumbers provider, which leaves the worker unable to tie an
    // Accessibility element to a window number.
    bool withNumbers = true;
    std::vector<Described> metadata;
    std::set<std::int32_t> verified;
    std::set<std::int64_t> represented;
    std::set<std::int64_t> failed;
};

// GoogleTest finds this by argument-dependent lookup, so it has to sit in the namespace of
// EnrichmentCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const EnrichmentCase& testCase, std::ostream* out) { *out << testCase.name; }

struct EnrichmentTableTests : EnrichmentTests, ::testing::WithParamInterface<EnrichmentCase> {};

// The table is built outside the fixture class, where the inherited pid is not in scope.
constexpr std::int32_t pid = AccessibilityDesktopFixture::pid;

// The rows are positional: name, arrange, request, withNumbers, then the expected metadata,
// verified, represented and failed sets. A request reads as {process, window numbers, {child,
// parent} pairs}. A field added in the middle of EnrichmentCase would shift the columns.
const std::vector<EnrichmentCase> enrichmentCases = {
    {"an empty Accessibility list is verified and represents nothing",
     [](EnrichmentTests& t) { t.openWindow(100, "Hidden", "AXWindow", "AXStandardWindow", false); },
     {pid, {100}, {}}, true, {}, {pid}, {}, {}},
    {"without the number lookup nothing is matched or verified",
     [](EnrichmentTests& t) { t.openWindow(100, "Notes"); },
     {pid, {100}, {}}, false, {}, {}, {}, {}},
    {"a child stands for its requested parent without metadata",
     [](EnrichmentTests& t) {
         t.openWindow(100, "Parent", "AXWindow", "AXStandardWindow", false);
         // Window 101 is listed and maps to 100, so 100 counts as represented although it is not
         // listed itself. No metadata results, because 101 was not among the requested numbers.
         t.openWindow(101, "Sheet", "AXSheet", "");
     },
     {pid, {100}, {{101, 100}}}, true, {}, {pid}, {100}, {}},
    {"an absent role still gets metadata",
     [](EnrichmentTests& t) { t.openWindow(100, "Notes", "", "AXStandardWindow"); },
     {pid, {100}, {}}, true, {{100, "Notes", "", "AXStandardWindow", State::ordinary}}, {pid}, {100}, {}},
    {"a dialog is auxiliary",
     [](EnrichmentTests& t) { t.openWindow(100, "Save?", "AXWindow", "AXDialog"); },
     {pid, {100}, {}}, true, {{100, "Save?", "AXWindow", "AXDialog", State::auxiliary}}, {pid}, {100}, {}},
    {"a failed role is represented and failed, and the process unverified",
     [](EnrichmentTests& t) {
         t.openWindow(100, "Notes");
         // A role that cannot be read leaves the presentation state unknown, so the record is
         // withheld. The window still counts as represented, and one such failure is enough to
         // keep its process out of the verified set.
         t.bendRead("AXRole", 100, AXErrorCode::cannotComplete);
     },
     {pid, {100}, {}}, true, {}, {}, {100}, {100}},
    {"a role that is not text fails too",
     [](EnrichmentTests& t) {
         t.openWindow(100, "Notes");
         // This read succeeds but yields a boolean where text is needed, and it is treated like an
         // error code.
         t.bendRead("AXSubrole", 100, std::nullopt, AXValue{true});
     },
     {pid, {100}, {}}, true, {}, {}, {100}, {100}},
    {"an unreadable title is empty",
     [](EnrichmentTests& t) {
         t.openWindow(100, "Notes");
         // Unlike the role and subrole, the title does not affect the state, so its failure costs
         // neither the record nor the verification.
         t.bendRead("AXTitle", 100, AXErrorCode::cannotComplete);
     },
     {pid, {100}, {}}, true, {{100, "", "AXWindow", "AXStandardWindow", State::ordinary}}, {pid}, {100}, {}},
    {"two Accessibility windows represent one request and both count",
     [](EnrichmentTests& t) {
         t.openWindow(100, "Main");
         // Both listed windows lead to 100: one directly, the other through the pair {101, 100}.
         // The represented set therefore holds one number, and the process is verified because no
         // listed window is left unexplained.
         t.openWindow(101, "Palette", "AXWindow", "AXFloatingWindow");
     },
     {pid, {100}, {{101, 100}}}, true, {{100, "Main", "AXWindow", "AXStandardWindow", State::ordinary}}, {pid}, {100}, {}},
    {"an unrequested window keeps the process unverified",
     [](EnrichmentTests& t) {
         t.openWindow(100, "Main");
         // Window 102 is neither requested nor a child of a requested window. That blocks
         // verification of the process but does not cost 100 its metadata.
         t.openWindow(102, "Other");
     },
     {pid, {100}, {}}, true, {{100, "Main", "AXWindow", "AXStandardWindow", State::ordinary}}, {}, {100}, {}},
    {"an unreadable window list says nothing",
     [](EnrichmentTests& t) {
         t.openWindow(100, "Main");
         // Element 0 stands for the application itself, which owns the window list. When that list
         // fails, window 100 is reported neither as represented nor as failed.
         t.bendRead("AXWindows", 0, AXErrorCode::cannotComplete);
     },
     {pid, {100}, {}}, true, {}, {}, {}, {}},
};

}  // namespace

TEST_P(EnrichmentTableTests, WhatOneRequestYields) {
    const EnrichmentCase& testCase = GetParam();
    SCOPED_TRACE(testCase.name);
    testCase.arrange(*this);
    const Result result = enrich({testCase.request}, testCase.withNumbers ? numbers : noNumbers);
    EXPECT_EQ(described(result), testCase.metadata);
    EXPECT_EQ(result.verifiedProcessIdentifiers, testCase.verified);
    EXPECT_EQ(result.representedWindowIDs, testCase.represented);
    EXPECT_EQ(result.failedWindowIDs, testCase.failed);
}

INSTANTIATE_TEST_SUITE_P(Cases, EnrichmentTableTests, ::testing::ValuesIn(enrichmentCases),
                         [](const ::testing::TestParamInfo<EnrichmentCase>& parameter) {
                             // GoogleTest accepts only letters, digits and underscores in a
                             // parameter name, so "a dialog is auxiliary" becomes
                             // "adialogisauxiliary". The case names must still differ once the
                             // other characters are gone.
                             std::string name;
                             for (char c : parameter.param.name)
                                 if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                             return name;
                         });

TEST_F(EnrichmentTests, RequestsAreReadInOrderAndEmptyOnesAreSkipped) {
    SimulatedDesktop::Process viewer;
    viewer.pid = 20;
    viewer.bundleIdentifier = "org.example.Viewer";
    desktop.launch(viewer);
    openWindow(200, "Photo", "AXWindow", "AXStandardWindow", true, 20);
    openWindow(100, "Notes");
    // Drops the lines logged while the desktop was set up, so the search for pid=30 below sees the
    // enrichment alone.
    clearLog();
    // Process 20 is asked for before the fixture's process, and the metadata must keep that order,
    // whereas the verified set is sorted. Process 30 names no windows and must cause no
    // Accessibility call.
    const Result result = enrich({{20, {200}, {}}, {30, {}, {}}, {pid, {100}, {}}}, numbers);
    EXPECT_EQ(described(result), (std::vector<Described>{{200, "Photo", "AXWindow", "AXStandardWindow", State::ordinary},
                                                         {100, "Notes", "AXWindow", "AXStandardWindow", State::ordinary}}));
    EXPECT_EQ(result.verifiedProcessIdentifiers, (std::set<std::int32_t>{pid, 20}));
    for (const auto& line : world.log()) EXPECT_EQ(line.find("pid=30"), std::string::npos) << line;
    EXPECT_EQ(enrich({}, numbers), Result{});
}

TEST_F(EnrichmentTests, APreCancelledEnrichmentNeverReachesTheExecutor) {
    openWindow(100, "Notes");
    clearLog();
    auto handle = start({{pid, {100}, {}}}, numbers);
    // The cancel comes before the first settle, so the worker has had no chance to make a call.
    // The empty log and the unfinished count of zero confirm it.
    handle.cancel();
    world.settle();
    EXPECT_EQ(handle.value(), Result{});
    EXPECT_EQ(world.axExecutor("Vindrel.AXMetadata").unfinishedCount(), 0u);
    EXPECT_TRUE(world.log().empty());
}

TEST_F(EnrichmentTests, ACancelledReadContributesNothingAndEndsThePass) {
    openWindow(100, "Notes");
    SimulatedFault hang;
    hang.call = "copyAttributeValue";
    hang.argument = "AXTitle";
    hang.element = 100;
    // The title read does not return by itself, which keeps the pass suspended in the middle of
    // the first request until the cancel.
    hang.hang = true;
    desktop.addFault(hang);
    // The same request is given twice so that a pass going on after the cancel would show up as a
    // second AXWindows read in the count below.
    auto handle = start({{pid, {100}, {}}, {pid, {100}, {}}}, numbers);
    world.settle();
    EXPECT_FALSE(handle.isFinished());
    handle.cancel();
    world.settle();
    EXPECT_EQ(handle.value(), Result{});
    EXPECT_EQ(count("copyAttributeValue pid=10 element=0 AXWindows"), 1u);
}

TEST(WindowServerPresentationPolicyTests, StateFromRoleAndSubrole) {
    using Read = RegistryAXStringRead;
    // A read has three outcomes that must stay distinct: text, absent and failed. An absent role
    // or subrole still allows a state, while a failed one gives none.
    struct Case {
        Read role;
        Read subrole;
        std::optional<State> state;
    };
    const std::vector<Case> cases = {
        {Read::text("AXWindow"), Read::text("AXStandardWindow"), State::ordinary},
        {Read::absent(), Read::absent(), State::ordinary},
        {Read::text("AXWindow"), Read::absent(), State::ordinary},
        {Read::text("AXWindow"), Read::text("AXDialog"), State::auxiliary},
        {Read::text("AXSheet"), Read::absent(), State::auxiliary},
        {Read::failed(AXErrorCode::cannotComplete), Read::text("AXStandardWindow"), std::nullopt},
        {Read::text("AXWindow"), Read::failed(AXErrorCode::failure), std::nullopt},
    };
    for (std::size_t index = 0; index < cases.size(); ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(WindowServerPresentationPolicy::state(cases[index].role, cases[index].subrole), cases[index].state);
    }
}

TEST(WindowServerPresentationPolicyTests, PhantomWindowsAreUnmatchedWindowsOfVerifiedProcessesOnACurrentDesktop) {
    auto raw = [](std::uint32_t number, std::int32_t pid, std::set<std::uint64_t> spaces) {
        WindowServerRawWindow window;
        window.windowID = number;
        window.processIdentifier = pid;
        window.spaceIDs = std::move(spaces);
        return window;
    };
    const std::vector<WindowServerRawWindow> windows = {
        raw(1, 10, {1}),     // phantom
        raw(2, 10, {1, 2}),  // matched
        raw(3, 10, {}),      // on no desktop
        raw(4, 10, {2}),     // on another desktop only
        raw(5, 20, {1}),     // its process is not verified
        raw(6, 10, {2, 1}),  // phantom
    };
    // The arguments after the windows are the matched numbers, the verified processes and the
    // current desktops. Window 6 qualifies because one current desktop among its two is enough.
    EXPECT_EQ(WindowServerPresentationPolicy::phantomWindowIDs(windows, {2}, {10}, {1}), (std::set<std::int64_t>{1, 6}));
    EXPECT_TRUE(WindowServerPresentationPolicy::phantomWindowIDs(windows, {}, {}, {1}).empty());
}
