// The device names of the host and DosDevConfig: "MOUSE$" is always there,
// "COM1" to "COM9" exist when [Devices] names them.
#include "EmulatedMousePort.h"
#include "MouseDevice.h"
#include "TtyPort.h"

#include <halvix/devices.h>
#include <halvix/host/Device.h>
#include <halvix/host/DeviceOverride.h>
#include <halvix/host/MouseDriver.h>
#include <halvix/host/Prefix.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

namespace hx {

namespace {

struct Overrides {
    std::mutex lock;
    std::map<std::string, DeviceFactory> factories;
};

Overrides& overrides()
{
    static Overrides table;
    return table;
}

DeviceFactory overrideFor(const std::string& name)
{
    Overrides& o = overrides();
    std::lock_guard guard(o.lock);
    auto it = o.factories.find(name);
    return it == o.factories.end() ? DeviceFactory {} : it->second;
}

// 1 to 9 for "COM1" to "COM9", else 0.
int comNumber(const std::string& name)
{
    if (name.size() == 4 && name.compare(0, 3, "COM") == 0 && name[3] >= '1' && name[3] <= '9')
        return name[3] - '0';
    return 0;
}

std::string comSetting(int n)
{
    return Prefix::current().setting("Devices", "COM" + std::to_string(n));
}

std::unique_ptr<ScriptPlayer> loadScript(const std::string& name, const std::string& path, APIRET* rc)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::string error = "cannot read the file";
    auto events = in ? parsePointerScript(text.str(), &error) : std::nullopt;
    if (!events) {
        std::fprintf(stderr, "%s: cannot use script %s: %s\n", name.c_str(), path.c_str(), error.c_str());
        *rc = ERROR_OPEN_FAILED;
        return nullptr;
    }
    return std::make_unique<ScriptPlayer>(std::move(*events));
}

std::unique_ptr<Device> openCom(const std::string& name, int n, APIRET* rc)
{
    std::string value = comSetting(n);
    if (value.empty()) {
        *rc = ERROR_FILE_NOT_FOUND;
        return nullptr;
    }
    if (value[0] == '/')
        return TtyPort::open(value, rc);
    if (value == "mouse")
        return EmulatedMousePort::open(n, nullptr, rc);
    if (value.rfind("mouse:script:", 0) == 0) {
        auto script = loadScript(name, value.substr(13), rc);
        return script ? EmulatedMousePort::open(n, std::move(script), rc) : nullptr;
    }
    std::fprintf(stderr, "%s: unknown [Devices] value \"%s\"\n", name.c_str(), value.c_str());
    *rc = ERROR_FILE_NOT_FOUND;
    return nullptr;
}

std::unique_ptr<Device> openMouse(APIRET* rc)
{
    MouseDriver& driver = MouseDriver::shared();
    if (!driver.ok()) {
        *rc = ERROR_OPEN_FAILED;
        return nullptr;
    }
    *rc = 0;
    auto source = PointerSource::fromSetting(Prefix::current().setting("Devices", "SecondPointer", "feed"));
    return std::make_unique<MouseDevice>(driver, std::move(source));
}

} // namespace

void setDeviceOverride(const std::string& name, DeviceFactory factory)
{
    Overrides& o = overrides();
    std::lock_guard guard(o.lock);
    if (factory)
        o.factories[name] = std::move(factory);
    else
        o.factories.erase(name);
}

bool isDeviceName(const std::string& name)
{
    return name == "MOUSE$" || comNumber(name) != 0;
}

std::unique_ptr<Device> openDevice(const std::string& name, ULONG, ULONG, APIRET* rc)
{
    APIRET local = 0;
    APIRET* out = rc ? rc : &local;
    if (DeviceFactory factory = overrideFor(name))
        return factory(out);
    if (name == "MOUSE$")
        return openMouse(out);
    if (int n = comNumber(name))
        return openCom(name, n, out);
    *out = ERROR_FILE_NOT_FOUND;
    return nullptr;
}

} // namespace hx

APIRET DosDevConfig(PVOID info, ULONG item)
{
    if (!info)
        return ERROR_INVALID_PARAMETER;
    auto* out = static_cast<BYTE*>(info);
    switch (item) {
    case DEVINFO_RS232: {
        // Ports count up to the highest one configured, so a scan reaches
        // each of them; a gap below it simply fails to open.
        BYTE count = 0;
        for (int n = 1; n <= 9; ++n)
            if (!hx::comSetting(n).empty())
                count = static_cast<BYTE>(n);
        *out = count;
        return 0;
    }
    case DEVINFO_PRINTER:
    case DEVINFO_FLOPPY:
        *out = 0;
        return 0;
    case DEVINFO_COPROCESSOR:
        *out = 1;
        return 0;
    default:
        return ERROR_INVALID_PARAMETER;
    }
}
