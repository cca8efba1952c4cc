#include "WindowSystem.h"

#include "BuiltinClasses.h"
#include "RemoteWindows.h"
#include "Shutdown.h"
#include "WindowHooks.h"
#include "WindowTrace.h"

#include <halvix/errors.h>
#include <halvix/host/DisplaySide.h>
#include <halvix/host/ThreadControl.h>
#include <halvix/kernel.h>

#include <algorithm>

namespace hx::win {

namespace {
// Tags given to the handle tables of anchors and queues. The window table takes the slot from
// RemoteWindows instead.
constexpr std::uint8_t AnchorTag = 0xFE;
constexpr std::uint8_t QueueTag = 0xFD;

// Answers 0 when the information block cannot be had, so callers get a number in either case.
TID currentTid()
{
    TIB* tib = nullptr;
    if (DosGetInfoBlocks(&tib, nullptr) == NO_ERROR && tib && tib->tib_ptib2)
        return tib->tib_ptib2->tib2_ultid;
    return 0;
}

// Counts a reader in while it waits; also when a kill unwinds the wait,
// which returns with the lock held.
class WaitGuard {
public:
    // Must be made with the queue's lock held, and declared after the lock object: locals go in
    // reverse order, so the count is taken back before the lock is released.
    explicit WaitGuard(MessageQueue& q)
        : m_queue(q)
    {
        m_queue.beginWaitLocked();
    }
    ~WaitGuard() { m_queue.endWaitLocked(); }
    WaitGuard(const WaitGuard&) = delete;
    WaitGuard& operator=(const WaitGuard&) = delete;

private:
    MessageQueue& m_queue;
};

PID currentPid()
{
    PIB* pib = nullptr;
    if (DosGetInfoBlocks(nullptr, &pib) == NO_ERROR && pib)
        return pib->pib_ulpid;
    return 0;
}
} // namespace

WindowSystem& WindowSystem::instance()
{
    // Never destroyed: threads the process does not wait for may still use
    // the window system while the process ends.
    static WindowSystem* system = new WindowSystem;
    return *system;
}

// The two roots are plain members, not entries of m_windows, and have no queue. That is why a post
// or send to them fails with PMERR_INVALID_HWND.
WindowSystem::WindowSystem()
    : m_windows(RemoteWindows::instance().slot())
    , m_queues(QueueTag)
    , m_anchors(AnchorTag)
{
    m_desktop.handle = HWND_DESKTOP;
    m_desktop.style = WS_VISIBLE;
    m_object.handle = HWND_OBJECT;
    // Four bytes of window data give each built-in window one word slot.
    auto frame = std::make_shared<WindowClass>(WindowClass { WC_FRAME, frameProc, 0, 4 });
    auto bar = std::make_shared<WindowClass>(WindowClass { WC_SCROLLBAR, scrollBarProc, 0, 4 });
    m_classes[WC_FRAME] = frame;
    m_classes[WC_SCROLLBAR] = bar;
}

// The pointer is good only while the tree's lock is held, since another thread may remove the
// window afterwards. Answers null for an unknown handle.
Window* WindowSystem::findLocked(HWND hwnd)
{
    if (hwnd == HWND_DESKTOP) {
        // The desktop's size is read anew at each lookup, so it follows the screen. This runs
        // under the tree's lock, which is not recursive, so screenSize() must not come back for
        // it.
        SIZEL screen = hx::displaySide().screenSize();
        m_desktop.cx = screen.cx;
        m_desktop.cy = screen.cy;
        return &m_desktop;
    }
    if (hwnd == HWND_OBJECT)
        return &m_object;
    return m_windows.get(hwnd);
}

HAB WindowSystem::addAnchor()
{
    std::lock_guard<std::mutex> guard(m_tree);
    // The int carries no data. The table needs an object to hold, and an anchor is only ever asked
    // whether it exists.
    return m_anchors.add(std::make_shared<int>(0));
}

bool WindowSystem::isAnchor(HAB hab)
{
    std::lock_guard<std::mutex> guard(m_tree);
    return m_anchors.find(hab) != nullptr;
}

bool WindowSystem::removeAnchor(HAB hab)
{
    std::lock_guard<std::mutex> guard(m_tree);
    return m_anchors.remove(hab);
}

HMQ WindowSystem::createQueue(ThreadState& ts, LONG cmsg)
{
    if (ts.queue)
        return fail<HMQ>(PMERR_MSG_QUEUE_ALREADY_EXISTS, 0);
    // A negative count becomes 0 here; cast directly, -1 would turn into an enormous size.
    auto q = std::make_shared<MessageQueue>(currentTid(), currentPid(), cmsg > 0 ? std::size_t(cmsg) : 0);
    HMQ hmq;
    {
        std::lock_guard<std::mutex> guard(m_tree);
        hmq = m_queues.add(q);
    }
    if (hmq == 0)
        return fail<HMQ>(PMERR_INSUFFICIENT_MEMORY, 0);
    q->setHandle(hmq);
    // Set before afterFirstQueue(), so that what runs there on this thread already finds a queue
    // and can create windows.
    ts.queue = q;
    // Not a once_flag: the scene's threads make queues while it starts, and
    // must not wait for the start that is making them.
    if (!m_firstQueueMade.exchange(true))
        afterFirstQueue();
    return hmq;
}

// Runs once, on the thread that made the first queue and without the tree's lock. The hooks come
// last, after the calls that start the display and install the shutdown handler.
void WindowSystem::afterFirstQueue()
{
    hx::startConfiguredDisplay();
    installShutdownHandler();
    runFirstQueueHooks();
}

bool WindowSystem::destroyQueue(ThreadState& ts, bool sendDestroy)
{
    std::shared_ptr<MessageQueue> q = ts.queue;
    if (!q)
        return false;
    // Handles are gathered first because destroyHere() takes the tree's lock itself. A child may
    // be gone by its turn, having been destroyed with its parent; destroyHere() then answers
    // false, which is ignored here.
    std::vector<HWND> mine;
    {
        std::lock_guard<std::mutex> guard(m_tree);
        m_windows.forEach([&](const std::shared_ptr<Window>& w) {
            if (w->queue == q)
                mine.push_back(w->handle);
        });
    }
    for (HWND hwnd : mine)
        destroyHere(hwnd, sendDestroy);
    // The queue is closed only after its windows are destroyed, since their WM_DESTROY procedures
    // may still use it. Whoever still waits for an answer from this thread gets 0 instead of
    // waiting on.
    std::deque<std::shared_ptr<SentMessage>> waiting;
    {
        auto lock = q->lock();
        waiting = q->closeLocked();
    }
    for (const auto& sent : waiting)
        MessageQueue::complete(*sent, 0);
    {
        std::lock_guard<std::mutex> guard(m_tree);
        m_queues.remove(q->handle());
    }
    ts.queue.reset();
    return true;
}

std::shared_ptr<MessageQueue> WindowSystem::findQueue(HMQ hmq)
{
    if (hmq == HMQ_CURRENT)
        return ThreadState::current().queue;
    std::lock_guard<std::mutex> guard(m_tree);
    return m_queues.find(hmq);
}

// Works on a copy, so f runs without the tree's lock and may create or destroy queues. A queue in
// the copy stays alive but may have been closed by the time f sees it.
void WindowSystem::forEachQueue(const std::function<void(const std::shared_ptr<MessageQueue>&)>& f)
{
    std::vector<std::shared_ptr<MessageQueue>> all;
    {
        std::lock_guard<std::mutex> guard(m_tree);
        m_queues.forEach([&](const std::shared_ptr<MessageQueue>& q) { all.push_back(q); });
    }
    for (const auto& q : all)
        f(q);
}

bool WindowSystem::registerClass(PCSZ name, PFNWP proc, ULONG style, ULONG cbWindowData)
{
    if (!name || !*name || !proc)
        return fail<bool>(PMERR_PARAMETER_OUT_OF_RANGE, false);
    std::lock_guard<std::mutex> guard(m_tree);
    // Indexing adds an empty entry for a new name, hence the null test before the procedure is
    // compared. A class whose procedure is one of the built-in two cannot be replaced.
    auto& slot = m_classes[name];
    if (slot && (slot->proc == frameProc || slot->proc == scrollBarProc))
        return fail<bool>(PMERR_INVALID_CLASS, false);
    // Registering again replaces the class for windows made from now on.
    slot = std::make_shared<WindowClass>(WindowClass { name, proc, style, cbWindowData });
    return true;
}

std::shared_ptr<const WindowClass> WindowSystem::findClassLocked(const std::string& name)
{
    auto it = m_classes.find(name);
    return it == m_classes.end() ? nullptr : it->second;
}

// Also serves to move a child, as its old entry is dropped first. With children A, B, C, putting D
// behind B gives A, B, D, C. A sibling that is not in the list counts as HWND_TOP.
void WindowSystem::insertChildLocked(Window& parent, HWND child, HWND insertBehind)
{
    auto& list = parent.children;
    list.erase(std::remove(list.begin(), list.end(), child), list.end());
    if (insertBehind == HWND_BOTTOM) {
        list.push_back(child);
        return;
    }
    auto it = std::find(list.begin(), list.end(), insertBehind);
    if (insertBehind != HWND_TOP && it != list.end())
        list.insert(it + 1, child);
    else
        list.insert(list.begin(), child);
}

// Does nothing if the parent is already gone, which is the normal case for descendants when
// removeWindows() works from the parent down.
void WindowSystem::unlinkLocked(Window& w)
{
    if (Window* parent = findLocked(w.parent)) {
        auto& list = parent->children;
        list.erase(std::remove(list.begin(), list.end(), w.handle), list.end());
    }
}

HWND WindowSystem::create(HWND parent, PCSZ className, PCSZ title, ULONG style, LONG x, LONG y, LONG cx, LONG cy,
    HWND owner, HWND insertBehind, ULONG id, PVOID ctlData, std::shared_ptr<ForeignPart> foreign)
{
    ThreadState& ts = ThreadState::current();
    if (!ts.queue)
        return fail<HWND>(PMERR_NO_MSG_QUEUE, 0);
    auto w = std::make_shared<Window>();
    const bool isForeign = foreign != nullptr;
    // A top-level window of ours that the display cannot show where it is
    // put would be there for the host alone.
    const bool placesOwn = parent != HWND_DESKTOP || hx::displaySide().capabilities().placesOwnWindows;
    HWND hwnd;
    {
        std::lock_guard<std::mutex> guard(m_tree);
        Window* p = findLocked(parent);
        if (!p || p->destroying)
            return fail<HWND>(PMERR_INVALID_HWND, 0);
        if (parent == HWND_DESKTOP && !isForeign && !placesOwn)
            return fail<HWND>(PMERR_ACCESS_DENIED, 0);
        w->windowClass = className ? findClassLocked(className) : nullptr;
        if (!w->windowClass)
            return fail<HWND>(PMERR_INVALID_CLASS, 0);
        w->proc = w->windowClass->proc;
        w->parent = parent;
        w->owner = findLocked(owner) ? owner : 0;
        w->id = static_cast<USHORT>(id);
        w->style = style;
        w->x = x;
        w->y = y;
        w->cx = cx;
        w->cy = cy;
        w->words.assign((w->windowClass->cbWindowData + 3) / 4, 0);
        w->title = title ? title : "";
        w->queue = ts.queue;
        w->foreign = std::move(foreign);
        hwnd = m_windows.add(w);
        if (hwnd == 0)
            return fail<HWND>(PMERR_INSUFFICIENT_MEMORY, 0);
        w->handle = hwnd;
        insertChildLocked(*p, hwnd, insertBehind);
    }
    if (hx::traceEnabled())
        hx::trace("create", "0x%08x %s 0x%08x", hwnd, className, parent);
    // A window procedure refuses its creation by answering TRUE.
    if (call(hwnd, WM_CREATE, reinterpret_cast<MPARAM>(ctlData), 0) != 0) {
        destroyHere(hwnd, false);
        return fail<HWND>(PMERR_PARAMETER_OUT_OF_RANGE, 0);
    }
    if ((style & WS_VISIBLE) && cx > 0 && cy > 0) {
        auto lock = ts.queue->lock();
        ts.queue->invalidateLocked(hwnd);
    }
    if (parent == HWND_DESKTOP && !isForeign)
        hx::displaySide().ownWindowChanged(hwnd);
    return hwnd;
}

std::shared_ptr<MessageQueue> WindowSystem::queueOf(HWND hwnd)
{
    std::lock_guard<std::mutex> guard(m_tree);
    Window* w = findLocked(hwnd);
    return w ? w->queue : nullptr;
}

// Answers null for a root or a window that is gone, and remembers neither, so the next post looks
// again.
MessageQueue* WindowSystem::postTarget(HWND hwnd)
{
    PostTargets& known = ThreadState::current().postTargets;
    // A removal not seen yet is one that came after this post, as it would
    // be had the tree's lock been taken.
    std::uint64_t removals = m_removals.load(std::memory_order_acquire);
    if (MessageQueue* q = known.find(hwnd, removals))
        return q;
    std::shared_ptr<MessageQueue> q;
    {
        std::lock_guard<std::mutex> guard(m_tree);
        Window* w = findLocked(hwnd);
        if (!w || !w->queue)
            return nullptr;
        q = w->queue;
        // Read again under the lock, so that the count belongs to this very lookup. Read after
        // unlocking, it could include a removal of this window and make the stale entry look
        // current.
        removals = m_removals.load(std::memory_order_relaxed);
    }
    // Taken before the move below, which empties q.
    MessageQueue* found = q.get();
    known.remember(hwnd, removals, std::move(q));
    return found;
}

// Lists depth first: a window A with children B and D, where B has a child C, gives A, B, C, D.
void WindowSystem::collectSubtreeLocked(HWND hwnd, std::vector<HWND>* out)
{
    Window* w = findLocked(hwnd);
    if (!w)
        return;
    out->push_back(hwnd);
    for (HWND child : w->children)
        collectSubtreeLocked(child, out);
}

bool WindowSystem::destroy(HWND hwnd)
{
    std::shared_ptr<MessageQueue> owner;
    {
        std::lock_guard<std::mutex> guard(m_tree);
        Window* w = m_windows.get(hwnd);
        if (!w)
            return fail<bool>(PMERR_INVALID_HWND, false);
        owner = w->queue;
    }
    // Only the thread whose queue the window belongs to may run its WM_DESTROY. If that queue is
    // closed nobody is left to do so, and the windows are removed here without the message.
    bool mine = owner == ThreadState::current().queue;
    bool ownerGone = true;
    if (!mine) {
        auto lock = owner->lock();
        ownerGone = owner->closedLocked();
    }
    if (mine || ownerGone)
        return destroyHere(hwnd, mine);
    // The window's own thread destroys it, so that its WM_DESTROY runs there.
    auto sent = std::make_shared<SentMessage>();
    sent->kind = SentMessage::Kind::Destroy;
    sent->hwnd = hwnd;
    sent->replyTo = ThreadState::current().replyTarget();
    {
        auto lock = owner->lock();
        if (!owner->pushSentLocked(sent))
            return destroyHere(hwnd, false);
    }
    return waitForAnswer(sent) != 0;
}

bool WindowSystem::destroyHere(HWND hwnd, bool sendDestroy)
{
    std::vector<HWND> subtree;
    {
        std::lock_guard<std::mutex> guard(m_tree);
        Window* w = m_windows.get(hwnd);
        if (!w)
            return fail<bool>(PMERR_INVALID_HWND, false);
        // A destroy from within a WM_DESTROY of the same tree is already done.
        if (w->destroying)
            return true;
        collectSubtreeLocked(hwnd, &subtree);
        // The handles were collected under this same lock, so each is still found. The mark stops
        // both a second destruction of these windows and the creation of new children in them.
        for (HWND h : subtree)
            findLocked(h)->destroying = true;
    }
    // Parent first, then its descendants, each on its own thread.
    if (sendDestroy)
        for (HWND h : subtree)
            send(h, WM_DESTROY, 0, 0);
    // The procedures ran without the lock, so some of these windows may already have been removed;
    // removeWindows() skips those.
    removeWindows(subtree);
    return true;
}

void WindowSystem::removeWindows(const std::vector<HWND>& windows)
{
    std::vector<std::pair<HWND, std::shared_ptr<MessageQueue>>> forget;
    std::vector<HWND> ownTopLevel;
    {
        std::lock_guard<std::mutex> guard(m_tree);
        for (HWND h : windows) {
            Window* w = m_windows.get(h);
            if (!w)
                continue;
            if (w->parent == HWND_DESKTOP && !w->foreign)
                ownTopLevel.push_back(h);
            unlinkLocked(*w);
            // The queue is noted before the table lets go of the window, after which w may point
            // to nothing.
            forget.emplace_back(h, w->queue);
            m_windows.remove(h);
            // Counted after the removal and under the lock, so remembered post targets are looked
            // up again once a poster sees the new count.
            m_removals.fetch_add(1, std::memory_order_release);
        }
    }
    // The display side is told only once the windows have left the tree and the lock is free, so
    // it may look them up itself.
    for (HWND h : ownTopLevel)
        hx::displaySide().ownWindowChanged(h);
    for (auto& [h, q] : forget) {
        if (q) {
            auto lock = q->lock();
            q->forgetWindowLocked(h);
        }
        if (hx::traceEnabled())
            hx::trace("destroy", "0x%08x", h);
    }
}

// Passes the message on exactly as the caller filled it in, with no window lookup, pointer
// position or trace line, unlike post().
bool WindowSystem::postToQueue(const std::shared_ptr<MessageQueue>& q, const QMSG& msg, bool input)
{
    return q->post(msg, input);
}

bool WindowSystem::post(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2, bool input)
{
    if (!isLocal(hwnd)) {
        traceMessage("post", hwnd, msg, mp1, mp2);
        if (!RemoteWindows::instance().post(hwnd, msg, mp1, mp2))
            return fail<bool>(PMERR_INVALID_HWND, false);
        return true;
    }
    MessageQueue* q = postTarget(hwnd);
    if (!q)
        return fail<bool>(PMERR_INVALID_HWND, false);
    QMSG m;
    m.hwnd = hwnd;
    m.msg = msg;
    m.mp1 = mp1;
    m.mp2 = mp2;
    m.ptl = hx::displaySide().lastPointerPosition();
    traceMessage("post", hwnd, msg, mp1, mp2);
    if (!q->post(m, input))
        return fail<bool>(PMERR_QUEUE_FULL, false);
    return true;
}

// Copies the procedure under the lock and calls it after unlocking, because procedures call back
// into the window system. Roots are not in m_windows, so they fail here as unknown windows do.
MRESULT WindowSystem::call(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    PFNWP proc = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_tree);
        if (Window* w = m_windows.get(hwnd))
            proc = w->proc;
    }
    if (!proc)
        return fail<MRESULT>(PMERR_INVALID_HWND, 0);
    return proc(hwnd, msg, mp1, mp2);
}

