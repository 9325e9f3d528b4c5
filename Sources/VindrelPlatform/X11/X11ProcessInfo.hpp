#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "VindrelCore/Support/Date.hpp"

namespace vindrel::x11 {

// What /proc states about a local process. Names come from the system, never used to build a path.
struct X11ProcessFacts {
    // The command name (field 2 of stat), which may hold blanks and parentheses.
    std::string commandName;
    // The executable's file name, without its folder; empty when unreadable.
    std::string executableName;
    // Boot time plus the process start time: the same value on every read, so stored keys still match.
    std::optional<Date> launchDate;
};

std::optional<X11ProcessFacts> readProcessFacts(std::int32_t processIdentifier, const std::string& procRoot = "/proc");

// Parses one /proc/<pid>/stat line and the boot time into the launch date; fields after the last ")".
std::optional<Date> launchDateFromStat(const std::string& statLine, double bootTime, long clockTicksPerSecond);
std::optional<std::string> commandNameFromStat(const std::string& statLine);

// The major version of the host system (os-release VERSION_ID), 0 when unknown.
int hostMajorVersion(const std::string& osReleasePath = "/etc/os-release");

}  // namespace vindrel::x11
