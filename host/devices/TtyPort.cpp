/*
 * Drives a terminal device as a COM port. open() hands out a port only once the device is known to
 * be a terminal, and the object then owns the descriptor until close(). The line settings are not
 * cached: each change reads the termios state, alters its own part and writes it back. Waiting
 * happens in poll, as the descriptor is non-blocking, and failed system calls are mostly turned
 * into return codes by fromErrno.
 */
#include "TtyPort.h"

#include <halvix/errors.h>
#include <halvix/host/ThreadControl.h>
#include <halvix/host/Trace.h>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace hx {

namespace {

struct BaudEntry {
    unsigned rate;
    speed_t speed;
};

// Searched both ways, by rate in setBaud and by speed in baud. A rate that is not listed is
// refused.
constexpr BaudEntry BAUDS[] = {
    { 110, B110 },
    { 150, B150 },
    { 300, B300 },
    { 600, B600 },
    { 1200, B1200 },
    { 2400, B2400 },
    { 4800, B4800 },
    { 9600, B9600 },
    { 19200, B19200 },
    { 38400, B38400 },
    { 57600, B57600 },
};

APIRET fromErrno(int e)
{
    switch (e) {
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
        return ERROR_ACCESS_DENIED;
    case EBUSY:
        return ERROR_DEVICE_IN_USE;
    case ENOTTY:
    case EINVAL:
        return ERROR_INVALID_FUNCTION;
    case EIO:
        return ERROR_READ_FAULT;
    default:
        return ERROR_GEN_FAILURE;
    }
}

} // namespace

std::unique_ptr<TtyPort> TtyPort::open(const std::string& path, APIRET* rc)
{
    // O_NONBLOCK keeps the open from waiting for a carrier and later reads from blocking; O_NOCTTY
    // keeps the port from becoming the controlling terminal.
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *rc = fromErrno(errno);
        return nullptr;
    }
    termios t {};
    // Doubles as the test for a terminal: a plain file fails with ENOTTY, which becomes
    // ERROR_INVALID_FUNCTION.
    if (::tcgetattr(fd, &t) != 0) {
        *rc = fromErrno(errno);
        ::close(fd);
        return nullptr;
    }
    // Exclusive use, as the port was opened deny-read-write.
    ::ioctl(fd, TIOCEXCL);
    cfmakeraw(&t);
    // CLOCAL ignores the modem status lines, so a device without carrier still works, and CREAD
    // turns the receiver on.
    t.c_cflag |= CLOCAL | CREAD;
    ::tcsetattr(fd, TCSANOW, &t);
    *rc = 0;
    trace("com", "open %s", path.c_str());
    return std::unique_ptr<TtyPort>(new TtyPort(fd));
}

TtyPort::~TtyPort()
{
    close();
}

APIRET TtyPort::close()
{
    // Resetting the descriptor lets the destructor call this again after an explicit close without
    // closing a number that is in use elsewhere.
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    return 0;
}

APIRET TtyPort::readLine(BYTE* buf, ULONG cb, ULONG* actual, int timeoutMs)
{
    *actual = 0;
    if (cb == 0)
        return 0;
    if (timeoutMs >= 0) {
        // Without a wake descriptor only the first entry is polled, and the second keeps its
        // revents of 0, so the test below stays false.
        pollfd fds[2] = { { m_fd, POLLIN, 0 }, { threadWakeFd(), POLLIN, 0 } };
        int n;
        // A signal restarts the wait with the full time-out, so the total can exceed timeoutMs.
        do
            n = ::poll(fds, fds[1].fd >= 0 ? 2 : 1, timeoutMs);
        while (n < 0 && errno == EINTR);
        // Tested before the read, so that a thread that ends here has not taken bytes off the
        // port.
        if (fds[1].revents & POLLIN)
            exitIfKilled();
        // A time-out is a success with 0 bytes. Hang-up and error go on to the read, which then
        // reports them.
        if (n <= 0 || !(fds[0].revents & (POLLIN | POLLHUP | POLLERR)))
            return 0;
    }
    ssize_t got = ::read(m_fd, buf, cb);
    // An empty queue is no error on a non-blocking descriptor: a no-wait read comes straight here
    // and returns 0 bytes.
    if (got < 0)
        return errno == EAGAIN || errno == EINTR ? 0 : fromErrno(errno);
    *actual = static_cast<ULONG>(got);
    return 0;
}

APIRET TtyPort::writeLine(const BYTE* buf, ULONG cb, ULONG* actual)
{
    // The write can be partial, and a full output queue gives success with 0 bytes, so callers
    // must look at the count.
    ssize_t done = ::write(m_fd, buf, cb);
    if (done < 0)
        return errno == EAGAIN ? 0 : fromErrno(errno);
    *actual = static_cast<ULONG>(done);
    return 0;
}

