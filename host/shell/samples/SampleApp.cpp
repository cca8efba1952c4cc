/*
 * Runs one sample application on a thread of its own while other threads start, sync, close and
 * end it. launch() starts run(), which makes the queue and windows, reports through signalReady()
 * and then dispatches messages until quit() posts WM_QUIT. Sync and close requests travel as
 * posted messages through clientProc() to their handlers, which change the state under m_lock and
 * notify m_changed to wake the waiting caller.
 */
#include "SampleApp.h"
#include <halvix/host/WarningText.h>

#include "SampleClasses.h"

#include <halvix/host/Trace.h>
#include <halvix/host/WarningText.h>

#include <cstdio>

namespace hx {

namespace {

// Each application has its own thread, so the window procedures find their
// application through the thread they run on.
thread_local SampleApp* t_current = nullptr;

const char* kindName(SceneKind kind)
{
    switch (kind) {
    case SceneKind::Viewer:
        return "viewer";
    case SceneKind::Split:
        return "split";
    case SceneKind::Frame:
        return "frame";
    }
    return "?";
}

} // namespace

SampleApp::SampleApp(SceneItem item)
    : m_item(std::move(item))
{
}

SampleApp::~SampleApp()
{
    // A derived class must call quit() in its own destructor, as PlainFrame does, because the
    // running thread calls its virtual functions; this call then finds nothing to join.
    quit();
}

SampleApp* SampleApp::current()
{
    return t_current;
}

bool SampleApp::launch(std::chrono::milliseconds deadline, std::string* noThread)
{
    try {
        m_thread = std::thread([this] { run(); });
    } catch (const std::system_error& e) {
        *noThread = e.what();
        return false;
    }
    std::unique_lock lock(m_lock);
    bool done = m_changed.wait_for(lock, deadline, [this] { return m_startup != Startup::Pending; });
    if (done && m_startup == Startup::Ready)
        return true;
    // quit() takes m_lock itself and the thread needs it to finish, so keeping it here would
    // deadlock. As quit() joins, the deadline limits the wait for start-up, not the whole call.
    lock.unlock();
    quit();
    return false;
}

void SampleApp::quit()
{
    if (!m_thread.joinable())
        return;
    // The queue may not exist yet when start-up is slow; the thread then
    // finds the request itself before it enters its loop.
    {
        std::lock_guard lock(m_lock);
        m_quitRequested = true;
    }
    // run() stores the queue before messageLoop() reads m_quitRequested under m_lock. So either
    // the thread sees the request, or its check came first and the queue is visible here for
    // WM_QUIT.
    if (HMQ queue = m_queue.load(std::memory_order_relaxed))
        WinPostQueueMsg(queue, WM_QUIT, 0, 0);
    m_thread.join();
}

void SampleApp::run()
{
    t_current = this;
    HAB hab = WinInitialize(0);
    HMQ hmq = hab ? WinCreateMsgQueue(hab, 0) : 0;
    m_queue.store(hmq, std::memory_order_relaxed);
    bool ok = hmq && createWindows(hab);
    signalReady(ok);
    if (ok)
        messageLoop(hab);
    // The exchange gives 0 when handleClose() has already destroyed the frame, so it is not
    // destroyed twice; after a failed createContents() it gives the frame still to be removed.
    if (HWND frame = m_frame.exchange(0, std::memory_order_relaxed))
        WinDestroyWindow(frame);
    m_queue.store(0, std::memory_order_relaxed);
    if (hmq)
        WinDestroyMsgQueue(hmq);
    if (hab)
        WinTerminate(hab);
    t_current = nullptr;
}

bool SampleApp::createWindows(HAB hab)
{
    registerSampleClasses(hab);
    // Each side is replaced on its own: with cx SCENE_SIZE_SCREEN and cy 200 on a desktop 1024
    // wide, the frame becomes 1024 by 200.
    LONG cx = m_item.cx == SCENE_SIZE_SCREEN ? WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN) : m_item.cx;
    LONG cy = m_item.cy == SCENE_SIZE_SCREEN ? WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN) : m_item.cy;
    ULONG flags = frameFlags();
    HWND client = 0;
    HWND frame = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, clientClass(), m_item.title.c_str(), 0, 0, 0, &client);
    if (!frame || !client) {
        std::fprintf(stderr, "%s: scene: cannot make the frame of %s \"%s\" (error 0x%x)\n", hx::programName(),
            kindName(m_item.kind), printableText(m_item.title).c_str(), static_cast<unsigned>(WinGetLastError(hab)));
        // m_frame is not set yet, so run() would not find this frame.
        if (frame)
            WinDestroyWindow(frame);
        return false;
    }
    m_frame.store(frame, std::memory_order_relaxed);
    if (!WinSetWindowPos(frame, HWND_TOP, m_item.x, m_item.y, cx, cy, SWP_MOVE | SWP_SIZE)
        || !createContents(frame, client)) {
        std::fprintf(stderr, "%s: scene: cannot make the windows of %s \"%s\" (error 0x%x)\n", hx::programName(),
            kindName(m_item.kind), printableText(m_item.title).c_str(), static_cast<unsigned>(WinGetLastError(hab)));
        return false;
    }
    // Subclassed only after the placing above, so that move messages sent during it are not
    // counted by frameProc().
    m_frameDefault = WinSubclassWindow(frame, frameProc);
    WinShowWindow(frame, TRUE);
    if (traceEnabled())
        trace("scene-app", "%s 0x%08x %d %d %d %d %s", kindName(m_item.kind), static_cast<unsigned>(frame),
            static_cast<int>(m_item.x), static_cast<int>(m_item.y), static_cast<int>(cx), static_cast<int>(cy),
            m_item.title.c_str());
    return true;
}

