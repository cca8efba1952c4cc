/*
 * Makes chosen calls fail on purpose. While a setting is active, shouldFail() raises the count
 * kept for the call's name and compares it with the entries that load() read from the environment.
 * It can also log the counted calls or kill the process at one of them. reset() loads again under
 * the mutex, which starts the counts from zero; pausePoint() works apart from all this state.
 */
#include "FaultInjector.h"
#include <halvix/host/WarningText.h>

#include <halvix/errors.h>
#include <halvix/host/Fault.h>
#include <halvix/host/WarningText.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace hx {

namespace {

bool parseNumber(std::string_view text, unsigned long& out)
{
    // At most nine digits keep the value below 10^9, which fits even a 32-bit unsigned long, so
    // the loop cannot overflow. On failure out is left untouched.
    if (text.empty() || text.size() > 9)
        return false;
    unsigned long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<unsigned long>(c - '0');
    }
    out = value;
    return true;
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

} // namespace

FaultInjector& FaultInjector::instance()
{
    // Never destroyed: calls may come from threads still running at exit.
    static FaultInjector* injector = new FaultInjector();
    return *injector;
}

FaultInjector::FaultInjector()
{
    load();
}

std::vector<FaultInjector::Entry> FaultInjector::parse(std::string_view text, const char* variable)
{
    std::vector<Entry> entries;
    while (!text.empty()) {
        size_t comma = text.find(',');
        std::string_view item = trimmed(text.substr(0, comma));
        // Without a comma the item was the whole rest, and the empty text ends the loop. Empty
        // items, as in "a:1,,b:2", are passed over without a warning.
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        if (item.empty())
            continue;
        Entry entry;
        size_t colon = item.find(':');
        std::string_view rest = colon == std::string_view::npos ? std::string_view() : item.substr(colon + 1);
        entry.call = std::string(item.substr(0, colon));
        size_t colon2 = rest.find(':');
        unsigned long rc = ERROR_ACCESS_DENIED;
        // "DosRead:3:112" gives call DosRead, nth 3 and rc 112; "DosRead:3" keeps
        // ERROR_ACCESS_DENIED, and "DosRead" alone is malformed. An n of 0 is refused because
        // counts start at 1 and it could never match.
        bool ok = !entry.call.empty() && parseNumber(rest.substr(0, colon2), entry.nth) && entry.nth > 0;
        if (ok && colon2 != std::string_view::npos)
            ok = parseNumber(rest.substr(colon2 + 1), rc);
        if (!ok) {
            std::fprintf(stderr, "%s: %s entry \"%s\" is not name:n[:rc]; ignored\n", hx::programName(), variable,
                printableText(item).c_str());
            continue;
        }
        entry.rc = static_cast<APIRET>(rc);
        entries.push_back(std::move(entry));
    }
    return entries;
}

void FaultInjector::load()
{
    const char* faults = std::getenv("HALVIX_FAULT");
    const char* log = std::getenv("HALVIX_FAULT_LOG");
    const char* kills = std::getenv("HALVIX_KILL_AT");
    m_entries = faults ? parse(faults) : std::vector<Entry>();
    m_kills = kills ? parse(kills, "HALVIX_KILL_AT") : std::vector<Entry>();
    m_counts.clear();
    if (m_logFd >= 0)
        ::close(m_logFd);
    m_logFd = -1;
    if (log && *log) {
        m_logFd = ::open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (m_logFd < 0)
            std::fprintf(stderr, "%s: cannot open HALVIX_FAULT_LOG %s: %s\n", hx::programName(),
                printableText(log).c_str(), std::strerror(errno));
    }
    // A log file alone is enough to be active, so calls are counted and logged even without an
    // entry.
    m_active.store(!m_entries.empty() || !m_kills.empty() || m_logFd >= 0, std::memory_order_relaxed);
}

void FaultInjector::reset()
{
    std::lock_guard lock(m_mutex);
    load();
}

void FaultInjector::logCall(const char* callName, unsigned long n)
{
    if (m_logFd < 0)
        return;
    char line[160];
    // snprintf() returns the length the full line would have had, which a long name can push past
    // the buffer; the minimum below limits the write to the 159 characters really there.
    int len = std::snprintf(line, sizeof line, "%s %lu\n", callName, n);
    if (len > 0) {
        // One write per line: O_APPEND keeps lines of several processes whole.
        ssize_t written = ::write(m_logFd, line, static_cast<size_t>(std::min<int>(len, sizeof line - 1)));
        (void)written;
    }
}

bool FaultInjector::shouldFail(const char* callName, APIRET* rc)
{
    if (!m_active.load(std::memory_order_relaxed) || !callName)
        return false;
    std::lock_guard lock(m_mutex);
    // The map's transparent comparator looks the name up without building a string; one is made
    // only at a name's first call.
    auto it = m_counts.find(std::string_view(callName));
    if (it == m_counts.end())
        it = m_counts.emplace(callName, 0).first;
    unsigned long n = ++it->second;
    // Logged before the kill check, so the log also holds the call at which the process was
    // killed.
    logCall(callName, n);
    for (const Entry& kill : m_kills) {
        // As a power cut or a kill -9 would: nothing of the call is done,
        // no buffer is flushed, no destructor runs.
        if (kill.nth == n && kill.call == callName)
            ::kill(::getpid(), SIGKILL);
    }
    for (const Entry& entry : m_entries) {
        // The count passes nth once, so an entry fails one call and the following ones go through
        // until a reset. When two entries match, the first gives the code.
        if (entry.nth == n && entry.call == callName) {
            if (rc)
                *rc = entry.rc;
            return true;
        }
    }
    return false;
}

bool injectedFault(const char* callName, APIRET* rc)
{
    return FaultInjector::instance().shouldFail(callName, rc);
}

void resetInjectedFaults()
{
    FaultInjector::instance().reset();
}

void pausePoint(const char* name)
{
    const char* at = std::getenv("HALVIX_PAUSE_AT");
    // SIGSTOP halts the process until it gets SIGCONT, which leaves time to act from outside at a
    // known point.
    if (at && name && std::strcmp(at, name) == 0)
        ::raise(SIGSTOP);
}

} // namespace hx
