#include <benchmark/benchmark.h>

#include <QtCore/QBuffer>
#include <QtGui/QImage>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "QtBenchmarkApplication.hpp"
#include "VindrelApp/Panels/WindowSwitcher/WindowSwitcherIconProvider.hpp"
#include "VindrelApp/Support/ApplicationIconImage.hpp"
#include "VindrelPlatform/X11/DesktopEntryIconLocator.hpp"
#include "VindrelPlatform/X11/X11ApplicationIconSource.hpp"
#include "VindrelPlatform/Xdg/IconThemeLookup.hpp"

namespace {

using namespace vindrel;
namespace fs = std::filesystem;

constexpr int applicationCount = 30;
// Of them, the last ten have an entry whose icon no theme nor folder holds.
constexpr int iconlessCount = 10;

void write(const fs::path& path, const std::string& contents) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << contents;
}

std::string png(int side, unsigned shade) {
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(QColor::fromRgb(static_cast<QRgb>(0xFF000000U | shade)));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

std::string svg(unsigned shade) {
    char colour[8];
    std::snprintf(colour, sizeof colour, "#%06x", shade & 0xFFFFFFU);
    return std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"128\" height=\"128\" viewBox=\"0 0 128 128\">"
                       "<rect x=\"8\" y=\"8\" width=\"112\" height=\"112\" rx=\"24\" fill=\"") +
           colour + "\"/><circle cx=\"64\" cy=\"64\" r=\"30\" fill=\"#ffffff\"/></svg>";
}

std::string joined(const std::vector<std::string>& items) {
    std::string result;
    for (const auto& item : items) result += (result.empty() ? "" : ",") + item;
    return result;
}

// A data folder as a desktop has it: an Adwaita-like theme (fixed sizes, scalable and symbolic folders for a dozen
// contexts, thousands of files) inheriting a hicolor index of some 600 folders of which a few dozen exist, a
// pixmaps folder, and 200 application entries, 30 of them the applications on screen.
struct Fixture {
    fs::path root;
    fs::path data;
    std::vector<fs::path> iconBases;
    std::vector<WindowItem> windows;

