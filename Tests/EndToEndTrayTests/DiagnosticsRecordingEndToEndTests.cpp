#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "TrayEndToEndFixture.hpp"
#include "VindrelCore/Domain/Settings/AppSettings.hpp"

using namespace vindrel::test_support;

namespace {

// Every file of a zip archive by its name (without the folders it may sit in); empty while it cannot be read whole.
std::map<std::string, std::string> zipFiles(const std::filesystem::path& path) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (archive == nullptr) return {};
    std::map<std::string, std::string> files;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t index = 0; index < count; ++index) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &stat) != 0) return {};
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0);
        if (file == nullptr) return {};
        std::string bytes(static_cast<std::size_t>(stat.size), '\0');
        const zip_int64_t read = zip_fread(file, bytes.data(), stat.size);
        zip_fclose(file);
        if (read != static_cast<zip_int64_t>(stat.size)) return {};
        files[std::filesystem::path(stat.name).filename().string()] = std::move(bytes);
    }
    zip_discard(archive);
    return files;
}

}  // namespace

// The developer's diagnostics recording as a developer uses it: started from the diagnostics window, the problem
// reproduced with the keyboard, stopped and exported as a zip archive through the save dialog.
class DiagnosticsRecordingEndToEndTests : public TrayEndToEndTest {
protected:
    static constexpr std::uint32_t space = EndToEndKeys::space, tab = EndToEndKeys::tab;

    void focus(const std::string& title) {
        screen_->requestActivation(id(title));
        ASSERT_TRUE(waitForFocus(id(title))) << title;
    }

    // Opens the diagnostics window from the tray menu (its first item in developer mode) and waits until it has the
    // keyboard.
    xcb_window_t openDiagnostics() {
        chooseFromTrayMenu(down, 2);
        const auto window = waitForProgramWindow("Developer Diagnostics");
        EXPECT_TRUE(window) << "no diagnostics window";
        if (!window) return XCB_NONE;
        EXPECT_TRUE(screen_->waitUntil([&] { return screen_->inputFocus() == *window; }, deadline))
            << "focus " << screen_->inputFocus();
        EXPECT_TRUE(screen_->waitForPixels(*window, EndToEndScreen::isPainted, deadline)) << "it never drew";
        return *window;
    }

    // A window of the program's other than those given that takes the keyboard (an alert, a dialog).
    std::optional<xcb_window_t> waitForOtherFocusedWindow(const std::set<xcb_window_t>& known) {
        std::optional<xcb_window_t> found;
        screen_->waitUntil([&] {
            const auto focused = screen_->inputFocus();
            const auto ours = screen_->windowsOf(vindrel_->pid());
            if (known.count(focused) != 0 || std::find(ours.begin(), ours.end(), focused) == ours.end()) return false;
            found = focused;
            return screen_->isViewable(focused);
        }, deadline);
        return found;
    }

    // Holds Super, taps Tab and waits until the panel maps, Super still held. A hold begun while the program is
    // still turning inactive after its own window went can be dropped (as the switcher tests know): a dropped hold is
    // let go and begun again.
    xcb_window_t holdUntilPanelMaps() {
        for (int attempt = 0; attempt < 3; ++attempt) {
            const auto mark = screen_->mark();
            keys_->press(EndToEndKeys::super);
            keys_->tap(tab);
            if (const auto mapped = vindrel_->waitForPanelMap(*screen_, mark, 5)) return mapped->window;
            keys_->release(EndToEndKeys::super);
        }
        ADD_FAILURE() << "the panel did not map while Super was held";
        return XCB_NONE;
    }

    // Waits until the program has verified the switch it began after line `from`. The target has the focus well
    // before that; a window of the program's own activated meanwhile would be the user's next choice and end the
    // switch as interrupted, which the recording then says.
    void waitForSettledSwitch(std::size_t from) {
        const auto& program = vindrel_->program();
        bool verified = false;
        // Either way of verifying it, each waited for in short turns.
        for (int turn = 0; turn < static_cast<int>(deadline * 10) && !verified; ++turn)
            verified = program.waitForLine("Activation settled on requested window", 0.05, from) ||
                       program.waitForLine("Activation verified during retry", 0.05, from);
        EXPECT_TRUE(verified) << "the switch was never verified";
    }
};

