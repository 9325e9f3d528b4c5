#include <cstdio>
#include <string>
#include <string_view>

#include "VindrelCore/Domain/Models/VindrelProduct.hpp"
#include "VindrelCore/Domain/Models/VindrelVersion.hpp"

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--version") {
            const std::string line = std::string(vindrel::VindrelProduct::technicalName) + " " +
                                     vindrel::VindrelVersion::current() + "\n";
            std::fputs(line.c_str(), stdout);
            return 0;
        }
    }
    std::fputs("vindrel: the desktop interface is not built yet; only --version is available.\n", stdout);
    return 0;
}
