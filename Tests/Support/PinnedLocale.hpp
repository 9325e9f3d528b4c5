#pragma once

#include <memory>
#include <string>

namespace vindrel::test_support {

// Makes `name` the current locale of the text library for the object's lifetime, then restores the former one,
// so that locale-dependent results (folding, collation) do not follow the machine's settings.
class PinnedLocale {
public:
    explicit PinnedLocale(const std::string& name = "en_US");
    ~PinnedLocale();
    PinnedLocale(const PinnedLocale&) = delete;
    PinnedLocale& operator=(const PinnedLocale&) = delete;

    // Switches to another locale while pinned; the original one still comes back at the end.
    void change(const std::string& name);

private:
    std::string saved_;
};

}  // namespace vindrel::test_support
