/*
 * Times loading a very large search-memory file from disk. A small sample gives the average size
 * of an entry, from which the entry count for the big file is worked out; that file is written
 * once into a temporary folder, and the loop then loads it again and again through the store.
 */
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "VindrelCore/Persistence/SearchMemoryStore.hpp"
#include "VindrelCore/Support/AtomicFile.hpp"

using namespace vindrel;

namespace {

// A support folder of the benchmark's own, removed afterwards.
class BenchmarkFolder {
public:
    BenchmarkFolder() {
        // mkdtemp overwrites the X characters in place, so the pattern has to be a writable
        // string.
        std::string pattern = (std::filesystem::temp_directory_path() / "vindrel-benchmark-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~BenchmarkFolder() { std::filesystem::remove_all(path_); }
    // A copy would remove the same folder a second time, and while the other object still used it.
    BenchmarkFolder(const BenchmarkFolder&) = delete;
    BenchmarkFolder& operator=(const BenchmarkFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A search-memory file just under the 16 MiB read limit: about 110,000 entries, far more than
// recording ever keeps, as a damaged or hand-made file could hold.
void BM_SearchMemoryLoadOf16MiBFile(benchmark::State& state) {
    BenchmarkFolder folder;
    const SearchMemoryStore store{ApplicationPaths(folder.path())};
    auto memoryOf = [](int count) {
        SearchMemory memory;
        for (int i = 0; i < count; ++i)
            memory.entries.emplace_back("notes " + std::to_string(i), "org.example.Editor", i,
                                        "Notes — draft " + std::to_string(i), "Editor", Date{1700000000.0 + i}, 1 + i % 7);
        return dumpJson(memory.toJson(JsonCoding{JsonDateEncoding::iso8601}), true);
    };
    const double bytesPerEntry = static_cast<double>(memoryOf(10000).size()) / 10000.0;
    // Aims at 15.5 MiB because later entries carry longer numbers than the sample's. At 148 bytes
    // per entry, 16,252,928 bytes make 109,817 entries.
    const std::string bytes = memoryOf(static_cast<int>(15.5 * 1024 * 1024 / bytesPerEntry));
    if (bytes.size() > 16 * 1024 * 1024) state.SkipWithError("the file is over the read limit");
    if (!writeFileAtomically(store.paths().searchMemoryFile(), bytes)) state.SkipWithError("cannot write the file");
    for (auto _ : state) benchmark::DoNotOptimize(store.load());
    state.counters["fileMiB"] = static_cast<double>(bytes.size()) / (1024.0 * 1024.0);
    // Estimated from the sample's average, not counted.
    state.counters["entries"] = static_cast<double>(bytes.size()) / bytesPerEntry;
}
BENCHMARK(BM_SearchMemoryLoadOf16MiBFile)->Unit(benchmark::kMillisecond);

}  // namespace
