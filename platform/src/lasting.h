// State that lasts until the process is gone: made on first use and never destroyed.
#pragma once

#include <cstddef>
#include <new>

namespace platform {

// The exit functions run from one handler that std::atexit took when the first of them was
// registered; a function's static made after that would be destroyed before they run, and the
// console's close would then put the terminal back through a descriptor already closed. Held
// here, the state outlives every exit function; the process's end frees its memory and
// descriptors.
template <typename T>
class Lasting {
  public:
    Lasting() { ::new (static_cast<void*>(storage_)) T(); }
    Lasting(const Lasting&) = delete;
    Lasting& operator=(const Lasting&) = delete;

    T& get() { return *std::launder(reinterpret_cast<T*>(storage_)); }
    // The state made afresh in the same place, for tests: references to it stay good.
    void remake() {
        get().~T();
        ::new (static_cast<void*>(storage_)) T();
    }

  private:
    alignas(T) std::byte storage_[sizeof(T)];
};

}  // namespace platform