// A result of 0 can mean the procedure's own answer, a window that is gone, or a receiver that
// ended before answering.
MRESULT WindowSystem::send(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    std::shared_ptr<MessageQueue> target = queueOf(hwnd);
    if (!target)
        return fail<MRESULT>(PMERR_INVALID_HWND, 0);
    if (target == ThreadState::current().queue)
        return call(hwnd, msg, mp1, mp2);
    auto sent = std::make_shared<SentMessage>();
    sent->hwnd = hwnd;
    sent->msg = msg;
    sent->mp1 = mp1;
    sent->mp2 = mp2;
    sent->replyTo = ThreadState::current().replyTarget();
    {
        auto lock = target->lock();
        // The target may have closed since queueOf() found it; without this test the sender would
        // wait for an answer nobody gives.
        if (!target->pushSentLocked(sent))
            return fail<MRESULT>(PMERR_INVALID_HWND, 0);
    }
    return waitForAnswer(sent);
}

MRESULT WindowSystem::waitForAnswer(const std::shared_ptr<SentMessage>& sent)
{
    hx::hostCallGate();
    std::shared_ptr<MessageQueue> q = sent->replyTo;
    auto lock = q->lock();
    while (!sent->done) {
        // Answer what others send to us meanwhile, so that two threads
        // sending to each other both get on.
        if (q->hasSentLocked()) {
            auto batch = q->takeSentLocked();
            lock.unlock();
            answer(batch);
            lock.lock();
            continue;
        }
        // The change count is taken under the same lock that the wait releases, so a message
        // arriving after the checks above still ends the wait. The hour is no limit on the answer:
        // when it passes, the loop checks again and goes on waiting.
        std::uint64_t seen = q->changesLocked();
        WaitGuard counted(*q);
        hx::waitUntil(lock, q->wakeup(), std::chrono::steady_clock::now() + std::chrono::hours(1),
            [&] { return sent->done || q->changesLocked() != seen; });
    }
    return sent->result;
}

