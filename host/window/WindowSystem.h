// The window system of this process, the same on every display: window
// classes, the window tree, the queues of the threads and the flow of
// messages between them. One lock guards the tree; each queue has its own. Window procedures
// are always called with no lock held.
#pragma once

#include "HandleTable.h"
#include "MessageQueue.h"
#include "ThreadState.h"
#include "Window.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace hx::win {

class WindowSystem {
public:
    static WindowSystem& instance();

    std::mutex& treeLock() { return m_tree; }
    // With treeLock() held: the window (or the desktop or object root).
    Window* findLocked(HWND hwnd);
    bool isLocal(HWND hwnd) const { return m_windows.owns(hwnd) || hwnd == HWND_DESKTOP || hwnd == HWND_OBJECT; }
    std::uint8_t processSlot() const { return m_windows.tag(); }

    // Anchor blocks.
    HAB addAnchor();
    bool isAnchor(HAB hab);
    bool removeAnchor(HAB hab);

    // Queues.
    HMQ createQueue(ThreadState& ts, LONG cmsg);
    bool destroyQueue(ThreadState& ts, bool sendDestroy);
    std::shared_ptr<MessageQueue> findQueue(HMQ hmq);
    void forEachQueue(const std::function<void(const std::shared_ptr<MessageQueue>&)>& f);

    // Classes.
    bool registerClass(PCSZ name, PFNWP proc, ULONG style, ULONG cbWindowData);
    std::shared_ptr<const WindowClass> findClassLocked(const std::string& name);

    // Windows.
    HWND create(HWND parent, PCSZ className, PCSZ title, ULONG style, LONG x, LONG y, LONG cx, LONG cy, HWND owner,
        HWND insertBehind, ULONG id, PVOID ctlData, std::shared_ptr<ForeignPart> foreign = nullptr);
    bool destroy(HWND hwnd);
    // The queue a window's messages go to; null for a root or a gone window.
    std::shared_ptr<MessageQueue> queueOf(HWND hwnd);
    // The same, remembered by the calling thread (which keeps it alive) and
    // found again without the tree's lock while no window has gone.
    MessageQueue* postTarget(HWND hwnd);

    // Messages.
    bool post(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2, bool input);
    bool postToQueue(const std::shared_ptr<MessageQueue>& q, const QMSG& msg, bool input);
    MRESULT send(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
    // Calls the window's procedure on the calling thread.
    MRESULT call(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
    bool read(QMSG* out, HWND filter, ULONG first, ULONG last, bool remove, bool block);

private:
    WindowSystem();

    void insertChildLocked(Window& parent, HWND child, HWND insertBehind);
    void unlinkLocked(Window& w);
    // The window and its descendants, parent first.
    void collectSubtreeLocked(HWND hwnd, std::vector<HWND>* out);
    bool destroyHere(HWND hwnd, bool sendDestroy);
    void removeWindows(const std::vector<HWND>& windows);
    MRESULT waitForAnswer(const std::shared_ptr<SentMessage>& sent);
    void answer(const std::deque<std::shared_ptr<SentMessage>>& batch);
    void afterFirstQueue();

    std::mutex m_tree;
    // Apart from the lock: posters read the table's tag without it, and
    // must not take the line from a reader taking the lock at every message.
    alignas(64) HandleTable<Window> m_windows;
    HandleTable<MessageQueue> m_queues;
    HandleTable<int> m_anchors;
    std::map<std::string, std::shared_ptr<const WindowClass>> m_classes;
    Window m_desktop;
    Window m_object;
    std::atomic<bool> m_firstQueueMade { false };
    // Grows, under the tree's lock, with every window removed; read by
    // every post.
    alignas(64) std::atomic<std::uint64_t> m_removals { 0 };
};

} // namespace hx::win
