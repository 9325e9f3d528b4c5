/*
 * Builds the surroundings a settings window needs and records what is asked of them. SettingsWorld
 * holds the shared fakes and hands them out through services and makeRepository, whose results use
 * the same notification centre; a test then changes the world's fields to steer the answers and
 * reads the recorded calls. Since the service callbacks point back into the world, it has to stay
 * in place and outlive whatever uses them. FileWriteCounter and the file helpers look at the disk
 * directly, past the repository.
 */
#pragma once

#include <sys/inotify.h>
#include <cstring>
#include <unistd.h>

#include <QtCore/QTemporaryDir>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "VindrelAppQtTests/QtTestSupport.hpp"
#include "VindrelAppQtTests/Settings/SettingsTestSupport.hpp"
#include "VindrelApp/Settings/AppSettingsRepository.hpp"
#include "VindrelApp/Settings/SettingsViewController.hpp"
#include "VindrelApp/Support/AlertPresenter.hpp"
#include "VindrelApp/Support/Clipboard.hpp"
#include "VindrelApp/Support/FileRevealer.hpp"
#include "VindrelCore/Persistence/NotificationNames.hpp"

namespace vindrel::settings_window_test_support {

// Answers alerts in order from a queue (Escape, i.e. none, once it runs dry) and keeps every request.
class QueuedAlertPresenter final : public AlertPresenter {
public:
    // An empty optional in the queue is itself an answer, distinct from an empty queue: with 1 and
    // none queued, the first alert gets 1, the second none, and the third its request's
    // escapeButton.
    std::deque<std::optional<int>> answers;
    std::vector<AlertRequest> requests;