namespace {
// A thread killed (or ended by DosExit) inside a procedure that answers a
// sent message unwinds through here: its senders must not wait for ever.
class UnansweredSends {
public:
    explicit UnansweredSends(const std::deque<std::shared_ptr<SentMessage>>& batch)
        : m_batch(batch)
    {
    }
    ~UnansweredSends()
    {
        // Starts at the message whose procedure was cut short. With three messages and a kill in
        // the second, m_answered is 1, so the second and third get 0. After a normal run it equals
        // the batch size and nothing is done.
        for (std::size_t i = m_answered; i < m_batch.size(); ++i)
            MessageQueue::complete(*m_batch[i], 0);
    }
    void answered() { ++m_answered; }

private:
    const std::deque<std::shared_ptr<SentMessage>>& m_batch;
    std::size_t m_answered = 0;
};
} // namespace

void WindowSystem::answer(const std::deque<std::shared_ptr<SentMessage>>& batch)
{
    UnansweredSends unanswered(batch);
    for (const auto& sent : batch) {
        MRESULT result;
        if (sent->kind == SentMessage::Kind::Destroy)
            result = destroyHere(sent->hwnd, true) ? TRUE : FALSE;
        else
            result = call(sent->hwnd, sent->msg, sent->mp1, sent->mp2);
        // Completed one by one, so a sender goes on as soon as its own message is done and does
        // not wait for the rest of the batch.
        MessageQueue::complete(*sent, result);
        unanswered.answered();
    }
}

