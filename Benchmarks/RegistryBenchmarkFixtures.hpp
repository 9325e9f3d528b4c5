#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>

#include "VindrelCore/Domain/Windowing/WindowRegistryWindowSeed.hpp"
#include "VindrelCore/Support/Logger.hpp"

namespace vindrel::benchmarks {

// Drops every log line, so figures hold the work and not the terminal's.
class NullSink final : public LogSink {
public:
    void write(LogLevel, std::string_view, std::string_view, std::string_view) override {}
};

// A private folder for a benchmark's files, removed with them at the end.
struct ScratchFolder {
    std::filesystem::path path;
    explicit ScratchFolder(const std::string& name)
        : path(std::filesystem::temp_directory_path() / ("vindrel-" + name + "-benchmark-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(path);
    }
    ~ScratchFolder() { std::filesystem::remove_all(path); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
};

// Process `index` of a benchmark desktop, launched at a fixed date so equal indexes give equal instances.
inline ProcessInstanceID registryProcess(int index) {
    return ProcessInstanceID("org.example.app" + std::to_string(index), 1000 + index,
                             Date::fromSecondsSince1970(1.7e9 + index));
}

// Window `window` of process `process`: an ordinary on-screen window-server window with a typical title.
inline WindowRegistryWindowSeed registrySeed(int process, int window, std::set<std::uint64_t> spaceIDs = {1}) {
    WindowRegistryWindowSeed seed;
    seed.nodeID = WindowNodeID{Uuid::fromInteger(static_cast<std::uint64_t>(process * 1000 + window + 1))};
    seed.processInstanceID = registryProcess(process);
    seed.nativeWindowNumber = process * 1000 + window + 1;
    seed.applicationName = "Application " + std::to_string(process);
    seed.title = "Document " + std::to_string(window) + " — Project notes";
    seed.frame = WindowFrame{10.0 * window, 20.0 * window, 1200, 800};
    seed.display = DisplayInfo{1, WindowFrame{0, 0, 2560, 1440}, true};
    seed.source = WindowItemSource::windowServer;
    seed.isOnScreen = true;
    seed.spaceIDs = std::move(spaceIDs);
    seed.observedAt = Date::fromSecondsSince1970(1.7e9 + 3600);
    return seed;
}

}  // namespace vindrel::benchmarks