    std::optional<int> present(const AlertRequest& request) override {
        requests.push_back(request);
        if (answers.empty()) return request.escapeButton;
        const std::optional<int> answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

class FakeClipboard final : public Clipboard {
public:
    bool accepts = true;
    std::vector<QString> texts;
    bool writeText(const QString& text) override {
        texts.push_back(text);
        return accepts;
    }
};

class FakeFileRevealer final : public FileRevealer {
public:
    bool answer = true;
    std::vector<std::filesystem::path> revealed;
    std::vector<std::filesystem::path> opened;
    bool revealFile(const std::filesystem::path& file) override {
        revealed.push_back(file);
        return answer;
    }
    bool openFolder(const std::filesystem::path& folder) override {
        opened.push_back(folder);
        return answer;
    }
};

// The login-item service as the test sets it; a registration may be told to fail.
struct FakeLoginItems {
    LaunchAtLoginSystemStatus status = LaunchAtLoginSystemStatus::notRegistered;
    std::optional<std::string> failure;
    std::vector<bool> calls;

    SettingsLoginItemAccess access() {
        return {[this] { return status; },
                [this](bool enabled) {
                    // The call is logged before the failure is raised, and the status changes only
                    // after that point: with failure set, a request to enable leaves true in calls
                    // and the status as it was.
                    calls.push_back(enabled);
                    if (failure) throw std::runtime_error(*failure);
                    status = enabled ? LaunchAtLoginSystemStatus::enabled : LaunchAtLoginSystemStatus::notRegistered;
                }};
    }
};

// Counts finished writes of one file in a folder: an atomic replacement lands as one rename onto it.
class FileWriteCounter {
public:
    FileWriteCounter(const std::filesystem::path& folder, std::string name) : name_(std::move(name)) {
        // The folder has to exist before it can be watched. The watch is on the folder and not the
        // file, because a rename puts a new inode under the name and a watch on the old file would
        // miss later writes.
        std::filesystem::create_directories(folder);
        // Non-blocking, so writes can drain the queued events and return instead of waiting for
        // the next one.
        descriptor_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (descriptor_ >= 0) (void)inotify_add_watch(descriptor_, folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
    }
    ~FileWriteCounter() {
        if (descriptor_ >= 0) ::close(descriptor_);
    }
    FileWriteCounter(const FileWriteCounter&) = delete;
    FileWriteCounter& operator=(const FileWriteCounter&) = delete;

    // Returns the running total since construction, not the number since the last call. Writing a
    // temporary file and renaming it onto the watched name counts 1, as the temporary's own close
    // event carries another name.
    int writes() {
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t length = ::read(descriptor_, buffer, sizeof buffer);
            if (length <= 0) break;
            for (ssize_t offset = 0; offset < length;) {
                inotify_event event{};
                std::memcpy(&event, buffer + offset, sizeof event);
                // The kernel pads the name with null bytes up to len, and the string stops at the
                // first of them; an event about the folder itself has len 0.
                const std::string name = event.len > 0 ? std::string(buffer + offset + sizeof event) : std::string();
                if (name == name_) ++count_;
                // The length includes that padding: a six-letter name padded to 16 bytes moves the
                // offset on by 16 + 16 = 32.
                offset += static_cast<ssize_t>(sizeof event + event.len);
            }
        }
        return count_;
    }

private:
    std::string name_;
    int descriptor_ = -1;
    int count_ = 0;
};

// A missing file reads as an empty string, the same as a file with no content.
inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

inline void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    // The unnamed stream closes at the end of the statement, so the bytes have been handed to the
    // file before the function returns.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A settings window's world: a temporary support folder (through VINDREL_SUPPORT_DIR), its own notification
// centre, and fakes for every outside service.
struct SettingsWorld {
    // Declared before paths, whose initialiser reads it. Members are destroyed in reverse order,
    // so the folder is removed after the members below are gone.
    QTemporaryDir temporary;
    ApplicationPaths paths{ApplicationPaths::defaultBaseDirectory(
        std::nullopt, {{ApplicationPaths::supportDirectoryEnvironmentVariable, temporary.path().toStdString()}})};
    std::shared_ptr<NotificationCenter> center = NotificationCenter::create();
    std::shared_ptr<QueuedAlertPresenter> alerts = std::make_shared<QueuedAlertPresenter>();
    std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
    std::shared_ptr<FakeFileRevealer> files = std::make_shared<FakeFileRevealer>();
    FakeLoginItems loginItems;
    std::map<std::string, std::string> userDefaults;
    bool trusted = true;
    bool settingsPagesOpen = false;
    std::vector<std::pair<std::string, const void*>> notices;
    NotificationObserverToken observer;

    SettingsWorld() {
        observer = center->addObserver(std::string(NotificationName::vindrelSettingsDidChange), nullptr,
                                       [this](const Notification& notice) {
                                           notices.emplace_back(notice.name, notice.object);
                                       });
    }

    std::filesystem::path configFile() const { return paths.configFile(); }

    // Each call builds a new repository over the same folder, so a second one shows what was
    // really saved.
    std::shared_ptr<AppSettingsRepository> makeRepository() {
        return std::make_shared<AppSettingsRepository>(SettingsStore{paths}, center);
    }

    SettingsGeneralPaneServices generalServices() {
        SettingsGeneralPaneServices services;
        // The fields are read when the callback runs, so a test can flip trusted or
        // settingsPagesOpen after the services were built.
        services.isAccessibilityTrusted = [this] { return trusted; };
        services.requestAccessibility = [this](bool) { return trusted; };
        services.openPrivacySettings = [this] { return settingsPagesOpen; };
        services.openLoginItemsSettings = [this] { return settingsPagesOpen; };
        services.receivesPreviewUpdates = [this] {
            const auto found = userDefaults.find("VDUpdateChannel");
            return found != userDefaults.end() && found->second == "canary";
        };
        // Turning previews off removes the key instead of storing another value, matching the
        // getter, where a missing key reads as off.
        services.setReceivesPreviewUpdates = [this](bool enabled) {
            if (enabled)
                userDefaults["VDUpdateChannel"] = "canary";
            else
                userDefaults.erase("VDUpdateChannel");
        };
        services.clipboard = clipboard;
        services.files = files;
        services.host = HostPlatformDescription{"Debian GNU/Linux", "Debian GNU/Linux 12 (bookworm)", "X11/EWMH"};
        services.version = "1.0.2-dev";
        return services;
    }

    SettingsWindowServices services() {
        SettingsWindowServices result;
        result.alerts = alerts;
        result.notificationCenter = center;
        // This fake and the next are new on each call and not kept by the world, so a test that
        // wants to fill them has to reach them through the result.
        result.workspace = std::make_shared<settings_test_support::FakeWorkspace>();
        result.applications = std::make_shared<settings_test_support::FakeApplications>();
        result.loginItemAccess = loginItems.access();
        result.general = generalServices();
        return result;
    }
};

}  // namespace vindrel::settings_window_test_support
