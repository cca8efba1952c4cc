// Anchor blocks and message queues.
#include "Shutdown.h"
#include "WindowSystem.h"

#include <halvix/errors.h>
#include <halvix/window.h>

#include <cstring>

using hx::win::fail;
using hx::win::ThreadState;
using hx::win::WindowSystem;

HAB WinInitialize(ULONG)
{
    ThreadState& ts = ThreadState::current();
    // A thread has one anchor: calling again returns the same handle until WinTerminate clears it.
    if (!ts.hab)
        ts.hab = WindowSystem::instance().addAnchor();
    return ts.hab;
}

BOOL WinTerminate(HAB hab)
{
    ThreadState& ts = ThreadState::current();
    // Only the thread's own anchor can be given up. Zero is refused separately, because ts.hab is
    // also 0 when the thread has none.
    if (hab == 0 || hab != ts.hab)
        return fail<BOOL>(PMERR_INVALID_HAB, FALSE);
    WindowSystem::instance().removeAnchor(hab);
    ts.hab = 0;
    return TRUE;
}

HMQ WinCreateMsgQueue(HAB hab, LONG cmsg)
{
    // Zero is accepted in place of an anchor. Any other value must be a registered anchor, but it
    // is not compared with the calling thread's own.
    if (hab != 0 && !WindowSystem::instance().isAnchor(hab))
        return fail<HMQ>(PMERR_INVALID_HAB, 0);
    if (cmsg < 0)
        return fail<HMQ>(PMERR_PARAMETER_OUT_OF_RANGE, 0);
    return WindowSystem::instance().createQueue(ThreadState::current(), cmsg);
}

BOOL WinDestroyMsgQueue(HMQ hmq)
{
    ThreadState& ts = ThreadState::current();
    // A thread can destroy only its own queue, named by its handle or by HMQ_CURRENT.
    if (!ts.queue || (hmq != ts.queue->handle() && hmq != HMQ_CURRENT))
        return fail<BOOL>(PMERR_INVALID_HMQ, FALSE);
    return WindowSystem::instance().destroyQueue(ts, true) ? TRUE : FALSE;
}

BOOL WinQueryQueueInfo(HMQ hmq, MQINFO* info, ULONG cbBuf)
{
    auto q = WindowSystem::instance().findQueue(hmq);
    if (!q)
        return fail<BOOL>(PMERR_INVALID_HMQ, FALSE);
    if (!info)
        return fail<BOOL>(PMERR_PARAMETER_OUT_OF_RANGE, FALSE);
    MQINFO full;
    full.cb = sizeof(MQINFO);
    full.pid = q->pid();
    full.tid = q->tid();
    {
        auto lock = q->lock();
        full.cmsgs = q->countLocked();
    }
    full.hmq = q->handle();
    // A smaller buffer gets just the leading bytes that fit, while cb still gives the full size of
    // the structure.
    std::memcpy(info, &full, std::min<std::size_t>(cbBuf, sizeof full));
    return TRUE;
}

BOOL WinCancelShutdown(HMQ hmq, BOOL cancelAlways)
{
    auto q = WindowSystem::instance().findQueue(hmq);
    if (!q)
        return fail<BOOL>(PMERR_INVALID_HMQ, FALSE);
    auto lock = q->lock();
    q->setCancelShutdownLocked(cancelAlways != FALSE);
    return TRUE;
}

ULONG WinGetLastError(HAB)
{
    ThreadState& ts = ThreadState::current();
    ULONG error = ts.lastError;
    // Reading clears the error, so a second call returns 0. Code that only wants to look must put
    // the value back.
    ts.lastError = 0;
    return error;
}
