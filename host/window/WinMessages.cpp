// Posting, sending and reading messages; timers and painting.
#include "WindowSystem.h"
#include "WindowTrace.h"

#include <atomic>
#include <cstdint>

#include <halvix/errors.h>
#include <halvix/host/ScrollDelivery.h>
#include <halvix/window.h>

using hx::win::fail;
using hx::win::MessageQueue;
using hx::win::ThreadState;
using hx::win::WindowSystem;

namespace {

// While null, scroll messages are posted like all others. The release store and acquire load make
// sure that a thread seeing the pointer also sees the finished object behind it. Nothing here
// deletes it.
std::atomic<hx::ScrollDelivery*> s_scrollDelivery { nullptr };

} // namespace

void hx::setScrollDelivery(ScrollDelivery* delivery)
{
    s_scrollDelivery.store(delivery, std::memory_order_release);
}

// With a delivery set, a scroll message is posted as many times as deliveries() says; a count of 0
// posts nothing and still returns TRUE. Other messages go straight to the queue once.
BOOL WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    WindowSystem& ws = WindowSystem::instance();
    hx::ScrollDelivery* delivery = s_scrollDelivery.load(std::memory_order_acquire);
    if (!delivery || (msg != WM_VSCROLL && msg != WM_HSCROLL))
        return ws.post(hwnd, msg, mp1, mp2, false) ? TRUE : FALSE;
    USHORT command = USHORT(mp2 >> 16);
    int times = delivery->deliveries(hwnd, msg, command);
    // Joins the low word with the value command holds after the call: 0x00030010 was split into
    // command 3 and low word 0x0010.
    mp2 = (mp2 & 0xFFFFu) | (MPARAM(command) << 16);
    bool posted = true;
    // The post stands before the &&, so one failure does not keep the later ones from being tried.
    for (int i = 0; i < times; ++i)
        posted = ws.post(hwnd, msg, mp1, mp2, false) && posted;
    return posted ? TRUE : FALSE;
}

BOOL WinPostQueueMsg(HMQ hmq, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    auto q = WindowSystem::instance().findQueue(hmq);
    if (!q)
        return fail<BOOL>(PMERR_INVALID_HMQ, FALSE);
    QMSG m;
    m.msg = msg;
    m.mp1 = mp1;
    m.mp2 = mp2;
    hx::win::traceMessage("post", 0, msg, mp1, mp2);
    if (!WindowSystem::instance().postToQueue(q, m, false))
        return fail<BOOL>(PMERR_QUEUE_FULL, FALSE);
    return TRUE;
}

MRESULT WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    hx::win::traceMessage("send", hwnd, msg, mp1, mp2);
    return WindowSystem::instance().send(hwnd, msg, mp1, mp2);
}

// FALSE also comes with WM_QUIT, whose message is filled in, so a loop on the return value ends
// there.
BOOL WinGetMsg(HAB, QMSG* qmsg, HWND filter, ULONG first, ULONG last)
{
    if (!qmsg)
        return fail<BOOL>(PMERR_PARAMETER_OUT_OF_RANGE, FALSE);
    if (!WindowSystem::instance().read(qmsg, filter, first, last, true, true)) {
        // No queue: answer as if quit, so that a loop without a queue ends.
        *qmsg = QMSG {};
        qmsg->msg = WM_QUIT;
        return FALSE;
    }
    return qmsg->msg == WM_QUIT ? FALSE : TRUE;
}

// Unlike WinGetMsg(), this returns TRUE when it finds WM_QUIT, so the caller must look at the
// message itself.
BOOL WinPeekMsg(HAB, QMSG* qmsg, HWND filter, ULONG first, ULONG last, ULONG options)
{
    if (!qmsg || (options != PM_REMOVE && options != PM_NOREMOVE))
        return fail<BOOL>(PMERR_PARAMETER_OUT_OF_RANGE, FALSE);
    return WindowSystem::instance().read(qmsg, filter, first, last, options == PM_REMOVE, false) ? TRUE : FALSE;
}

// A message without a window has no procedure to go to and gives 0.
MRESULT WinDispatchMsg(HAB, const QMSG* qmsg)
{
    if (!qmsg || qmsg->hwnd == 0)
        return 0;
    return WindowSystem::instance().call(qmsg->hwnd, qmsg->msg, qmsg->mp1, qmsg->mp2);
}

