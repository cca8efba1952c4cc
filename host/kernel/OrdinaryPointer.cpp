#include <halvix/host/OrdinaryPointer.h>

#include <atomic>

namespace hx {

namespace {

// Trivially destructible, so that a device read on a thread that outlives
// the process's static objects still finds it.
constinit std::atomic<OrdinaryPointer*> g_pointer { nullptr };

} // namespace

void setOrdinaryPointer(OrdinaryPointer* pointer)
{
    g_pointer.store(pointer, std::memory_order_release);
}

OrdinaryPointer* ordinaryPointer()
{
    return g_pointer.load(std::memory_order_acquire);
}

} // namespace hx
