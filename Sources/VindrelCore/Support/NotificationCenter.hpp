#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace vindrel {

struct Notification {
    std::string name;
    // The sender, compared by address only; null when none was given.
    const void* object = nullptr;
    std::any userInfo;
};

class NotificationCenter;

// Keeps an observer registered; destroying or resetting it unregisters.
class NotificationObserverToken {
public:
    NotificationObserverToken() = default;
    NotificationObserverToken(std::weak_ptr<NotificationCenter> center, std::uint64_t id);
    NotificationObserverToken(NotificationObserverToken&& other) noexcept;
    NotificationObserverToken& operator=(NotificationObserverToken&& other) noexcept;
    NotificationObserverToken(const NotificationObserverToken&) = delete;
    NotificationObserverToken& operator=(const NotificationObserverToken&) = delete;
    ~NotificationObserverToken();

    void reset();
    bool isActive() const { return id_ != 0; }

private:
    std::weak_ptr<NotificationCenter> center_;
    std::uint64_t id_ = 0;
};

// Name-based notifications, delivered synchronously on the posting thread in registration order.
class NotificationCenter : public std::enable_shared_from_this<NotificationCenter> {
public:
    using Handler = std::function<void(const Notification&)>;

    static std::shared_ptr<NotificationCenter> create();
    // The process-wide centre.
    static const std::shared_ptr<NotificationCenter>& shared();

    // A null object observes every sender.
    [[nodiscard]] NotificationObserverToken addObserver(std::string name, const void* object, Handler handler);
    void post(const Notification& notification);
    void post(std::string_view name, const void* object = nullptr);

    void removeObserver(std::uint64_t id);
    std::size_t observerCount() const;

private:
    NotificationCenter() = default;
    struct Entry {
        std::uint64_t id;
        std::string name;
        const void* object;
        std::shared_ptr<Handler> handler;
        std::shared_ptr<bool> removed;
    };
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
    std::uint64_t nextId_ = 1;
};

}  // namespace vindrel