    Fixture() {
        benchmarks::ensureQtApplication();
        char pattern[] = "/tmp/vindrel-icon-bench-XXXXXX";
        root = ::mkdtemp(pattern);
        data = root / "share";
        const fs::path icons = data / "icons";
        const fs::path pixmaps = root / "pixmaps";
        iconBases = {root / "home-icons", icons, pixmaps};

        const std::vector<std::string> contexts{"actions", "apps",    "categories", "devices", "emblems",  "emotes",
                                                "legacy",  "mimetypes", "places",   "status",  "ui",       "intl"};
        std::vector<std::string> adwaitaFolders;
        std::string adwaitaGroups;
        for (const int size : {8, 16, 22, 24, 32, 48, 64, 96, 128, 256, 512}) {
            for (const auto& context : contexts) {
                const std::string folder = std::to_string(size) + "x" + std::to_string(size) + "/" + context;
                adwaitaFolders.push_back(folder);
                adwaitaGroups += "[" + folder + "]\nSize=" + std::to_string(size) + "\nType=Fixed\n";
            }
        }
        for (const auto& context : contexts) {
            adwaitaFolders.push_back("scalable/" + context);
            adwaitaGroups += "[scalable/" + context + "]\nSize=16\nMinSize=8\nMaxSize=512\nType=Scalable\n";
            adwaitaFolders.push_back("symbolic/" + context);
            adwaitaGroups += "[symbolic/" + context + "]\nSize=16\nMinSize=8\nMaxSize=512\nType=Scalable\n";
        }
        write(icons / "Adwaita/index.theme", "[Icon Theme]\nName=Adwaita\nInherits=hicolor\nDirectories=" +
                                                 joined(adwaitaFolders) + "\n" + adwaitaGroups);
        // Adwaita ships its icons at a handful of sizes in the legacy folders and symbolic drawings everywhere.
        for (const int size : {16, 22, 24, 32, 48, 64, 96, 256}) {
            const std::string sized = std::to_string(size) + "x" + std::to_string(size);
            for (int index = 0; index < 250; ++index)
                write(icons / "Adwaita" / sized / "legacy" / ("legacy-icon-" + std::to_string(index) + ".png"), "png");
        }
        for (const auto& context : contexts) {
            for (int index = 0; index < 80; ++index)
                write(icons / "Adwaita/symbolic" / context / (context + "-" + std::to_string(index) + "-symbolic.svg"),
                      "svg");
        }

        std::vector<std::string> hicolorFolders;
        std::string hicolorGroups;
        const std::vector<std::string> hicolorContexts{"actions", "animations", "apps",   "categories", "devices",
                                                       "emblems", "emotes",     "filesystems", "intl", "mimetypes",
                                                       "places",  "status",     "stock"};
        for (const int size : {8, 16, 20, 22, 24, 28, 32, 36, 40, 42, 48, 64, 72, 80, 96, 128, 160, 192, 256, 384, 480, 512}) {
            for (const int scale : {1, 2}) {
                for (const auto& context : hicolorContexts) {
                    const std::string sized = std::to_string(size) + "x" + std::to_string(size) + (scale == 2 ? "@2" : "");
                    const std::string folder = sized + "/" + context;
                    hicolorFolders.push_back(folder);
                    hicolorGroups += "[" + folder + "]\nSize=" + std::to_string(size) + "\nScale=" +
                                     std::to_string(scale) + "\nContext=Applications\nType=Threshold\n";
                }
            }
        }
        for (const auto& context : hicolorContexts) {
            hicolorFolders.push_back("scalable/" + context);
            hicolorGroups += "[scalable/" + context + "]\nSize=128\nMinSize=8\nMaxSize=512\nType=Scalable\n";
            hicolorFolders.push_back("symbolic/" + context);
            hicolorGroups += "[symbolic/" + context + "]\nSize=16\nMinSize=8\nMaxSize=512\nType=Scalable\n";
        }
        write(icons / "hicolor/index.theme",
              "[Icon Theme]\nName=Hicolor\nDirectories=" + joined(hicolorFolders) + "\n" + hicolorGroups);
        // Other applications' icons, as a system has them.
        for (int index = 0; index < 120; ++index) {
            for (const char* sized : {"16x16", "32x32", "48x48", "128x128"})
                write(icons / "hicolor" / sized / "apps" / ("other-app-" + std::to_string(index) + ".png"), "png");
        }
        for (int index = 0; index < 40; ++index) write(pixmaps / ("pixmap-" + std::to_string(index) + ".xpm"), "xpm");

        for (int index = 0; index < 200; ++index) {
            const std::string id = "org.example.App" + std::to_string(index);
            write(data / "applications" / (id + ".desktop"),
                  "[Desktop Entry]\nType=Application\nName=Application " + std::to_string(index) +
                      "\nName[de]=Anwendung " + std::to_string(index) + "\nComment=Does things\nExec=app" +
                      std::to_string(index) + " %U\nIcon=app-icon-" + std::to_string(index) +
                      "\nCategories=Utility;\nStartupWMClass=App" + std::to_string(index) + "\n");
        }
        // The icons of the first twenty on-screen applications: a drawing, or pictures at a few sizes.
        for (int index = 0; index < applicationCount - iconlessCount; ++index) {
            const std::string name = "app-icon-" + std::to_string(index);
            const auto shade = static_cast<unsigned>(0x203040 + index * 0x050301);
            if (index % 2 == 0) {
                write(icons / "hicolor/scalable/apps" / (name + ".svg"), svg(shade));
            } else {
                write(icons / "hicolor/48x48/apps" / (name + ".png"), png(48, shade));
                write(icons / "hicolor/256x256/apps" / (name + ".png"), png(256, shade));
            }
        }
        for (int index = 0; index < applicationCount; ++index) {
            WindowItem item;
            item.identity.bundleIdentifier = "App" + std::to_string(index);
            item.identity.processIdentifier = 2000 + index;
            item.identity.windowNumber = 0x600000 + index;
            item.applicationName = "Application " + std::to_string(index);
            windows.push_back(std::move(item));
        }
    }
    ~Fixture() {
        std::error_code error;
        fs::remove_all(root, error);
    }

