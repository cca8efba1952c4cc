// The device names of the host and DosDevConfig: "MOUSE$" is always there,
// "COM1" to "COM9" open when [Devices] names them.
#include "EmulatedMousePort.h"
#include "MouseDevice.h"
#include "TtyPort.h"

#include <halvix/devices.h>
#include <halvix/host/Device.h>
#include <halvix/host/DeviceNames.h>
#include <halvix/host/MouseDriver.h>
#include <halvix/host/Prefix.h>
#include <halvix/host/WarningText.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace hx {

namespace {

// An empty result means that the port is not configured; openCom and DosDevConfig both rely on
// that.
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
        std::fprintf(stderr, "%s: cannot use script %s: %s\n", name.c_str(), printableText(path).c_str(),
            printableText(error).c_str());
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
    if (value.rfind("mouse:script:", 0) == 0 && value.size() > 13 && value[13] == '/') {
        auto script = loadScript(name, value.substr(13), rc);
        return script ? EmulatedMousePort::open(n, std::move(script), rc) : nullptr;
    }
    // A relative path would be looked up wherever the program happens to
    // run: only a full path names a real port or a script.
    Prefix::current().warnBadValue("Devices", name, value, "no port");
    *rc = ERROR_FILE_NOT_FOUND;
    return nullptr;
}

std::unique_ptr<Device> openMouse(APIRET* rc)
{
    // Each open of the device works on this one shared driver but gets a pointer source of its
    // own.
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

void registerDeviceNames()
{
    registerDevice("MOUSE$", openMouse);
    for (int n = 1; n <= 9; ++n) {
        std::string name = "COM" + std::to_string(n);
        // Name and number are captured by value because the function outlives the loop. The
        // setting is read at open time, so all nine names are registered whether configured or
        // not.
        registerDevice(name, [name, n](APIRET* rc) { return openCom(name, n, rc); });
    }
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
        // The loop runs on after a hit, so the last one wins: with COM1 and COM3 set the count is
        // 3, and opening COM2 gives ERROR_FILE_NOT_FOUND.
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
