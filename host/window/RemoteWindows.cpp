/*
 * Lets processes of one prefix reach each other's windows. One side claims a slot and answers on
 * its socket; the other connects to a slot, sends one fixed-size request and reads the answer. A
 * connection carries a single request, whose operation decides the shape of the reply, so both
 * ends must agree on the structs byte for byte. The high byte of a window handle picks the slot,
 * and a process can be reached only after its first slot() call, which claims one and starts the
 * serving thread. The free functions at the end choose between the local window system and this
 * route.
 */
#include "RemoteWindows.h"

#include "WindowSystem.h"

#include <halvix/host/DisplaySide.h>
#include <halvix/host/DesktopInput.h>
#include <halvix/host/LocalSocket.h>
#include <halvix/host/NamedLockFile.h>
#include <halvix/host/ProcessExit.h>
#include <halvix/host/Prefix.h>
#include <halvix/host/WarningText.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace hx::win {

namespace {
// Sent in Request::op, so both ends must give a number the same meaning; answer() replies to an
// unknown one with a plain FALSE.
enum : std::uint32_t { OpIsWindow = 1, OpPost = 2, OpInput = 3, OpWindows = 4, OpWindowAt = 5 };

// A listing of the desktop is cut there: a peer must not be able to make
// us read without end.
constexpr std::uint32_t MaxListing = 64 * 1024;

// The visible top-level windows, topmost first, one line each:
// "window 0xHWND CLASS X Y CX CY", with "foreign" after another client's.
std::string describeDesktop()
{
    std::string text;
    HENUM e = WinBeginEnumWindows(HWND_DESKTOP);
    while (HWND h = WinGetNextWindow(e)) {
        SWP swp {};
        char name[64] = {};
        if (!WinIsWindowVisible(h) || !WinQueryWindowPos(h, &swp))
            continue;
        WinQueryClassName(h, sizeof name, name);
        // Another client's window is named by that client: quoted, so that
        // the listing cannot drive a terminal or split a line.
        char line[320];
        std::snprintf(line, sizeof line, "window 0x%08x %s %d %d %d %d%s\n", h, printableText(name).c_str(), swp.x,
            swp.y, swp.cx, swp.cy, isForeignWindow(h) ? " foreign" : "");
        // A line that would pass the limit is left out whole, so the length sent stays within what
        // windows() accepts.
        if (text.size() + std::strlen(line) > MaxListing)
            break;
        text += line;
    }
    WinEndEnumWindows(e);
    return text;
}

// The deepest window at a point and its top-level window. Fixed-size
// names keep the answer one read; a longer class is cut, its end always a
// terminating zero.
struct WindowAtAnswer {
    std::uint32_t hwnd = 0;
    std::uint32_t top = 0;
    char cls[256] = {};
    char topCls[256] = {};
};

// Climbs from the hit window through its parents until the next one up is the desktop or nothing.
// A button in a frame gives the button as hwnd and the frame as top; a top-level window gives
// itself for both. The bare desktop counts as no hit: both handles stay 0 and the names empty.
WindowAtAnswer describeWindowAt(POINTL p)
{
    WindowAtAnswer answer;
    HWND hwnd = WinWindowFromPoint(HWND_DESKTOP, &p, TRUE);
    if (hwnd == 0 || hwnd == HWND_DESKTOP)
        return answer;
    HWND top = hwnd;
    for (HWND parent; (parent = WinQueryWindow(top, QW_PARENT)) != 0 && parent != HWND_DESKTOP;)
        top = parent;
    answer.hwnd = hwnd;
    answer.top = top;
    WinQueryClassName(hwnd, sizeof answer.cls, answer.cls);
    WinQueryClassName(top, sizeof answer.topCls, answer.topCls);
    return answer;
}

// The answer to an input: whether it was taken, and where the pointer is.
struct InputAnswer {
    std::uint32_t result = FALSE;
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// Sent as raw bytes: four 32-bit fields and then two 64-bit ones leave no padding, 32 bytes in
// all. For OpInput, msg holds the input kind and mp1 and mp2 its arguments; for OpWindowAt, mp1
// and mp2 hold x and y.
struct Request {
    std::uint32_t op = 0;
    std::uint32_t hwnd = 0;
    std::uint32_t msg = 0;
    std::uint32_t reserved = 0;
    std::uint64_t mp1 = 0;
    std::uint64_t mp2 = 0;
};

} // namespace

// Never deleted, since the detached thread in serve() goes on using the object while the process
// exits.
RemoteWindows& RemoteWindows::instance()
{
    static RemoteWindows* remote = new RemoteWindows;
    return *remote;
}

// Concurrent first callers wait until claim() has finished, so nobody reads an undecided m_slot.
// claim() must not call slot() itself: it would wait on its own call_once.
std::uint8_t RemoteWindows::slot()
{
    static std::once_flag once;
    std::call_once(once, [this] { claim(); });
    return m_slot;
}

// Server and client both build the path here and so meet at the same name; slot 7 gives
// window-7.sock.
std::string RemoteWindows::socketPath(std::uint8_t slot)
{
    return hx::Prefix::current().runtimePath("window-" + std::to_string(slot) + ".sock").string();
}

// Takes the lowest slot whose lock nobody holds: with 1 and 2 held, it gets 3. Only EWOULDBLOCK
// means "taken, try the next"; another failure ends the search, and the process keeps
// LocalOnlySlot.
void RemoteWindows::claim()
{
    m_slot = LocalOnlySlot;
    for (int s = 1; s <= MaxSlot; ++s) {
        std::string lockPath = hx::Prefix::current().runtimePath("window-" + std::to_string(s) + ".lock").string();
        int fd = lockPath.empty() ? -1 : hx::lockNamedFile(lockPath, LOCK_EX | LOCK_NB, true);
        if (fd < 0 && errno == EWOULDBLOCK)
            continue;
        if (fd < 0)
            return;
        // With the lock held, a socket file of this name can only be left from an ended owner. It
        // has to go, because bind fails on an existing path.
        std::string sockPath = socketPath(std::uint8_t(s));
        ::unlink(sockPath.c_str());
        int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr;
        if (listener < 0 || !unixAddress(sockPath, addr)
            || ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener, 16) != 0) {
            // Closing the lock file's descriptor as well frees the slot for another process.
            if (listener >= 0)
                ::close(listener);
            ::close(fd);
            return;
        }
        // Stays open as long as the process lives: closing it would drop the lock and let another
        // process claim the same slot.
        m_lockFd = fd;
        m_slot = std::uint8_t(s);
        // A clean end leaves neither behind: the socket goes first (the
        // last registered), then the lock file, while it is still held.
        hx::removeAtProcessExit(lockPath);
        hx::removeAtProcessExit(sockPath);
        // Started last, because answer() compares handles with m_slot on that thread.
        std::thread([this, listener] { serve(listener); }).detach();
        return;
    }
}

