#pragma once

#include <memory>
#include <mutex>

namespace vindrel {

// The slot of a process-wide object that the application installs at launch (tests install their own or
// none). Any thread.
template <class T>
class SharedInstance {
public:
    std::shared_ptr<T> get() const {
        std::lock_guard guard(mutex_);
        return instance_;
    }
    void install(std::shared_ptr<T> instance) {
        std::lock_guard guard(mutex_);
        instance_ = std::move(instance);
    }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<T> instance_;
};

}  // namespace vindrel
