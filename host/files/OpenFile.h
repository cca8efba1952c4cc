// What the host knows about one file handle beyond its Linux descriptor.
#pragma once

#include "ShareLock.h"

#include <halvix/host/Device.h>

#include <atomic>
#include <memory>
#include <string>

namespace hx {

// A device object shared by the duplicates of its handle; closed once, by
// the last DosClose or, failing that, when the last user lets go.
class DeviceHandle {
public:
    explicit DeviceHandle(std::unique_ptr<Device> device)
        : m_device(std::move(device))
    {
    }
    ~DeviceHandle() { close(); }
    DeviceHandle(const DeviceHandle&) = delete;
    DeviceHandle& operator=(const DeviceHandle&) = delete;

    Device& device() { return *m_device; }
    APIRET close()
    {
        if (m_closed.exchange(true, std::memory_order_relaxed))
            return 0;
        return m_device->close();
    }

private:
    std::unique_ptr<Device> m_device;
    std::atomic<bool> m_closed { false };
};

struct OpenFile {
    enum class Kind {
        File, // opened by DosOpen
        Pipe, // an end of DosCreatePipe
        Device, // a host device; the descriptor only reserves the number
        Inherited, // 0, 1, 2 as the process got them
    };
    Kind kind = Kind::File;
    bool canRead = true;
    bool canWrite = true;
    // The last component as found on disk, or the device name.
    std::string name;
    std::shared_ptr<ShareLock> share;
    std::shared_ptr<DeviceHandle> device;
};

} // namespace hx
