/*
 * Wraps stat and binary streams for tests, with an empty value for a failed read but an exception
 * when a folder cannot be created.
 */
#include "Support/FileInspection.hpp"

#include <sys/stat.h>

#include <fstream>
#include <iterator>

namespace vindrel::test_support {

mode_t modeOf(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return 0;
    // Drops the file type but keeps the set-id and sticky bits: 040755 gives 0755.
    return info.st_mode & 07777;
}

std::string contentOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeText(const std::filesystem::path& path, const std::string& text) {
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace vindrel::test_support
