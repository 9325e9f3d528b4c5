#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace vindrel::test_support {

// The permission bits of a file or folder (0 when it cannot be read).
mode_t modeOf(const std::filesystem::path& path);
// A file's bytes (empty when it cannot be read).
std::string contentOf(const std::filesystem::path& path);
// Writes bytes as they are, creating missing folders.
void writeText(const std::filesystem::path& path, const std::string& text);

}  // namespace vindrel::test_support