// Takes connections one at a time, so a slow request delays those behind it. A signal, or a client
// that gave up before accept, does not end the loop.
void RemoteWindows::serve(int listener)
{
    for (;;) {
        int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return;
        }
        // A quiet peer must not hold up the others for long.
        limitWaits(connection, 2);
        answer(connection);
        ::close(connection);
    }
}

void RemoteWindows::answer(int connection)
{
    // Nobody else's process may post to our windows.
    std::uint32_t result = FALSE;
    Request req;
    // A refused or incomplete request gets the plain 32-bit FALSE whatever its op. A client
    // waiting for a larger struct then fails its read when the connection closes.
    if (!peerIsSameUser(connection) || !receiveAll(connection, &req, sizeof req)) {
        sendAll(connection, &result, sizeof result);
        return;
    }
    if (req.op == OpInput) {
        InputAnswer reply;
        reply.result = applyInput(req.msg, std::int64_t(req.mp1), std::int64_t(req.mp2)) ? TRUE : FALSE;
        // Read after the input was applied, and sent even when it was refused.
        POINTL p = displaySide().pointerPosition();
        reply.x = p.x;
        reply.y = p.y;
        sendAll(connection, &reply, sizeof reply);
        return;
    }
    if (req.op == OpWindows) {
        std::string text = describeDesktop();
        std::uint32_t length = std::uint32_t(text.size());
        // The length goes first, as the listing has no fixed size.
        if (sendAll(connection, &length, sizeof length))
            sendAll(connection, text.data(), text.size());
        return;
    }
    if (req.op == OpWindowAt) {
        // Coordinates travel as 32-bit patterns widened with zeros. Going back through int32_t
        // restores the sign: 0xFFFFFFFF is -1 again.
        WindowAtAnswer reply = describeWindowAt(
            POINTL { LONG(std::int32_t(std::uint32_t(req.mp1))), LONG(std::int32_t(std::uint32_t(req.mp2))) });
        sendAll(connection, &reply, sizeof reply);
        return;
    }
    WindowSystem& ws = WindowSystem::instance();
    // A handle with another slot's high byte is answered FALSE, like a window that is gone. In
    // slot 3 only handles 0x03000000 to 0x03FFFFFF pass.
    if ((req.hwnd >> 24) == m_slot) {
        if (req.op == OpIsWindow) {
            std::lock_guard<std::mutex> guard(ws.treeLock());
            result = ws.findLocked(req.hwnd) ? TRUE : FALSE;
        } else if (req.op == OpPost) {
            result = ws.post(req.hwnd, req.msg, MPARAM(req.mp1), MPARAM(req.mp2), false) ? TRUE : FALSE;
        }
    }
    sendAll(connection, &result, sizeof result);
}

