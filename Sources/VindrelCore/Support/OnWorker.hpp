#pragma once

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

#include "VindrelCore/Support/SerialWorker.hpp"
#include "VindrelCore/Support/Task.hpp"

namespace vindrel {

namespace detail {
template <class R>
bool workerCallFinished(typename ResumeToken<R>::Slot&& slot) {
    if (slot.error) std::rethrow_exception(slot.error);
    return slot.value.has_value();
}
}  // namespace detail

// Runs `work` on the worker and resumes on the main executor with its value (true for work without one),
// rethrowing what it threw. A cancelled task resumes at once with nothing (false) while the work runs on.
template <class F>
auto onWorker(SerialWorker& worker, F work) {
    using Raw = std::invoke_result_t<F&>;
    using R = std::conditional_t<std::is_void_v<Raw>, bool, Raw>;
    using Token = detail::ResumeToken<R>;
    auto start = [&worker, work = std::move(work)](const std::shared_ptr<Token>& token) mutable {
        worker.submit([token, work = std::move(work)]() mutable {
            try {
                if constexpr (std::is_void_v<Raw>) {
                    work();
                    token->complete(true);
                } else {
                    token->complete(work());
                }
            } catch (...) {
                token->complete(std::nullopt, std::current_exception());
            }
        });
    };
    if constexpr (std::is_void_v<Raw>) {
        return detail::SuspendAwaitable<R, bool>(std::move(start), true, std::nullopt, {},
                                                 &detail::workerCallFinished<R>);
    } else {
        return detail::SuspendAwaitable<R>(std::move(start), true, std::nullopt);
    }
}

}  // namespace vindrel
