#pragma once

#include <memory>
#include <optional>
#include <string>

#include "VindrelCore/Persistence/ApplicationPaths.hpp"
#include "VindrelCore/Persistence/HistoryStore.hpp"
#include "VindrelCore/Support/Json.hpp"
#include "VindrelPlatform/System/UserDefaults.hpp"

namespace vindrel {

// User defaults as one JSON object in "user-defaults.json" of the support folder (0600, written whole and
// atomically). An unreadable file reads as empty, is copied aside before the first write replaces it, and a
// failed write is logged: neither ever reaches the caller.
class JsonFileUserDefaults final : public UserDefaults {
public:
    explicit JsonFileUserDefaults(const ApplicationPaths& paths);
    static std::shared_ptr<JsonFileUserDefaults> standard();

    std::optional<std::string> string(const std::string& key) override;
    void setString(const std::string& key, const std::string& value) override;
    void removeObject(const std::string& key) override;

private:
    // Throws FileSystemError or JsonDecodeError.
    Json readObject() const;
    void change(const std::string& key, const std::optional<std::string>& value);

    HistoryFile file_;
};

}  // namespace vindrel
