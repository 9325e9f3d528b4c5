/*
 * Returns one JSON array laid out by the test, whole and unfiltered, and records the option of
 * each call.
 */
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "VindrelPlatform/System/WindowListInterface.hpp"

namespace vindrel::test_support {

// The public window list, front to back, as a test lays it out.
class FakeWindowList final : public WindowListInterface {
public:
    // An empty array means no windows; set it to nullopt to make the call itself fail.
    std::optional<nlohmann::json> list = nlohmann::json::array();
    std::vector<std::uint32_t> options;

    static nlohmann::json entry(std::int32_t pid, std::int64_t number, std::int64_t layer = 0) {
        return {{"kCGWindowOwnerPID", pid}, {"kCGWindowNumber", number}, {"kCGWindowLayer", layer}};
    }
    void onScreen(std::int32_t pid, std::vector<std::int64_t> numbers) {
        list = nlohmann::json::array();
        for (const auto number : numbers) list->push_back(entry(pid, number));
    }
    std::optional<nlohmann::json> copyWindowInfo(std::uint32_t option, std::uint32_t relativeTo) override {
        std::lock_guard guard(lock_);
        options.push_back(option);
        // Only queries for the whole list are answered. A query relative to a window gets nullopt,
        // though its option is still recorded.
        if (relativeTo != 0) return std::nullopt;
        return list;
    }

private:
    std::mutex lock_;
};

}  // namespace vindrel::test_support
