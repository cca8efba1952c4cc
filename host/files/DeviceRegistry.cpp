// The device names the device family registered, and the tests' overrides
// laid over them.
#include <halvix/errors.h>
#include <halvix/host/Device.h>
#include <halvix/host/DeviceOverride.h>

#include <map>
#include <mutex>

namespace hx {

namespace {

// One lock guards both maps. An override hides the registered device of the same name without
// changing it, so removing the override brings the device back.
struct Registry {
    std::mutex lock;
    std::map<std::string, DeviceFactory> devices;
    std::map<std::string, DeviceFactory> overrides;
};

Registry& registry()
{
    // Built on first use, so that a registration made during another file's static initialization
    // finds it ready.
    static Registry table;
    return table;
}

// An empty factory removes the name; this is how an override is taken off again.
void put(std::map<std::string, DeviceFactory>& table, const std::string& name, DeviceFactory factory)
{
    if (factory)
        table[name] = std::move(factory);
    else
        table.erase(name);
}

// Returns a copy, so the caller can run it after the lock is gone, even if the entry is replaced
// meanwhile.
DeviceFactory factoryFor(const std::string& name)
{
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    for (auto* table : { &r.overrides, &r.devices }) {
        auto it = table->find(name);
        if (it != table->end())
            return it->second;
    }
    return {};
}

} // namespace

void registerDevice(const std::string& name, DeviceFactory factory)
{
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    put(r.devices, name, std::move(factory));
}

void setDeviceOverride(const std::string& name, DeviceFactory factory)
{
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    put(r.overrides, name, std::move(factory));
}

bool isDeviceName(const std::string& name)
{
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    return r.overrides.count(name) != 0 || r.devices.count(name) != 0;
}

std::unique_ptr<Device> openDevice(const std::string& name, ULONG, ULONG, APIRET* rc)
{
    APIRET local = 0;
    // The caller may pass no rc; the factory still gets a valid place for its error, preset to 0.
    APIRET* out = rc ? rc : &local;
    // Called without the lock: a factory may take its time (a tty's open).
    if (DeviceFactory factory = factoryFor(name)) {
        *out = 0;
        return factory(out);
    }
    *out = ERROR_FILE_NOT_FOUND;
    return nullptr;
}

} // namespace hx