// Returns whether the input was accepted. The kind comes from another process and may match no
// enumerator; it then falls out of the switch to false.
bool RemoteWindows::applyInput(std::uint32_t kind, std::int64_t a, std::int64_t b)
{
    DesktopInput& desktop = DesktopInput::instance();
    switch (static_cast<RemoteInput>(kind)) {
    case RemoteInput::MovePointer:
        desktop.movePointer(LONG(a), LONG(b));
        return true;
    case RemoteInput::Press:
    case RemoteInput::Release:
    case RemoteInput::Click:
        // For the three button kinds a is the button's number; others than 1 and 2 are refused
        // before the desktop sees them.
        if (a != 1 && a != 2)
            return false;
        if (static_cast<RemoteInput>(kind) == RemoteInput::Press)
            desktop.pressButton(int(a));
        else if (static_cast<RemoteInput>(kind) == RemoteInput::Release)
            desktop.releaseButton(int(a));
        else
            desktop.click(int(a));
        return true;
    case RemoteInput::TypeKey:
        return desktop.typeKey(USHORT(a), USHORT(b));
    case RemoteInput::Focus:
        desktop.setFocus(HWND(a));
        return true;
    // Nothing to apply: answer() sends the pointer's position with every input reply.
    case RemoteInput::QueryPointer:
        return true;
    }
    return false;
}

