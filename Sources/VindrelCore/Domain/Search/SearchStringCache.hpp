#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vindrel {

// A small thread-safe memo table keyed by exact text. The lock guards only map access: values are computed
// outside it, so two threads missing one key both compute (equal results; the later store wins). Past its
// capacity the table is emptied whole before the next store: no partial eviction to keep in order.
template <class Value>
class SearchStringCache {
public:
    static constexpr std::size_t capacity = 8192;

    template <class Compute>
    Value value(std::string_view key, Compute&& compute) {
        {
            std::lock_guard guard(lock_);
            if (const auto found = storage_.find(key); found != storage_.end()) return found->second;
        }
        Value computed = std::forward<Compute>(compute)();
        std::lock_guard guard(lock_);
        if (storage_.size() >= capacity) storage_.clear();
        storage_.insert_or_assign(std::string(key), computed);
        return computed;
    }

    std::size_t count() const {
        std::lock_guard guard(lock_);
        return storage_.size();
    }

private:
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const noexcept { return std::hash<std::string_view>{}(key); }
    };

    mutable std::mutex lock_;
    std::unordered_map<std::string, Value, KeyHash, std::equal_to<>> storage_;
};

}  // namespace vindrel
