// The state behind HALVIX_FAULT and HALVIX_FAULT_LOG (see halvix/host/Fault.h).
#pragma once

#include <halvix/types.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace hx {

class FaultInjector {
public:
    static FaultInjector& instance();

    // Counts the call; true with *rc set when it is to fail. A call named
    // in HALVIX_KILL_AT ends the process with SIGKILL here instead.
    bool shouldFail(const char* callName, APIRET* rc);
    void reset();

    struct Entry {
        std::string call;
        unsigned long nth = 0;
        APIRET rc = 0;
    };
    // Parses "name:n[:rc],..."; malformed entries are skipped with a warning.
    // `variable` names the setting in the warning.
    static std::vector<Entry> parse(std::string_view text, const char* variable = "HALVIX_FAULT");

private:
    FaultInjector();
    void load();
    void logCall(const char* callName, unsigned long n);

    // Read without the lock so that a process without faults pays one load.
    std::atomic<bool> m_active { false };
    std::mutex m_mutex;
    std::vector<Entry> m_entries;
    std::vector<Entry> m_kills;
    std::map<std::string, unsigned long, std::less<>> m_counts;
    int m_logFd = -1;
};

} // namespace hx
