/*
 * Lets a function return either a result or an error without throwing. A caller tests the object
 * first and then reads the matching side; reading the other side throws std::logic_error, because
 * that is a mistake in the calling code.
 */
#pragma once

#include <stdexcept>
#include <utility>
#include <variant>

namespace vindrel {

template <class E>
struct Unexpected {
    E error;
};

// Decaying E makes the wrapper own its error: passing an lvalue string stores a copy, not a
// reference to it.
template <class E>
Unexpected<std::decay_t<E>> unexpected(E&& error) {
    return Unexpected<std::decay_t<E>>{std::forward<E>(error)};
}

// A value or the error that stopped it, for the places where a failure is an ordinary answer.
template <class T, class E>
class Expected {
public:
    // Alternatives are chosen by index, not by type, so Expected<std::string, std::string> still
    // tells value from error.
    Expected(T value) : storage_(std::in_place_index<0>, std::move(value)) {}
    Expected(Unexpected<E> failure) : storage_(std::in_place_index<1>, std::move(failure.error)) {}

    bool hasValue() const { return storage_.index() == 0; }
    explicit operator bool() const { return hasValue(); }

    T& value() {
        if (!hasValue()) throw std::logic_error("Expected holds an error");
        return std::get<0>(storage_);
    }
    const T& value() const {
        if (!hasValue()) throw std::logic_error("Expected holds an error");
        return std::get<0>(storage_);
    }
    const E& error() const {
        if (hasValue()) throw std::logic_error("Expected holds a value");
        return std::get<1>(storage_);
    }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }

private:
    std::variant<T, E> storage_;
};

// With no value to store, a flag marks failure. E must be default-constructible, since error_
// exists even on success.
template <class E>
class Expected<void, E> {
public:
    Expected() = default;
    Expected(Unexpected<E> failure) : error_(std::move(failure.error)), failed_(true) {}

    bool hasValue() const { return !failed_; }
    explicit operator bool() const { return hasValue(); }
    const E& error() const {
        if (!failed_) throw std::logic_error("Expected holds a value");
        return error_;
    }

private:
    E error_{};
    bool failed_ = false;
};

}  // namespace vindrel
