/*
 * Checks how running applications become records and how a stored process or window identity is
 * matched against the process that now holds its pid. The source filters and names applications,
 * the policy compares pid, bundle and launch date, and the access combines a lookup with that
 * comparison. The policy tests use plain records, while the other tests go through a simulated
 * world or a small hand-written workspace. A shared launch date makes two values count as the same
 * run unless a test shifts it.
 */
#include <gtest/gtest.h>

#include "VindrelPlatform/Windowing/RegistryProcessAccess.hpp"
#include "VindrelPlatform/Windowing/RegistryProcessIdentityPolicy.hpp"
#include "VindrelPlatform/Windowing/RegistryRunningApplicationSource.hpp"
#include "SimulatedDesktop/SimulatedWorld.hpp"

using namespace vindrel;
using Policy = RegistryProcessIdentityPolicy;

namespace {

// A workspace that lists the applications a test gives it, terminated or not, and answers nothing else.
class ListedWorkspace final : public WorkspaceInterface {
public:
    // Public so that a test can change an entry after the workspace has been handed over, for
    // example to mark an application as terminated.
    std::vector<RunningApplicationInfo> applications;

    std::vector<RunningApplicationInfo> runningApplications() override { return applications; }
    std::optional<RunningApplicationInfo> runningApplication(std::int32_t pid) override {
        // The first entry with the pid wins, and its terminated flag is not looked at, so
        // filtering is left to the caller.
        for (const auto& application : applications)
            if (application.processIdentifier == pid) return application;
        return std::nullopt;
    }
    std::optional<RunningApplicationInfo> frontmostApplication() override { return std::nullopt; }
    bool activate(std::int32_t, bool) override { return false; }
    bool hide(std::int32_t) override { return false; }
    bool unhide(std::int32_t) override { return false; }
    bool terminate(std::int32_t) override { return false; }
    // The handler is dropped and the token is a constant, so code under test receives no notices
    // from this workspace.
    ObservationToken addObserver(WorkspaceNotice, WorkspaceNoticeHandler) override { return 1; }
    void removeObserver(ObservationToken) override {}
};

// One fixed date for the helpers and expectations; tests add seconds to it to stand for a later
// run under the same pid.
const Date launched = Date::fromSecondsSince1970(1'700'000'000);

// Bundle and name are optional so that the fallback test can leave them out. The hidden and
// terminated flags keep their defaults until a test sets them.
RunningApplicationInfo running(std::int32_t pid, std::optional<std::string> bundle, std::optional<std::string> name,
                               ApplicationActivationPolicy policy = ApplicationActivationPolicy::regular) {
    RunningApplicationInfo info;
    info.processIdentifier = pid;
    info.bundleIdentifier = std::move(bundle);
    info.localizedName = std::move(name);
    info.activationPolicy = policy;
    info.launchDate = launched;
    return info;
}

// Sets just the three values that the identity policy compares; the display name and the flags
// stay at their defaults.
ApplicationRecord record(std::string bundle, std::int32_t pid, std::optional<Date> launchDate) {
    ApplicationRecord application;
    application.bundleIdentifier = std::move(bundle);
    application.processIdentifier = pid;
    application.launchDate = launchDate;
    return application;
}

}  // namespace

// Five applications are launched and two remain. Kernel (0) and Ghost (-4) are regular but lack a
// positive pid, while Daemon (30) has a valid pid but a prohibited policy, so both conditions are
// tested apart.
TEST(RegistryRunningApplicationSourceTests, RegularAndAccessoryApplicationsWithAPositivePidCount) {
    test_support::SimulatedWorld world;
    auto& desktop = world.desktop();
    const auto launch = [&](std::int32_t pid, std::string name, ApplicationActivationPolicy policy) {
        test_support::SimulatedDesktop::Process process;
        process.pid = pid;
        process.bundleIdentifier = "org.example." + name;
        process.localizedName = name;
        process.policy = policy;
        process.launchDate = launched;
        // Just one application gets a bundle URL, which shows that the source passes it on next to
        // the record.
        if (name == "Helper") process.bundleURL = "/usr/share/applications/helper.desktop";
        desktop.launch(process);
    };
    launch(0, "Kernel", ApplicationActivationPolicy::regular);
    launch(10, "Editor", ApplicationActivationPolicy::regular);
    launch(20, "Helper", ApplicationActivationPolicy::accessory);
    launch(30, "Daemon", ApplicationActivationPolicy::prohibited);
    launch(-4, "Ghost", ApplicationActivationPolicy::regular);
    const auto source = RegistryRunningApplicationSource::workspace(world.interfaces().workspace);
    const auto all = source.allApplicationsProvider();
    // An assertion rather than an expectation, because the lines below index the first two
    // elements.
    ASSERT_EQ(all.size(), 2u);
    // The two records differ in their last flag: true for the regular application, false for the
    // accessory one.
    EXPECT_EQ(all[0].record, (ApplicationRecord{"org.example.Editor", 10, "Editor", false, true, launched}));
    EXPECT_EQ(all[1].record, (ApplicationRecord{"org.example.Helper", 20, "Helper", false, false, launched}));
    EXPECT_EQ(all[1].bundleURL, "/usr/share/applications/helper.desktop");
    // Looking up a single pid must give the same value as the list and apply the same filter: 0,
    // 30 and -4 were launched but are refused, and 99 was not launched at all.
    EXPECT_EQ(source.applicationProvider(20), all[1]);
    for (const std::int32_t pid : {0, 30, -4, 99}) EXPECT_EQ(source.applicationProvider(pid), std::nullopt) << pid;
}

TEST(RegistryRunningApplicationSourceTests, RecordsFallBackToTheBundleIdentifierThenThePid) {
    auto named = running(412, "org.example.Editor", "Editor");
    named.isHidden = true;
    EXPECT_EQ(RegistryRunningApplicationSource::record(named),
              (ApplicationRecord{"org.example.Editor", 412, "Editor", true, true, launched}));
    EXPECT_EQ(RegistryRunningApplicationSource::record(running(412, "org.example.Editor", std::nullopt)).localizedName,
              "org.example.Editor");
    // With neither a name nor a bundle the pid supplies the display name, and the missing bundle
    // identifier becomes an empty string.
    const auto bare = RegistryRunningApplicationSource::record(running(412, std::nullopt, std::nullopt));
    EXPECT_EQ(bare.localizedName, "Process 412");
    EXPECT_EQ(bare.bundleIdentifier, "");
    // An empty bundle identifier counts as missing for the name, so the result is "Process 412"
    // and not an empty name. A missing launch date stays missing and is not replaced by a default.
    auto undated = running(412, "", std::nullopt);
    undated.launchDate.reset();
    EXPECT_EQ(RegistryRunningApplicationSource::record(undated).localizedName, "Process 412");
    EXPECT_EQ(RegistryRunningApplicationSource::record(undated).launchDate, std::nullopt);
}

// The pid has to be equal. Bundle and launch date can rule out a match only when both sides have
// them, and bundle identifiers are compared without regard to case.
TEST(RegistryProcessIdentityPolicyTests, PidThenBundleThenLaunchDate) {
    const Date relaunched = launched.addingTimeInterval(60);
    const ApplicationRecord current = record("org.example.Editor", 10, launched);
    // Each case changes one part of an instance against the same current record, so a failure
    // points at one rule.
    struct Case {
        ProcessInstanceID instance;
        bool matches;
    };
    for (const Case& c : std::initializer_list<Case>{
             {ProcessInstanceID("org.example.Editor", 10, launched), true},
             {ProcessInstanceID("ORG.EXAMPLE.editor", 10, launched), true},
             {ProcessInstanceID("", 10, launched), true},
             {ProcessInstanceID("org.example.Editor", 10, std::nullopt), true},
             {ProcessInstanceID("org.example.Editor", 11, launched), false},
             {ProcessInstanceID("org.example.Viewer", 10, launched), false},
             // A relaunch that reused the pid.
             {ProcessInstanceID("org.example.Editor", 10, relaunched), false},
         }) {
        EXPECT_EQ(Policy::matches(c.instance, current), c.matches) << c.instance.bundleIdentifier << " " << c.instance.processIdentifier;
    }
    // Missing values are also tolerated on the record's side: with no bundle and no date there,
    // the equal pid decides.
    EXPECT_TRUE(Policy::matches(ProcessInstanceID("org.example.Editor", 10, launched), record("", 10, std::nullopt)));
    // Two records follow the same rules as an instance and a record, including ignored case and a
    // missing date on one side.
    EXPECT_TRUE(Policy::matches(record("org.example.editor", 10, std::nullopt), current));
    EXPECT_FALSE(Policy::matches(record("org.example.Editor", 10, relaunched), current));
    EXPECT_FALSE(Policy::matches(record("org.example.Editor", 12, launched), current));
    EXPECT_TRUE(Policy::matchesIdentity(10, "", current));
    // Bundle identifiers are compared whole: a prefix such as "org.example.Edit" does not match
    // "org.example.Editor".
    EXPECT_FALSE(Policy::matchesIdentity(10, "org.example.Edit", current));
}

TEST(RegistryProcessIdentityPolicyTests, WindowIdentitiesUseTheirInstanceWhenTheyHaveOne) {
    const ApplicationRecord current = record("org.example.Editor", 10, launched);
    WindowIdentity identity;
    identity.processIdentifier = 10;
    identity.bundleIdentifier = "org.example.editor";
    // Without an instance the identity's own pid and bundle are compared, so the different case of
    // "editor" does not matter.
    EXPECT_TRUE(Policy::matches(identity, current));
    // The identity's own pid and bundle still match, but the instance was launched one second
    // later, and that is enough to refuse it.
    identity.processInstanceID = ProcessInstanceID("org.example.Editor", 10, launched.addingTimeInterval(1));
    EXPECT_FALSE(Policy::matches(identity, current));
    // With an instance, the identity's own pid and bundle no longer count.
    identity.processInstanceID = ProcessInstanceID("org.example.Editor", 10, launched);
    identity.processIdentifier = 99;
    identity.bundleIdentifier = "org.example.Other";
    EXPECT_TRUE(Policy::matches(identity, current));
}

TEST(RegistryProcessAccessTests, CurrentOnlyWhileTheSameRunIsAlive) {
    // The test keeps its own pointer because the access must see later changes to the list: it
    // asks the workspace again on each check instead of keeping an answer.
    auto workspace = std::make_shared<ListedWorkspace>();
    workspace->applications = {running(10, "org.example.Editor", "Editor")};
    const RegistryProcessAccess access(workspace);
    WindowIdentity identity;
    identity.processIdentifier = 10;
    identity.processInstanceID = ProcessInstanceID("org.example.Editor", 10, launched);
    EXPECT_TRUE(access.isCurrent(identity));

    // Same pid and bundle, but a launch date five seconds later, so the listed process is a
    // different run.
    identity.processInstanceID = ProcessInstanceID("org.example.Editor", 10, launched.addingTimeInterval(5));
    EXPECT_FALSE(access.isCurrent(identity));
    // Removing the instance removes the launch date from the comparison, and the identity's pid
    // and bundle decide instead.
    identity.processInstanceID.reset();
    identity.bundleIdentifier = "ORG.example.EDITOR";
    EXPECT_TRUE(access.isCurrent(identity));
    // No listed application has pid 11, so the lookup finds nothing and the identity is not
    // current.
    identity.processIdentifier = 11;
    EXPECT_FALSE(access.isCurrent(identity));

    // Still listed by the workspace, but terminated: the source may still return it, access does not.
    identity.processIdentifier = 10;
    workspace->applications[0].isTerminated = true;
    EXPECT_FALSE(access.isCurrent(identity));
    EXPECT_TRUE(RegistryRunningApplicationSource::workspace(workspace).applicationProvider(10));
    // An access built from a value-initialised Record finds no process, so an identity is not
    // current rather than assumed to be.
    EXPECT_FALSE(RegistryProcessAccess(RegistryProcessAccess::Record{}).isCurrent(identity));
}
