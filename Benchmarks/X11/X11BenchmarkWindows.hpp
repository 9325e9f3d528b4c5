#pragma once

#include <poll.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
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
        if (!client_ || opened_ >= count) return;
        while (opened_ < count) {
            ++opened_;
            ids_.push_back(client_->open("w" + std::to_string(opened_),
                                         "title=Window%20number%20" + std::to_string(opened_) +
                                             " class=bench,Bench desktop=" + std::to_string(opened_ % 4)));
        }
        settle();
    }

public:
    // Waits until the window manager has finished with what was asked of it: both of its lists hold every window
    // opened, then nothing changes on the root or its children (the frames) for half a second. Figures taken
    // before that count the manager's late work as the layer's.
    void settle() {
        if (!client_) return;
        X11TestConnection x(display_);
        const auto listsHoldAll = [&] {
            const auto clients = x.clientList();
            const auto stacking = x.values(x.root(), "_NET_CLIENT_LIST_STACKING");
            const std::set<std::uint32_t> listed(clients.begin(), clients.end());
            const std::set<std::uint32_t> stacked(stacking.begin(), stacking.end());
            return std::all_of(ids_.begin(), ids_.end(),
                               [&](std::uint32_t id) { return listed.count(id) != 0 && stacked.count(id) != 0; });
        };
        x.waitUntil(listsHoldAll, 60);
        constexpr auto quiet = std::chrono::milliseconds(500);
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        auto quietSince = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() < giveUp) {
            bool heard = false;
            while (auto* event = xcb_poll_for_event(x.connection())) {
                std::free(event);
                heard = true;
            }
            const auto now = std::chrono::steady_clock::now();
            if (heard) quietSince = now;
            if (now - quietSince >= quiet) return;
            pollfd entry{xcb_get_file_descriptor(x.connection()), POLLIN, 0};
            poll(&entry, 1, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(quiet - (now - quietSince)).count()) + 1);
        }
    }

private:
    std::string display_;
    std::unique_ptr<X11TestClient> client_;
    int opened_ = 0;
    std::vector<std::uint32_t> ids_;
};

}  // namespace vindrel::test_support
