// A real serial port (/dev/ttyS0, /dev/ttyUSB0 ...) through termios. A
// blocked read also watches the thread's wake fd, so DosKillThread ends it.
#pragma once

#include "SerialPort.h"

#include <memory>
#include <string>

struct termios;

namespace hx {

class TtyPort : public SerialPort {
public:
    // Null with the return code in *rc when the port cannot be opened.
    static std::unique_ptr<TtyPort> open(const std::string& path, APIRET* rc);
    ~TtyPort() override;
    APIRET close() override;

protected:
    APIRET readLine(BYTE* buf, ULONG cb, ULONG* actual, int timeoutMs) override;
    APIRET writeLine(const BYTE* buf, ULONG cb, ULONG* actual) override;
    APIRET setBaud(unsigned baud) override;
    APIRET setLine(const LineControl& line) override;
    APIRET setModem(BYTE on, BYTE off) override;
    APIRET baud(unsigned* out) override;
    APIRET line(LineControl* out) override;
    APIRET modemOutput(BYTE* out) override;
    BYTE lineStatus() override;

private:
    explicit TtyPort(int fd)
        : m_fd(fd)
    {
    }
    APIRET apply(const ::termios& t);
    int m_fd = -1;
};

} // namespace hx
