/*
 * Makes a uniquely named folder under the system's temporary path for one test, and deletes the
 * whole tree when the object is destroyed.
 */
#include "Support/TemporaryDirectory.hpp"

#include <stdlib.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace vindrel::test_support {

TemporaryDirectory::TemporaryDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vindrel-test-XXXXXX").string();
    // mkdtemp writes the unique name over the XXXXXX in place, so it needs a writable buffer that
    // ends in a null byte.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr) throw std::runtime_error("cannot create a temporary folder");
    path_ = name.data();
}

TemporaryDirectory::~TemporaryDirectory() {
    std::error_code ignored;
    // Tests may have made folders read-only; open them up again so removal can finish.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        // Symbolic links are skipped because permissions() follows them and would change a target
        // outside this folder.
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace vindrel::test_support
