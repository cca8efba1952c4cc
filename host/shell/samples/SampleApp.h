// One sample application of the desktop scene: a thread with its own
// message queue that makes the application's windows and runs their
// messages until WM_QUIT.
#pragma once

#include <halvix/host/Scene.h>
#include <halvix/host/SceneFile.h>
#include <halvix/window.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

namespace hx {

class TextPane;

// Private messages of the samples, far from the numbers the system uses.
inline constexpr ULONG UM_SAMPLE_SYNC = 0x1F00; // mp1: sequence number to echo
inline constexpr ULONG UM_SAMPLE_CLOSE = 0x1F01; // destroy the frame

class SampleApp {
public:
    explicit SampleApp(SceneItem item);
    virtual ~SampleApp();
    SampleApp(const SampleApp&) = delete;
    SampleApp& operator=(const SampleApp&) = delete;

    // Starts the thread and waits until the windows exist (true) or could
    // not be made (false; the thread has ended then). A thread that cannot
    // be made is false too, with the system's reason in *noThread.
    bool launch(std::chrono::milliseconds deadline, std::string* noThread);
    // Asks the thread to end and joins it.
    void quit();

    const SceneItem& item() const { return m_item; }
    HWND frame() const { return m_frame.load(std::memory_order_relaxed); }
    unsigned moveCount() const { return m_moves.load(std::memory_order_relaxed); }
    virtual std::size_t paneCount() const { return 0; }
    virtual const TextPane* paneAt(std::size_t) const { return nullptr; }

    // Posts a sync request and waits for its echo.
    bool sync(unsigned long sequence, std::chrono::steady_clock::time_point deadline);
    bool close(std::chrono::steady_clock::time_point deadline);

    // The application running on the calling thread, or null.
    static SampleApp* current();
    // Window procedures of the samples' classes and of the subclassed frame.
    static MRESULT clientProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
    static MRESULT frameProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

protected:
    // The frame's creation flags and its client's class.
    virtual ULONG frameFlags() const = 0;
    virtual PCSZ clientClass() const = 0;
    // On the application's thread, once the frame stands at its place and
    // has laid out its client: the rest of the windows; false on failure.
    virtual bool createContents(HWND frame, HWND client) = 0;
    // Messages of the application's own windows.
    virtual MRESULT message(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
    // The window that receives the scene's private messages.
    virtual HWND controlWindow() const = 0;

private:
    void run();
    bool createWindows(HAB hab);
    void signalReady(bool ok);
    void messageLoop(HAB hab);
    void handleSync(MPARAM sequence);
    void handleClose();

    SceneItem m_item;
    std::thread m_thread;
    std::atomic<HWND> m_frame { 0 };
    std::atomic<HMQ> m_queue { 0 };
    std::atomic<unsigned> m_moves { 0 };
    PFNWP m_frameDefault = nullptr; // the application's thread only

    std::mutex m_lock;
    std::condition_variable m_changed;
    enum class Startup { Pending, Ready, Failed } m_startup = Startup::Pending;
    unsigned long m_syncSeen = 0;
    bool m_quitRequested = false;
};

} // namespace hx
