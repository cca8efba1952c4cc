// An emulated serial device for the tests: it answers the rise of DTR and
// RTS with the bytes it is given (a mouse's "M", 0xFF before "M", nothing at
// all), then serves a list of chunks, one per read, and logs every request.
#pragma once

#include <halvix/devices.h>
#include <halvix/host/Device.h>
#include <halvix/host/DeviceOverride.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

struct FakeSerialLog {
    std::vector<std::string> requests;
    // A no-wait read is logged as -1.
    std::vector<int> readTimeouts; // DCB read time-out of each DosRead
};

// The calls work through shared state: ASYNC_SETDCBINFO stores the time-out that read() logs,
// ASYNC_SETMODEMCTRL queues the answer, and read() hands out that answer before it goes on with
// the chunks.
class FakeSerialDevice : public hx::Device {
public:
    FakeSerialDevice(std::string answer, std::vector<std::string> chunks, std::shared_ptr<FakeSerialLog> log)
        : m_answer(std::move(answer))
        , m_chunks(std::move(chunks))
        , m_log(std::move(log))
    {
    }

    // Stands a fake behind name until the returned guard goes.
    static std::shared_ptr<void> install(const std::string& name, std::string answer,
        std::vector<std::string> chunks = {}, std::shared_ptr<FakeSerialLog> log = std::make_shared<FakeSerialLog>())
    {
        // Captured by value, so each open gets a new device that starts at the first chunk, while
        // all of them write to the same log.
        hx::setDeviceOverride(name, [=](APIRET* rc) {
            *rc = 0;
            return std::make_unique<FakeSerialDevice>(answer, chunks, log);
        });
        // A shared_ptr that holds null still runs its deleter when the last copy goes. The guard
        // therefore tests as false but must be kept, or the override is removed at once.
        return std::shared_ptr<void>(nullptr, [name](void*) { hx::setDeviceOverride(name, {}); });
    }

    APIRET read(void* buf, ULONG cb, ULONG* actual) override
    {
        m_log->readTimeouts.push_back(m_noWait ? -1 : m_timeout);
        std::string out;
        if (!m_pending.empty())
            out.swap(m_pending);
        else if (m_next < m_chunks.size())
            out = m_chunks[m_next++];
        // What does not fit is dropped, not kept for the next read: a chunk of 6 bytes read with
        // cb 4 loses its last 2.
        if (out.size() > cb)
            out.resize(cb);
        std::memcpy(buf, out.data(), out.size());
        *actual = static_cast<ULONG>(out.size());
        // Once the answer and the chunks are used up, a read succeeds with 0 bytes.
        return 0;
    }
    APIRET write(const void*, ULONG cb, ULONG* actual) override
    {
        *actual = cb;
        return 0;
    }
    APIRET ioctl(
        ULONG category, ULONG function, void* parm, ULONG, ULONG*, void* data, ULONG dataLenMax, ULONG*) override
    {
        if (category != IOCTL_ASYNC)
            return ERROR_INVALID_FUNCTION;
        auto* p = static_cast<BYTE*>(parm);
        char line[64];
        switch (function) {
        case ASYNC_SETBAUDRATE:
            // Low byte first: B0 04 is logged as 1200.
            std::snprintf(line, sizeof line, "baud %d", p[0] | (p[1] << 8));
            break;
        case ASYNC_SETLINECTRL:
            std::snprintf(line, sizeof line, "line %d %d %d %d", p[0], p[1], p[2], p[3]);
            break;
        case ASYNC_SETDCBINFO:
            m_timeout = p[2] | (p[3] << 8);
            // Both bits must be set; 0x02 or 0x04 alone leaves the time-out in force.
            m_noWait = (p[6] & 0x06) == 0x06;
            std::snprintf(line, sizeof line, "dcb %d %d 0x%02X", p[0] | (p[1] << 8), m_timeout, p[6]);
            break;
        case ASYNC_SETMODEMCTRL: {
            BYTE before = m_signals;
            // p[0] holds the bits to raise and p[1] the bits to keep. From 0, 03 FF gives 3; after
            // that 00 FC gives 0.
            m_signals = static_cast<BYTE>((m_signals | p[0]) & p[1] & 3);
            // Only the change to both signals up queues the answer; raising them again while they
            // are up does not.
            if (before != 3 && m_signals == 3)
                m_pending = m_answer;
            if (data && dataLenMax >= 2)
                std::memset(data, 0, 2);
            std::snprintf(line, sizeof line, "modem %02X %02X", p[0], p[1]);
            break;
        }
        // Other functions succeed with zeroed data and return before the log entry.
        default:
            if (data)
                std::memset(data, 0, dataLenMax);
            return 0;
        }
        m_log->requests.push_back(line);
        return 0;
    }

private:
    std::string m_answer;
    std::vector<std::string> m_chunks;
    std::shared_ptr<FakeSerialLog> m_log;
    std::string m_pending;
    std::size_t m_next = 0;
    BYTE m_signals = 0;
    int m_timeout = 0;
    bool m_noWait = false;
};
