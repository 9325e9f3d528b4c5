#pragma once

#include <cstdint>

namespace vindrel {

// Names one registration with a system interface (an observer, a monitor) so that it can be removed.
// 0 never names a registration.
using ObservationToken = std::uint64_t;

}  // namespace vindrel