APIRET TtyPort::apply(const termios& t)
{
    // TCSADRAIN lets output already queued leave with the old settings before the new ones apply.
    return ::tcsetattr(m_fd, TCSADRAIN, &t) == 0 ? 0 : fromErrno(errno);
}

APIRET TtyPort::setBaud(unsigned rate)
{
    for (const BaudEntry& e : BAUDS) {
        if (e.rate != rate)
            continue;
        termios t {};
        if (::tcgetattr(m_fd, &t) != 0)
            return fromErrno(errno);
        cfsetispeed(&t, e.speed);
        cfsetospeed(&t, e.speed);
        return apply(t);
    }
    return ERROR_INVALID_PARAMETER;
}

APIRET TtyPort::setLine(const LineControl& l)
{
    // Mark and space parity, 3 and 4, are refused here. The check also keeps the index into sizes
    // within 0 to 3.
    if (l.dataBits < 5 || l.dataBits > 8 || l.parity > 2 || l.stopBits > 2)
        return ERROR_INVALID_PARAMETER;
    termios t {};
    if (::tcgetattr(m_fd, &t) != 0)
        return fromErrno(errno);
    static const tcflag_t sizes[] = { CS5, CS6, CS7, CS8 };
    // The old fields are cleared first, since the size is a multi-bit value that would mix with
    // the new one under OR. 7 data bits pick sizes[2], CS7; odd parity sets PARENB and PARODD,
    // even parity PARENB alone.
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB);
    t.c_cflag |= sizes[l.dataBits - 5];
    if (l.parity != 0)
        t.c_cflag |= PARENB | (l.parity == 1 ? PARODD : 0);
    // One and a half stop bits also set CSTOPB, and line() reports them back as 2.
    if (l.stopBits != 0)
        t.c_cflag |= CSTOPB;
    APIRET rc = apply(t);
    // The break is not part of termios and needs its own request, sent only after the settings
    // took effect.
    if (rc == 0)
        ::ioctl(m_fd, l.sendBreak ? TIOCSBRK : TIOCCBRK);
    return rc;
}

APIRET TtyPort::setModem(BYTE on, BYTE off)
{
    auto bits = [](BYTE mask) { return ((mask & 1) ? TIOCM_DTR : 0) | ((mask & 2) ? TIOCM_RTS : 0); };
    int raise = bits(on);
    // A signal is dropped where its bit in off is 0. With on 0x01 and off 0xFD, raise is DTR and
    // drop is RTS. Raising comes first, so a signal named in both ends low, as (old OR on) AND off
    // demands.
    int drop = bits(static_cast<BYTE>(~off & 0x03));
    if (raise && ::ioctl(m_fd, TIOCMBIS, &raise) != 0)
        return fromErrno(errno);
    if (drop && ::ioctl(m_fd, TIOCMBIC, &drop) != 0)
        return fromErrno(errno);
    return 0;
}

APIRET TtyPort::baud(unsigned* out)
{
    termios t {};
    if (::tcgetattr(m_fd, &t) != 0)
        return fromErrno(errno);
    // A speed outside the table is reported as 0, with success.
    speed_t s = cfgetospeed(&t);
    *out = 0;
    for (const BaudEntry& e : BAUDS)
        if (e.speed == s)
            *out = e.rate;
    return 0;
}

APIRET TtyPort::line(LineControl* out)
{
    termios t {};
    if (::tcgetattr(m_fd, &t) != 0)
        return fromErrno(errno);
    tcflag_t size = t.c_cflag & CSIZE;
    out->dataBits = size == CS5 ? 5 : size == CS6 ? 6 : size == CS7 ? 7 : 8;
    out->parity = (t.c_cflag & PARENB) ? ((t.c_cflag & PARODD) ? 1 : 2) : 0;
    out->stopBits = (t.c_cflag & CSTOPB) ? 2 : 0;
    // termios does not tell whether a break is being sent, so none is reported.
    out->sendBreak = 0;
    return 0;
}

APIRET TtyPort::modemOutput(BYTE* out)
{
    int status = 0;
    *out = 0;
    if (::ioctl(m_fd, TIOCMGET, &status) != 0)
        return fromErrno(errno);
    *out = static_cast<BYTE>(((status & TIOCM_DTR) ? 1 : 0) | ((status & TIOCM_RTS) ? 2 : 0));
    return 0;
}

BYTE TtyPort::lineStatus()
{
    int queued = 0;
    // The transmitter counts as empty only when the kernel's output queue is; a failed query reads
    // as not empty.
    if (::ioctl(m_fd, TIOCOUTQ, &queued) != 0)
        return 0;
    return queued == 0 ? 0x60 : 0;
}

} // namespace hx