TEST_F(DiagnosticsRecordingEndToEndTests, ARecordingOfAHoldSwitchAndASearchIsExportedWithBoth) {
    start(EndToEndVindrel::configuration([](vindrel::AppSettings& settings) {
        settings.developerModeEnabled = true;
        settings.switcherDesktopScope = vindrel::SwitcherDesktopScope::allDesktops;
    }));
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(vindrel_->program().waitForLine("Hotkeys registered", deadline)) << vindrel_->program().errorText();
    // The previous window is "Photo 1" once the program has seen both focus changes.
    focus("Photo 1");
    ASSERT_TRUE(vindrel_->waitForRecentTitles({"Photo 1"}, deadline)) << ::testing::PrintToString(vindrel_->recentTitles());
    focus("notes-4.txt");
    ASSERT_TRUE(vindrel_->waitForRecentTitles({"notes-4.txt", "Photo 1"}, deadline))
        << ::testing::PrintToString(vindrel_->recentTitles());

    // Refresh has the keyboard first; "Record 60 Seconds" is two buttons on. The window steps aside.
    const xcb_window_t diagnostics = openDiagnostics();
    ASSERT_NE(diagnostics, XCB_NONE);
    screenshot("diagnostics-before-recording");
    keys_->tap(tab);
    keys_->tap(tab);
    keys_->tap(space);
    ASSERT_TRUE(screen_->waitUntil([&] { return !screen_->isViewable(diagnostics); }, deadline))
        << "the diagnostics window stayed while recording";

    // A hold switch to the previous window.
    focus("notes-4.txt");
    ASSERT_FALSE(HasFatalFailure());
    const auto holdSwitchLines = vindrel_->program().lineCount();
    ASSERT_NE(holdUntilPanelMaps(), XCB_NONE);
    keys_->release(EndToEndKeys::super);
    ASSERT_TRUE(waitForFocus(id("Photo 1"))) << "focus " << screen_->inputFocus();
    waitForSettledSwitch(holdSwitchLines);

    // A search typed into a hold, chosen with Enter.
    const xcb_window_t panel = holdUntilPanelMaps();
    ASSERT_NE(panel, XCB_NONE);
    keys_->type("kern");
    EXPECT_TRUE(screen_->waitUntil([&] {
        return screen_->title(panel) == "Vindrel Search Windows" && screen_->inputFocus() == panel;
    }, deadline)) << screen_->title(panel);
    keys_->release(EndToEndKeys::super);
    const auto searchLines = vindrel_->program().lineCount();
    keys_->tap(EndToEndKeys::enter);
    ASSERT_TRUE(waitForFocus(id("kernel build"))) << "focus " << screen_->inputFocus();
    waitForSettledSwitch(searchLines);

    // A search handed over by a later start, left with Escape.
    const auto handOverMark = screen_->mark();
    EXPECT_EQ(vindrel_->startAgain({"--show-search"})->waitForExit(deadline), 0);
    const auto handedSearch = vindrel_->waitForPanelMap(*screen_, handOverMark, deadline);
    ASSERT_TRUE(handedSearch) << "the handed-over search never showed";
    ASSERT_TRUE(screen_->waitUntil([&] { return screen_->inputFocus() == handedSearch->window; }, deadline));
    const auto escapeMark = screen_->mark();
    keys_->tap(EndToEndKeys::escape);
    ASSERT_TRUE(screen_->waitForEvent(escapeMark, EndToEndScreen::EventKind::unmapped, handedSearch->window, deadline));

    // Back in the window, the record button still has the keyboard: it stops the recording now.
    ASSERT_EQ(openDiagnostics(), diagnostics);
    screenshot("diagnostics-recording");
    keys_->tap(space);
    // "Mark Issue" is off once stopped, so the next button is "Export Recording...": it asks first, then offers to
    // save in the program's folder under the proposed name.
    keys_->tap(tab);
    keys_->tap(space);
    const auto confirmation = waitForOtherFocusedWindow({diagnostics});
    ASSERT_TRUE(confirmation) << "no export confirmation";
    screenshot("diagnostics-export-confirmation");
    keys_->tap(EndToEndKeys::enter);
    const auto saveDialog = waitForOtherFocusedWindow({diagnostics, *confirmation});
    ASSERT_TRUE(saveDialog) << "no save dialog";
    ASSERT_TRUE(screen_->waitForPixels(*saveDialog, EndToEndScreen::isPainted, deadline));
    screenshot("diagnostics-save-dialog");
    keys_->tap(EndToEndKeys::enter);

    std::map<std::string, std::string> files;
    std::filesystem::path archive;
    ASSERT_TRUE(EndToEndVindrel::waitForFiles(vindrel_->home(), [&] {
        for (const auto& entry : std::filesystem::directory_iterator(vindrel_->home())) {
            const std::string name = entry.path().filename().string();
            if (!name.starts_with("vindrel-diagnostics-") || !name.ends_with(".zip")) continue;
            archive = entry.path();
            files = zipFiles(archive);
        }
        return files.size() == 3;
    }, deadline)) << "no archive in " << vindrel_->home();
    screenshot("diagnostics-exported");

    const auto manifest = nlohmann::json::parse(files["manifest.json"]);
    const auto summary = nlohmann::json::parse(files["summary.json"]);
    std::vector<nlohmann::json> events;
    std::istringstream lines(files["events.jsonl"]);
    for (std::string line; std::getline(lines, line);) events.push_back(nlohmann::json::parse(line));
    EXPECT_EQ(manifest["stopReason"], "userStopped") << manifest.dump();
    EXPECT_EQ(manifest["eventCount"], events.size());

    // Summed up per interaction: the hold switch over all 30 windows and the search that kept its one match, both
    // completed, and the registry's queries to the X server timed into the same capture.
    const auto interactions = [&](const std::string& kind) {
        std::vector<nlohmann::json> found;
        for (const auto& interaction : summary["interactions"])
            if (interaction["kind"] == kind) found.push_back(interaction);
        return found;
    };
    const auto completedWithRows = [&](double rows) {
        const auto recent = interactions("recent");
        return std::count_if(recent.begin(), recent.end(), [&](const nlohmann::json& interaction) {
            return interaction.value("outcome", "") == "completed" && interaction.value("rowCount", -1.0) == rows;
        });
    };
    EXPECT_EQ(completedWithRows(30), 1) << summary.dump(1);
    EXPECT_EQ(completedWithRows(1), 1) << summary.dump(1);
    const auto recent = interactions("recent");
    EXPECT_EQ(std::count_if(recent.begin(), recent.end(), [](const nlohmann::json& interaction) {
        return interaction.value("outcome", "") == "cancelled";
    }), 1) << "the handed-over search: " << summary.dump(1);
    EXPECT_FALSE(interactions("windowServerQuery").empty()) << summary.dump(1);
    // Event by event: the release of the hold and both activations.
    const auto named = [&](const std::string& name) {
        return std::count_if(events.begin(), events.end(), [&](const nlohmann::json& event) {
            return event["kind"] == "recent" && event["name"] == name;
        });
    };
    EXPECT_GE(named("modifierReleased"), 1);
    EXPECT_EQ(named("activationFinished"), 2);
}