// Returns a connected socket, which the caller must close, or -1. Slot 0 and LocalOnlySlot are
// turned away at once, since claim() opens no socket for them.
int RemoteWindows::connectTo(std::uint8_t target)
{
    if (target == 0 || target > MaxSlot)
        return -1;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    limitWaits(fd, 5);
    sockaddr_un addr;
    // A slot whose process has ended has no listener: connect fails.
    if (!unixAddress(socketPath(target), addr) || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// True only when the exchange worked and the peer accepted the input. x and y may be null; they
// are filled from a complete answer, even a refusal, and left alone when the exchange fails.
bool RemoteWindows::input(std::uint8_t target, std::uint32_t kind, std::int64_t a, std::int64_t b, LONG* x, LONG* y)
{
    int fd = connectTo(target);
    if (fd < 0)
        return false;
    Request req;
    req.op = OpInput;
    req.msg = kind;
    req.mp1 = std::uint64_t(a);
    req.mp2 = std::uint64_t(b);
    InputAnswer reply;
    bool ok = sendAll(fd, &req, sizeof req) && receiveAll(fd, &reply, sizeof reply);
    ::close(fd);
    if (ok && x)
        *x = reply.x;
    if (ok && y)
        *y = reply.y;
    return ok && reply.result == TRUE;
}

// On false, text may already be resized and partly filled, so it must not be used.
bool RemoteWindows::windows(std::uint8_t target, std::string* text)
{
    int fd = connectTo(target);
    if (fd < 0)
        return false;
    Request req;
    req.op = OpWindows;
    std::uint32_t length = 0;
    // The length is another process's word, so it is checked before it sizes the buffer.
    bool ok = sendAll(fd, &req, sizeof req) && receiveAll(fd, &length, sizeof length) && length <= MaxListing;
    if (ok) {
        text->resize(length);
        ok = length == 0 || receiveAll(fd, text->data(), length);
    }
    ::close(fd);
    return ok;
}

// True means that the peer answered, not that a window was hit: over the bare desktop the handles
// are 0 and the classes empty. On false the outputs are untouched.
bool RemoteWindows::windowAt(
    std::uint8_t target, POINTL point, HWND* hwnd, std::string* cls, HWND* top, std::string* topCls)
{
    int fd = connectTo(target);
    if (fd < 0)
        return false;
    Request req;
    req.op = OpWindowAt;
    req.mp1 = std::uint32_t(point.x);
    req.mp2 = std::uint32_t(point.y);
    WindowAtAnswer reply;
    bool ok = sendAll(fd, &req, sizeof req) && receiveAll(fd, &reply, sizeof reply);
    ::close(fd);
    if (!ok)
        return false;
    // The names are another process's bytes: without a forced end, the string assignments below
    // could read past the arrays.
    reply.cls[sizeof reply.cls - 1] = '\0';
    reply.topCls[sizeof reply.topCls - 1] = '\0';
    *hwnd = reply.hwnd;
    *cls = reply.cls;
    *top = reply.top;
    *topCls = reply.topCls;
    return true;
}

// Probes each lock file with a shared lock that does not wait; a refusal means an owner holds it.
// A probe that succeeds is dropped by the close. Our own slot is listed too, because flock belongs
// to the open file, and a second open conflicts even within one process.
std::vector<std::uint8_t> RemoteWindows::liveSlots()
{
    std::vector<std::uint8_t> slots;
    for (int s = 1; s <= MaxSlot; ++s) {
        std::string lockPath = hx::Prefix::current().runtimePath("window-" + std::to_string(s) + ".lock").string();
        // Opened without O_CREAT, so that looking leaves no lock files behind.
        int fd = lockPath.empty() ? -1 : ::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue;
        // A slot is live while its owner holds the lock.
        bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        ::close(fd);
        if (held)
            slots.push_back(std::uint8_t(s));
    }
    return slots;
}

// One exchange with the owner of hwnd. Our own slot gives Gone, so callers must sort out local
// windows first. owner may be null; it is written once the connection stands, even if no answer
// follows.
RemoteWindows::Reply RemoteWindows::request(
    HWND hwnd, std::uint32_t op, ULONG msg, MPARAM mp1, MPARAM mp2, std::uint32_t* result, PID* owner)
{
    std::uint8_t target = std::uint8_t(hwnd >> 24);
    if (target == 0 || target > MaxSlot || target == slot())
        return Reply::Gone;
    int fd = connectTo(target);
    if (fd < 0)
        return Reply::Gone;
    // The kernel's word for who listens holds also for a process that is
    // stopped: a connection waits in its backlog, unanswered.
    ucred peer {};
    socklen_t length = sizeof peer;
    if (owner && ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0)
        *owner = PID(peer.pid);
    Request req;
    req.op = op;
    req.hwnd = hwnd;
    req.msg = msg;
    req.mp1 = mp1;
    req.mp2 = mp2;
    // A peer that closes sets no errno: only a timed-out wait is silence.
    errno = 0;
    bool sent = sendAll(fd, &req, sizeof req);
    // Copied at once, before the next call or close() can change errno.
    int error = sent ? 0 : errno;
    errno = 0;
    bool answered = sent && receiveAll(fd, result, sizeof *result);
    if (sent && !answered)
        error = errno;
    ::close(fd);
    if (answered)
        return Reply::Answered;
    // A stopped process lets the read time out with EAGAIN: Silent. One that dies during the
    // exchange closes the connection: Gone.
    return error == EAGAIN || error == EWOULDBLOCK ? Reply::Silent : Reply::Gone;
}

RemoteWindows::Reply RemoteWindows::askIsWindow(HWND hwnd, BOOL* result, PID* owner)
{
    std::uint32_t answer = FALSE;
    Reply reply = request(hwnd, OpIsWindow, 0, 0, 0, &answer, owner);
    *result = reply == Reply::Answered && answer == TRUE ? TRUE : FALSE;
    return reply;
}

// After Silent the message may still be queued later, when the process runs again and reads the
// request waiting in its socket. Posting it again can therefore deliver it twice.
RemoteWindows::Reply RemoteWindows::askPost(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2, BOOL* taken, PID* owner)
{
    std::uint32_t answer = FALSE;
    Reply reply = request(hwnd, OpPost, msg, mp1, mp2, &answer, owner);
    *taken = reply == Reply::Answered && answer == TRUE ? TRUE : FALSE;
    return reply;
}

// Gone and Silent both come out as FALSE; askIsWindow() tells them apart.
BOOL RemoteWindows::isWindow(HWND hwnd)
{
    BOOL result = FALSE;
    askIsWindow(hwnd, &result, nullptr);
    return result;
}

// Gives 0 for this process's own windows too; windowProcess() handles those before calling here.
PID RemoteWindows::processOf(HWND hwnd)
{
    std::uint8_t target = std::uint8_t(hwnd >> 24);
    if (target == 0 || target > MaxSlot || target == slot())
        return 0;
    int fd = connectTo(target);
    if (fd < 0)
        return 0;
    // The kernel's word for who listens, asked on the connection that
    // also asks for the window: an answer from a process that has the
    // window is an answer from its owner.
    ucred peer {};
    socklen_t length = sizeof peer;
    bool known = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0;
    Request req;
    req.op = OpIsWindow;
    req.hwnd = hwnd;
    std::uint32_t result = FALSE;
    bool ok = sendAll(fd, &req, sizeof req) && receiveAll(fd, &result, sizeof result);
    ::close(fd);
    return known && ok && result == TRUE ? PID(peer.pid) : 0;
}

BOOL RemoteWindows::post(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    BOOL taken = FALSE;
    askPost(hwnd, msg, mp1, mp2, &taken, nullptr);
    return taken;
}

} // namespace hx::win

namespace hx {

bool sendRemoteInput(std::uint8_t slot, RemoteInput kind, std::int64_t a, std::int64_t b, LONG* x, LONG* y)
{
    return win::RemoteWindows::instance().input(slot, static_cast<std::uint32_t>(kind), a, b, x, y);
}

bool queryRemoteDesktopWindows(std::uint8_t slot, std::string& text)
{
    return win::RemoteWindows::instance().windows(slot, &text);
}

bool queryRemoteWindowAt(std::uint8_t slot, POINTL point, RemoteWindowAt& at)
{
    return win::RemoteWindows::instance().windowAt(
        slot, point, &at.hwnd, &at.className, &at.topLevel, &at.topLevelClass);
}

std::vector<std::uint8_t> liveDesktopSlots()
{
    return win::RemoteWindows::instance().liveSlots();
}

namespace {

// Gone becomes HasNot, as windows end with their process. Silent stays apart, since a hung process
// may still have the window.
WindowOwner ownerFrom(win::RemoteWindows::Reply reply, BOOL yes)
{
    switch (reply) {
    case win::RemoteWindows::Reply::Answered:
        return yes ? WindowOwner::Has : WindowOwner::HasNot;
    case win::RemoteWindows::Reply::Gone:
        return WindowOwner::HasNot;
    case win::RemoteWindows::Reply::Silent:
        return WindowOwner::Silent;
    }
    return WindowOwner::HasNot;
}

} // namespace

// For 0 or a local handle *pid is this process, even when the answer is HasNot. For another
// process's handle *pid stays as it was if no connection is made, so callers should set it
// beforehand.
WindowOwner askIsWindow(HWND hwnd, PID* pid)
{
    if (hwnd == 0 || win::WindowSystem::instance().isLocal(hwnd)) {
        *pid = ::getpid();
        return WinIsWindow(0, hwnd) ? WindowOwner::Has : WindowOwner::HasNot;
    }
    BOOL yes = FALSE;
    win::RemoteWindows::Reply reply = win::RemoteWindows::instance().askIsWindow(hwnd, &yes, pid);
    return ownerFrom(reply, yes);
}

WindowOwner askPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2, PID* pid)
{
    if (hwnd == 0 || win::WindowSystem::instance().isLocal(hwnd)) {
        *pid = ::getpid();
        return WinPostMsg(hwnd, msg, mp1, mp2) ? WindowOwner::Has : WindowOwner::HasNot;
    }
    BOOL taken = FALSE;
    win::RemoteWindows::Reply reply = win::RemoteWindows::instance().askPost(hwnd, msg, mp1, mp2, &taken, pid);
    return ownerFrom(reply, taken);
}

// A result of 0 does not tell a missing window from an owner that gave no answer.
PID windowProcess(HWND hwnd)
{
    if (win::WindowSystem::instance().isLocal(hwnd))
        return WinIsWindow(0, hwnd) ? PID(::getpid()) : 0;
    return win::RemoteWindows::instance().processOf(hwnd);
}

} // namespace hx