bool WindowSystem::read(QMSG* out, HWND filter, ULONG first, ULONG last, bool remove, bool block)
{
    // The thread's own queue, without a share of it taken for every read
    // (a count the posting threads touch too); kept alive only around
    // answering sent messages, whose procedures may end the queue.
    const std::shared_ptr<MessageQueue>& own = ThreadState::current().queue;
    MessageQueue* q = own.get();
    if (!q)
        return fail<bool>(PMERR_NO_MSG_QUEUE, false);
    std::shared_ptr<MessageQueue> kept;
    if (block)
        hx::hostCallGate();
    if (q->takeBatched(out, filter, first, last, remove))
        return true;
    auto lock = q->lock();
    for (;;) {
        if (q->hasSentLocked()) {
            // own refers to the thread's state and becomes null if a procedure destroys the queue;
            // kept then holds the object that q and lock still use.
            if (!kept)
                kept = own;
            auto batch = q->takeSentLocked();
            lock.unlock();
            answer(batch);
            lock.lock();
            continue;
        }
        MessageQueue::Clock::time_point nextTimer;
        // Reached only when no sent message is waiting, so those are answered before anything is
        // taken here. When nothing fits, nextTimer bounds the wait below.
        if (q->takeLocked(out, filter, first, last, remove, &nextTimer))
            return true;
        // A closed queue ends even a blocking read, for instance when a procedure answered above
        // has destroyed it.
        if (!block || q->closedLocked())
            return false;
        std::uint64_t seen = q->changesLocked();
        // Until the next timer is due, or without one until something comes.
        WaitGuard counted(*q);
        hx::waitUntil(lock, q->wakeup(), nextTimer, [&] { return q->changesLocked() != seen; });
    }
}

} // namespace hx::win
