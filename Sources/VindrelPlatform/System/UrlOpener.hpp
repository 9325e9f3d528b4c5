#pragma once

#include <string>

namespace vindrel {

// Opens an address with the user's preferred application. Main thread.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // True when the opening started.
    virtual bool open(const std::string& address) = 0;
};

}  // namespace vindrel
