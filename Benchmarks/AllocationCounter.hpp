#pragma once

#include <cstdint>

namespace vindrel::benchmarks {

// Allocations made through operator new on the calling thread since it started.
std::uint64_t threadAllocationCount();

}  // namespace vindrel::benchmarks
