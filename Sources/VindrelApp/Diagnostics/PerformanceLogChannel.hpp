#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "VindrelCore/Support/Logger.hpp"

namespace vindrel {

// One category of performance lines: a logger and the verbose switch, read from the environment once,
// on first use. Lines go out at the default (notice) level.
class PerformanceLogChannel {
public:
    static constexpr const char* environmentVariable = "VINDREL_PERFORMANCE_LOG";
    // A step this slow, in seconds, is always logged.
    static constexpr double slowStepThreshold = 0.05;

    explicit PerformanceLogChannel(std::string category);

    // Only the exact text "1" turns verbose logging on.
    static bool isVerboseValue(const char* value);
    // Shortest text that reads back as the same number, in the form the lines use: 0.0625, 1.0, 5e-05.
    static std::string seconds(double value);
    static const char* flag(bool value) { return value ? "true" : "false"; }

    bool isVerbose() const;
    void write(std::string_view line) const { logger_.notice(line); }
    // Replaces the environment's answer until reset with nothing.
    void setVerboseForTesting(std::optional<bool> verbose);

private:
    Logger logger_;
    mutable std::once_flag once_;
    mutable bool environmentVerbose_ = false;
    std::atomic<int> override_{-1};
};

}  // namespace vindrel
