// A COM port with the emulated serial mouse on it ([Devices] COMn=mouse or
// mouse:script:FILE). The line settings are kept but do not change what the
// mouse sends.
#pragma once

#include "ScriptPlayer.h"
#include "SerialPort.h"

#include <halvix/host/SerialMouseLine.h>

#include <memory>

namespace hx {

class EmulatedMousePort : public SerialPort {
public:
    // Null with the return code in *rc when the port is held by another open.
    static std::unique_ptr<EmulatedMousePort> open(int n, std::unique_ptr<ScriptPlayer> script, APIRET* rc);
    ~EmulatedMousePort() override;
    APIRET close() override;

protected:
    APIRET readLine(BYTE* buf, ULONG cb, ULONG* actual, int timeoutMs) override;
    APIRET writeLine(const BYTE* buf, ULONG cb, ULONG* actual) override;
    APIRET setBaud(unsigned rate) override;
    APIRET setLine(const LineControl& l) override;
    APIRET setModem(BYTE on, BYTE off) override;
    APIRET baud(unsigned* out) override;
    APIRET line(LineControl* out) override;
    APIRET modemOutput(BYTE* out) override;

private:
    EmulatedMousePort(int n, std::unique_ptr<SerialMouseLine> line, std::unique_ptr<ScriptPlayer> script);
    void playScript();

    int m_port;
    std::unique_ptr<SerialMouseLine> m_line;
    std::unique_ptr<ScriptPlayer> m_script;
    bool m_open = true;
    BYTE m_signals = 0; // bit 0 DTR, bit 1 RTS
    unsigned m_baud = 9600;
    LineControl m_lineControl;
};

} // namespace hx