    // Everything made afresh, as at a start: no entry read, no folder listed.
    std::shared_ptr<ApplicationIconSource> freshSource() const {
        ApplicationIconImage::setIconTheme(std::make_shared<IconThemeLookup>(iconBases, "Adwaita"));
        return std::make_shared<X11ApplicationIconSource>(nullptr,
                                                          std::make_shared<DesktopEntryIconLocator>(std::vector{data}));
    }
};

const Fixture& fixture() {
    static const Fixture instance;
    return instance;
}

// The calling thread's own processor time: what the main thread spends, whatever the worker and the machine's
// other load do meanwhile.
double threadSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The switcher's first open at a start: preloading the 30 applications and asking for each row's icon, as the
// main thread does it (its own processor time); the lookups themselves run on the worker, waited for untimed.
void BM_SwitcherIconsFirstOpenMainThread(benchmark::State& state) {
    const Fixture& data = fixture();
    auto worker = std::make_shared<SerialWorker>("Bench.Icons");
    for (auto _ : state) {
        auto executor = std::make_shared<ManualExecutor>();
        WindowSwitcherIconProvider provider(data.freshSource(), {worker, executor});
        const double started = threadSeconds();
        provider.preload(data.windows);
        for (const WindowItem& window : data.windows) benchmark::DoNotOptimize(provider.icon(window));
        state.SetIterationTime(threadSeconds() - started);
        worker->drain();
        executor->runUntilIdle();
        if (provider.cachedIconCount() != applicationCount) state.SkipWithError("icons missing");
    }
}
BENCHMARK(BM_SwitcherIconsFirstOpenMainThread)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The icons arriving from the worker: made into pixmaps on the main thread (its own processor time).
void BM_SwitcherIconsArrivalMainThread(benchmark::State& state) {
    const Fixture& data = fixture();
    auto worker = std::make_shared<SerialWorker>("Bench.Icons");
    for (auto _ : state) {
        auto executor = std::make_shared<ManualExecutor>();
        WindowSwitcherIconProvider provider(data.freshSource(), {worker, executor});
        provider.preload(data.windows);
        worker->drain();
        const double started = threadSeconds();
        executor->runUntilIdle();
        state.SetIterationTime(threadSeconds() - started);
        benchmark::DoNotOptimize(provider.cachedIconCount());
    }
}
BENCHMARK(BM_SwitcherIconsArrivalMainThread)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The peer: the same 30 lookups from nothing on the caller, entries read, folders listed and images decoded, as
// the worker does them (and as the main thread did before).
void BM_SwitcherIconsColdOnCaller(benchmark::State& state) {
    const Fixture& data = fixture();
    for (auto _ : state) {
        WindowSwitcherIconProvider provider(data.freshSource());
        const double started = threadSeconds();
        provider.preload(data.windows);
        state.SetIterationTime(threadSeconds() - started);
        benchmark::DoNotOptimize(provider.cachedIconCount());
    }
}
BENCHMARK(BM_SwitcherIconsColdOnCaller)->UseManualTime()->Unit(benchmark::kMillisecond);

// One name no theme holds: the first lookup lists the themes' folders; a repeated one reads nothing.
void BM_IconThemeFirstMiss(benchmark::State& state) {
    const Fixture& data = fixture();
    std::uint64_t reads = 0;
    for (auto _ : state) {
        state.PauseTiming();
        IconThemeLookup lookup(data.iconBases, "Adwaita");
        state.ResumeTiming();
        benchmark::DoNotOptimize(lookup.find("no-such-icon", 30));
        reads = lookup.fileSystemReadCount();
    }
    state.counters["fileSystemReads"] = static_cast<double>(reads);
}
BENCHMARK(BM_IconThemeFirstMiss)->Unit(benchmark::kMillisecond);

void BM_IconThemeRepeatedMiss(benchmark::State& state) {
    const Fixture& data = fixture();
    IconThemeLookup lookup(data.iconBases, "Adwaita");
    lookup.find("no-such-icon", 30);
    const std::uint64_t before = lookup.fileSystemReadCount();
    for (auto _ : state) benchmark::DoNotOptimize(lookup.find("no-such-icon", 30));
    state.counters["fileSystemReads"] = static_cast<double>(lookup.fileSystemReadCount() - before);
}
BENCHMARK(BM_IconThemeRepeatedMiss)->Unit(benchmark::kNanosecond);

}  // namespace
