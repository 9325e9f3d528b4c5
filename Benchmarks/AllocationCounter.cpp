#include "AllocationCounter.hpp"

#include <cstdlib>
#include <new>

namespace {
thread_local std::uint64_t allocations = 0;
}

namespace vindrel::benchmarks {
std::uint64_t threadAllocationCount() { return allocations; }
}  // namespace vindrel::benchmarks

// Counting replacements of the global allocation functions, for benchmarks that promise no allocation.
void* operator new(std::size_t size) {
    ++allocations;
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
