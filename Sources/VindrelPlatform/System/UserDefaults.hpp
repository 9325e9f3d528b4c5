#pragma once

#include <optional>
#include <string>

namespace vindrel {

// The user's small preferences outside the settings file, by key. Main thread.
class UserDefaults {
public:
    virtual ~UserDefaults() = default;
    // None when the key is absent or holds no string.
    virtual std::optional<std::string> string(const std::string& key) = 0;
    virtual void setString(const std::string& key, const std::string& value) = 0;
    virtual void removeObject(const std::string& key) = 0;
};

}  // namespace vindrel
