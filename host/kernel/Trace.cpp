#include <halvix/host/Trace.h>
#include <halvix/host/WarningText.h>

#include "ThreadRegistry.h"

#include <halvix/host/Prefix.h>
#include <halvix/host/WarningText.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace hx {

namespace {

const auto processStart = std::chrono::steady_clock::now();

class TraceFile {
public:
    static TraceFile& instance()
    {
        // Never destroyed, so threads still running during process exit can go on tracing.
        static TraceFile* file = new TraceFile;
        return *file;
    }

    int fd()
    {
        if (m_resolved.load(std::memory_order_acquire))
            return m_fd.load(std::memory_order_relaxed);
        std::lock_guard lock(m_mutex);
        // Checked again under the lock, as another thread may have opened the file meanwhile. The
        // release store comes after m_fd is set, so whoever sees m_resolved true also sees the
        // descriptor.
        if (!m_resolved.load(std::memory_order_relaxed)) {
            m_fd.store(openConfigured(), std::memory_order_relaxed);
            m_resolved.store(true, std::memory_order_release);
        }
        return m_fd.load(std::memory_order_relaxed);
    }

    void reset()
    {
        std::lock_guard lock(m_mutex);
        // Until m_resolved is cleared, a concurrent caller may read -1 and simply skip its line.
        int old = m_fd.exchange(-1);
        m_resolved.store(false, std::memory_order_release);
        // The old descriptor stays open: a writer may still be using it, and
        // resets are rare (tests).
        (void)old;
    }

private:
    static int openConfigured()
    {
        std::string path;
        if (const char* env = std::getenv("HALVIX_TRACE"); env && *env)
            path = env;
        else
            path = Prefix::current().setting("System", "Trace");
        if (path.empty())
            return -1;
        // Trace files often sit in shared directories: a link planted there
        // must not make us append to whatever it points at, nor may we add
        // to a file someone else made for us.
        int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        struct stat st { };
        std::string refused;
        if (fd < 0)
            refused = errno == ELOOP ? "is a symbolic link" : std::string("cannot be opened: ") + std::strerror(errno);
        else if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
            refused = "is not a regular file";
        else if (st.st_uid != ::geteuid())
            refused = "is owned by another user";
        if (refused.empty())
            return fd;
        if (fd >= 0)
            ::close(fd);
        std::fprintf(stderr, "%s: trace file %s %s; not tracing\n", hx::programName(), printableText(path).c_str(),
            refused.c_str());
        return -1;
    }

    std::mutex m_mutex;
    std::atomic<bool> m_resolved { false };
    std::atomic<int> m_fd { -1 };
};

} // namespace

bool traceEnabled()
{
    return TraceFile::instance().fd() >= 0;
}

void traceReset()
{
    TraceFile::instance().reset();
}

void trace(std::string_view event, const char* format, ...)
{
    int fd = TraceFile::instance().fd();
    if (fd < 0)
        return;
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - processStart);
    constexpr std::size_t MaxLine = 1024;
    char head[64];
    int n = std::snprintf(head, sizeof head, "%lld %d %u ", static_cast<long long>(ms.count()),
        static_cast<int>(::getpid()), ThreadRegistry::instance().self().ordinal);
    if (n < 0)
        return;
    std::string line(head, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof head - 1));
    line += event;
    if (format && *format) {
        char details[MaxLine];
        va_list args;
        va_start(args, format);
        int m = std::vsnprintf(details, sizeof details, format, args);
        va_end(args);
        // Names of other clients' windows, profile values, command lines:
        // whatever came from outside is quoted, so that a trace shown on a
        // terminal cannot drive it, and each event stays one line.
        if (m > 0)
            line += ' '
                + printableText(std::string_view(details, std::min<std::size_t>(std::size_t(m), sizeof details - 1)));
    }
    if (line.size() > MaxLine - 1)
        line.resize(MaxLine - 1);
    line += '\n';
    // One write per line, so that lines of several processes do not mix.
    [[maybe_unused]] ssize_t written = ::write(fd, line.data(), line.size());
}

} // namespace hx
