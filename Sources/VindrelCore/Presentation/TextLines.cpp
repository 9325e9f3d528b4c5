/*
 * Joins strings with a separator and appends labelled storage paths to a caller's list of lines.
 */
#include "VindrelCore/Presentation/TextLines.hpp"

namespace vindrel {

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string result;
    for (std::size_t index = 0; index < parts.size(); ++index) {
        // The separator goes before every part but the first, so an empty list gives an empty
        // string, while an empty part still keeps its separators.
        if (index > 0) result += separator;
        result += parts[index];
    }
    return result;
}

std::string joinedLines(const std::vector<std::string>& lines) { return joined(lines, "\n"); }

void appendStoragePathLines(std::vector<std::string>& lines, const ApplicationPaths& paths) {
    lines.push_back("Support folder: " + paths.baseDirectory.string());
    lines.push_back("Settings file: " + paths.configFile().string());
    lines.push_back("Search memory file: " + paths.searchMemoryFile().string());
    lines.push_back("Window activity file: " + paths.windowActivityFile().string());
}

}  // namespace vindrel
