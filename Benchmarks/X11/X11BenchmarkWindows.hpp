#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "X11/X11TestClient.hpp"
#include "X11/X11TestConnection.hpp"
#include "X11/X11TestEnvironment.hpp"

namespace vindrel::test_support {

// A display with at least `count` windows of one test client, opened once and kept for the whole run.
class X11BenchmarkWindows {
public:
    static X11BenchmarkWindows& atLeast(int count) {
        static X11BenchmarkWindows shared;
        shared.grow(count);
        return shared;
    }
    const std::string& display() const { return display_; }
    bool available() const { return !display_.empty(); }
    // The n-th window opened (from 1), on desktop n % 4; all belong to one client process.
    std::uint32_t window(int number) const { return ids_.at(static_cast<std::size_t>(number - 1)); }
    std::int32_t processIdentifier() const { return client_ ? static_cast<std::int32_t>(client_->pid()) : 0; }

private:
    X11BenchmarkWindows() {
        const auto& environment = X11TestEnvironment::shared();
        if (!environment.error.empty() || !environment.state.isAvailable()) return;
        display_ = environment.state.display;
        client_ = std::make_unique<X11TestClient>(display_, 30);
    }
    void grow(int count) {
        if (!client_) return;
        while (opened_ < count) {
            ++opened_;
            ids_.push_back(client_->open("w" + std::to_string(opened_),
                                         "title=Window%20number%20" + std::to_string(opened_) +
                                             " class=bench,Bench desktop=" + std::to_string(opened_ % 4)));
        }
        X11TestConnection x(display_);
        x.waitUntil([&] { return static_cast<int>(x.clientList().size()) >= opened_; }, 60);
    }
    std::string display_;
    std::unique_ptr<X11TestClient> client_;
    int opened_ = 0;
    std::vector<std::uint32_t> ids_;
};

}  // namespace vindrel::test_support
