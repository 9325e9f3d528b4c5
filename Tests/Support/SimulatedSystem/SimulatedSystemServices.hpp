#pragma once

#include <map>
#include <set>
#include <optional>
#include <string>
#include <vector>

#include "VindrelPlatform/System/LoginItemService.hpp"
#include "VindrelPlatform/System/UrlOpener.hpp"
#include "VindrelPlatform/System/UserDefaults.hpp"

namespace vindrel::test_support {

// Records every address it is asked to open and opens those it is told to.
class RecordingUrlOpener final : public UrlOpener {
public:
    bool open(const std::string& address) override {
        attempts.push_back(address);
        // Addresses must match an entry exactly. With both fields at their defaults each attempt
        // is refused, though it is still recorded.
        return opens.count(address) > 0 || opensEverything;
    }
    std::vector<std::string> attempts;
    std::set<std::string> opens;
    bool opensEverything = false;
};

// A login-item service with a settable raw status that records its calls and fails on request.
class SimulatedLoginItemService final : public LoginItemService {
public:
    std::int64_t status() override { return rawStatus; }
    void registerItem() override {
        // The call is recorded before the possible throw, so failed attempts show up too. Success
        // leaves rawStatus alone; a test that expects a new status sets it itself.
        calls.push_back("register");
        if (fails) throw LoginItemServiceError("/simulated/entry.desktop", "refused");
    }
    void unregisterItem() override {
        calls.push_back("unregister");
        if (fails) throw LoginItemServiceError("/simulated/entry.desktop", "refused");
    }
    std::int64_t rawStatus = LoginItemServiceStatus::notRegistered;
    bool fails = false;
    std::vector<std::string> calls;
};

// Keeps string settings in a map that tests can fill or inspect directly.
class InMemoryUserDefaults final : public UserDefaults {
public:
    std::optional<std::string> string(const std::string& key) override {
        const auto found = values.find(key);
        // A missing key gives no value, which stays distinct from a stored empty string.
        if (found == values.end()) return std::nullopt;
        return found->second;
    }
    void setString(const std::string& key, const std::string& value) override { values[key] = value; }
    void removeObject(const std::string& key) override { values.erase(key); }
    std::map<std::string, std::string> values;
};

}  // namespace vindrel::test_support
