#include "VindrelPlatform/X11/X11ProcessInfo.hpp"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace vindrel::x11 {

namespace {

std::optional<std::string> readSmallFile(const std::string& path, std::size_t limit = 8192) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::string content(limit, '\0');
    file.read(content.data(), static_cast<std::streamsize>(limit));
    content.resize(static_cast<std::size_t>(file.gcount()));
    return content;
}

std::optional<double> readBootTime(const std::string& procRoot) {
    // Line by line: the file grows with the number of processors, and only one early line is wanted.
    std::ifstream stat(procRoot + "/stat");
    std::string line;
    while (std::getline(stat, line)) {
        if (line.rfind("btime ", 0) == 0) {
            char* end = nullptr;
            const long long value = std::strtoll(line.c_str() + 6, &end, 10);
            if (end == line.c_str() + 6 || value <= 0) return std::nullopt;
            return static_cast<double>(value);
        }
    }
    return std::nullopt;
}

std::optional<double> bootTime(const std::string& procRoot) {
    // The boot time of the running system never changes: read once, as every process lookup needs it.
    if (procRoot == "/proc") {
        static const std::optional<double> system = readBootTime(procRoot);
        return system;
    }
    return readBootTime(procRoot);
}

}  // namespace

std::optional<std::string> commandNameFromStat(const std::string& statLine) {
    const auto open = statLine.find('(');
    const auto close = statLine.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return std::nullopt;
    return statLine.substr(open + 1, close - open - 1);
}

std::optional<Date> launchDateFromStat(const std::string& statLine, double bootTimeSeconds, long clockTicksPerSecond) {
    // The command name may hold ")" itself: the fields proper start after the last one.
    const auto close = statLine.rfind(')');
    if (close == std::string::npos || clockTicksPerSecond <= 0) return std::nullopt;
    std::istringstream fields(statLine.substr(close + 1));
    std::string field;
    // Field 3 (state) is the first after the name; the start time is field 22.
    for (int number = 3; number <= 22; ++number) {
        if (!(fields >> field)) return std::nullopt;
    }
    errno = 0;
    char* end = nullptr;
    const unsigned long long ticks = std::strtoull(field.c_str(), &end, 10);
    if (errno != 0 || end == field.c_str() || *end != '\0') return std::nullopt;
    // Whole ticks divided the same way every time, so the date never drifts between reads.
    return Date{bootTimeSeconds + static_cast<double>(ticks) / static_cast<double>(clockTicksPerSecond)};
}

std::optional<X11ProcessFacts> readProcessFacts(std::int32_t processIdentifier, const std::string& procRoot) {
    if (processIdentifier <= 0) return std::nullopt;
    const std::string folder = procRoot + "/" + std::to_string(processIdentifier);
    const auto stat = readSmallFile(folder + "/stat");
    if (!stat) return std::nullopt;
    X11ProcessFacts facts;
    facts.commandName = commandNameFromStat(*stat).value_or("");
    if (const auto boot = bootTime(procRoot)) facts.launchDate = launchDateFromStat(*stat, *boot, sysconf(_SC_CLK_TCK));
    char target[PATH_MAX];
    const ssize_t length = readlink((folder + "/exe").c_str(), target, sizeof target - 1);
    if (length > 0) {
        std::string path(target, static_cast<std::size_t>(length));
        if (const auto deleted = path.rfind(" (deleted)"); deleted != std::string::npos && deleted + 10 == path.size()) {
            path.resize(deleted);
        }
        const auto slash = path.rfind('/');
        facts.executableName = slash == std::string::npos ? path : path.substr(slash + 1);
    }
    return facts;
}

int hostMajorVersion(const std::string& osReleasePath) {
    const auto content = readSmallFile(osReleasePath, 65536);
    if (!content) return 0;
    std::istringstream lines(*content);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("VERSION_ID=", 0) != 0) continue;
        std::string value = line.substr(11);
        if (!value.empty() && (value.front() == '"' || value.front() == '\'')) value = value.substr(1);
        return std::atoi(value.c_str());
    }
    return 0;
}

}  // namespace vindrel::x11