void SampleApp::signalReady(bool ok)
{
    std::lock_guard lock(m_lock);
    m_startup = ok ? Startup::Ready : Startup::Failed;
    m_changed.notify_all();
}

void SampleApp::messageLoop(HAB hab)
{
    {
        std::lock_guard lock(m_lock);
        if (m_quitRequested)
            return;
    }
    QMSG qmsg;
    while (WinGetMsg(hab, &qmsg, 0, 0, 0))
        WinDispatchMsg(hab, &qmsg);
}

// Callers pass rising numbers: after an echo of 5, a wait for 4 or 5 is over at once and one for 6
// is not. The call must come from another thread, since the application's own loop has to produce
// the echo.
bool SampleApp::sync(unsigned long sequence, std::chrono::steady_clock::time_point deadline)
{
    HWND target = controlWindow();
    if (!target || !WinPostMsg(target, UM_SAMPLE_SYNC, static_cast<MPARAM>(sequence), 0))
        return !m_frame.load(std::memory_order_relaxed); // a closed application has nothing pending
    std::unique_lock lock(m_lock);
    return m_changed.wait_until(lock, deadline, [&] { return m_syncSeen >= sequence; });
}

bool SampleApp::close(std::chrono::steady_clock::time_point deadline)
{
    HWND target = controlWindow();
    if (!target || !WinPostMsg(target, UM_SAMPLE_CLOSE, 0, 0))
        return false;
    std::unique_lock lock(m_lock);
    return m_changed.wait_until(lock, deadline, [&] { return !m_frame.load(std::memory_order_relaxed); });
}

void SampleApp::handleSync(MPARAM sequence)
{
    std::lock_guard lock(m_lock);
    if (sequence > m_syncSeen)
        m_syncSeen = sequence;
    m_changed.notify_all();
}

void SampleApp::handleClose()
{
    HWND frame = m_frame.load(std::memory_order_relaxed);
    if (frame)
        WinDestroyWindow(frame);
    // m_frame is cleared only after the frame is destroyed, so close() does not return true while
    // the window still stands. The thread itself runs on until quit().
    std::lock_guard lock(m_lock);
    m_frame.store(0, std::memory_order_relaxed);
    m_changed.notify_all();
}

MRESULT SampleApp::message(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

MRESULT SampleApp::clientProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    SampleApp* app = current();
    if (!app)
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    switch (msg) {
    case UM_SAMPLE_SYNC:
        app->handleSync(mp1);
        return 0;
    case UM_SAMPLE_CLOSE:
        app->handleClose();
        return 0;
    default:
        return app->message(hwnd, msg, mp1, mp2);
    }
}

MRESULT SampleApp::frameProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    SampleApp* app = current();
    if (app && msg == WM_MOVE)
        app->m_moves.fetch_add(1, std::memory_order_relaxed);
    // Null until WinSubclassWindow() has returned and its result is stored; a message in between
    // gets the default handling.
    PFNWP next = app ? app->m_frameDefault : nullptr;
    return next ? next(hwnd, msg, mp1, mp2) : WinDefWindowProc(hwnd, msg, mp1, mp2);
}

} // namespace hx