namespace {

// The queue a timer of hwnd lives in: the window's own, or for hwnd 0 the
// calling thread's.
std::shared_ptr<MessageQueue> timerQueue(HWND hwnd)
{
    if (hwnd == 0)
        return ThreadState::current().queue;
    return WindowSystem::instance().queueOf(hwnd);
}

} // namespace

// The id is also the success value, so 0 is refused: it could not be told from failure.
ULONG WinStartTimer(HAB, HWND hwnd, ULONG id, ULONG timeout)
{
    auto q = timerQueue(hwnd);
    if (!q)
        return fail<ULONG>(hwnd ? PMERR_INVALID_HWND : PMERR_NO_MSG_QUEUE, 0);
    if (id == 0)
        return fail<ULONG>(PMERR_PARAMETER_OUT_OF_RANGE, 0);
    auto lock = q->lock();
    if (!q->startTimerLocked(hwnd, id, timeout, MessageQueue::Clock::now()))
        return fail<ULONG>(PMERR_NO_TIMER, 0);
    return id;
}

BOOL WinStopTimer(HAB, HWND hwnd, ULONG id)
{
    auto q = timerQueue(hwnd);
    if (!q)
        return fail<BOOL>(hwnd ? PMERR_INVALID_HWND : PMERR_NO_MSG_QUEUE, FALSE);
    auto lock = q->lock();
    return q->stopTimerLocked(hwnd, id) ? TRUE : fail<BOOL>(PMERR_NO_TIMER, FALSE);
}

namespace {

// The window and, when asked, its descendants, each with its queue.
bool forPaintTargets(
    HWND hwnd, BOOL includeChildren, const std::function<void(HWND, const std::shared_ptr<MessageQueue>&)>& f)
{
    // Targets are gathered under the tree lock, but f runs after its release, so the queue locks f
    // takes are never nested inside it. The shared pointers keep the queues alive meanwhile, even
    // if a window is destroyed in between.
    WindowSystem& ws = WindowSystem::instance();
    std::vector<std::pair<HWND, std::shared_ptr<MessageQueue>>> targets;
    {
        std::lock_guard<std::mutex> guard(ws.treeLock());
        std::function<void(HWND)> walk = [&](HWND h) {
            hx::win::Window* w = ws.findLocked(h);
            if (!w)
                return;
            // A window without a queue is passed over, but its children are still walked.
            if (w->queue)
                targets.emplace_back(h, w->queue);
            if (includeChildren)
                for (HWND c : w->children)
                    walk(c);
        };
        if (!ws.findLocked(hwnd) || hwnd == HWND_OBJECT)
            return false;
        walk(hwnd);
    }
    for (auto& [h, q] : targets)
        f(h, q);
    return true;
}

} // namespace

BOOL WinInvalidateRect(HWND hwnd, const RECTL*, BOOL includeChildren)
{
    // The whole window is repainted, whatever part was asked for.
    bool ok = forPaintTargets(hwnd, includeChildren, [](HWND h, const std::shared_ptr<MessageQueue>& q) {
        auto lock = q->lock();
        q->invalidateLocked(h);
    });
    return ok ? TRUE : fail<BOOL>(PMERR_INVALID_HWND, FALSE);
}

// Like WinInvalidateRect(), this ignores the rectangle: the whole window becomes valid.
BOOL WinValidateRect(HWND hwnd, const RECTL*, BOOL includeChildren)
{
    bool ok = forPaintTargets(hwnd, includeChildren, [](HWND h, const std::shared_ptr<MessageQueue>& q) {
        auto lock = q->lock();
        q->validateLocked(h);
    });
    return ok ? TRUE : fail<BOOL>(PMERR_INVALID_HWND, FALSE);
}

// Sends WM_PAINT at once instead of leaving it to the message loop; a window that is not invalid
// gets nothing, and the result is still TRUE.
BOOL WinUpdateWindow(HWND hwnd)
{
    auto q = WindowSystem::instance().queueOf(hwnd);
    if (!q)
        return fail<BOOL>(PMERR_INVALID_HWND, FALSE);
    bool invalid;
    {
        // Released before the send, because the window's procedure may call WinValidateRect() or
        // WinInvalidateRect(), which take this same lock.
        auto lock = q->lock();
        invalid = q->isInvalidLocked(hwnd);
    }
    if (invalid)
        WindowSystem::instance().send(hwnd, WM_PAINT, 0, 0);
    return TRUE;
}
