// The server's second pointing device for one turn: the serial mouse it
// derives from, or the package driver's second device behind "MOUSE$"; the
// event delivery to the action windows as window messages, with a virtual
// pointer of its own; and the reader thread.
#pragma once

#include "base/RelaxedAtomic.h"
#include "input/SerialMouse.h"

#include <halvix/kernel.h>
#include <halvix/mousedriver.h>

#include "input/ReaderPace.h"

#include <atomic>

class LiteWindow;

class SecondMouse : public SerialMouse {
public:
    explicit SecondMouse(const char* const* argv);
    ~SecondMouse() override;

    bool Ok();
    void AttachWindows(LiteWindow* action, LiteWindow* scroll);
    void StartReader(PFNTHREAD body);
    bool ReaderRunning() const { return readerTid != 0 && finished == 0; }
    void StopReader();
    void ReaderFinished();
    bool ApplySettings(bool full);
    void PollDriver();
    int Perform() override;

    static void SerialReaderThread(ULONG);
    static void DriverReaderThread(ULONG);

    // Driver channel, category 7 on hDriver.
    void ReadPacket();
    void WritePacket();
    bool SendScrollTables();
    bool SendMotionParameters();
    bool QueryDriverStatus();
    bool SetScrollMode(std::int32_t mode);
    bool RegisterEventSem(HEV hev);

    // The records as they are sent; also what tests compare.
    static ScrollTablePacket BuildScrollTables();
    static ParameterPacket BuildMotionParameters();
    static BYTE ModeBits(std::uint8_t effectiveSource);

    RelaxedAtomic<std::int32_t> ptrX;
    RelaxedAtomic<std::int32_t> ptrY;
    RelaxedAtomic<std::int32_t> minX { 0 };
    RelaxedAtomic<std::int32_t> minY { 0 };
    RelaxedAtomic<std::int32_t> maxX;
    RelaxedAtomic<std::int32_t> maxY;
    HFILE hDriverOk = 0;
    HFILE hDriver = 0;
    // Sequentially consistent, unlike the other shared words: AttachWindows
    // and a delivery in flight must see each other (see deliveries).
    std::atomic<LiteWindow*> actionWindow { nullptr };
    std::atomic<LiteWindow*> scrollWindow { nullptr };
    DriverPacket packet {};
    RelaxedAtomic<std::int32_t> finished { 0 };
    RelaxedAtomic<TID> readerTid { 0 };

protected:
    // How messages reach the windows; tests record them here.
    virtual bool PostTo(LiteWindow* window, ULONG msg, MPARAM mp1, MPARAM mp2);
    // The loop's pause between polls.
    virtual void PollSleep(ULONG ms);

private:
    // Counts the reader's posts in flight from taking a window reference to
    // the end of the post, also while a killed reader unwinds.
    class Delivery {
    public:
        explicit Delivery(std::atomic<std::int32_t>& count)
            : m_count(count)
        {
            m_count.fetch_add(1);
        }
        ~Delivery() { m_count.fetch_sub(1); }
        Delivery(const Delivery&) = delete;
        Delivery& operator=(const Delivery&) = delete;

    private:
        std::atomic<std::int32_t>& m_count;
    };

    void OpenDriverChannel();
    APIRET DriverIOCtl(ULONG function, void* parm, ULONG parmLen, void* data, ULONG dataLen);
    void DeliverEvent(LiteWindow* window);
    bool PollOnce(ReaderPace& pace, BYTE& prevButtons, std::uint32_t& prevState);
    bool WatchSemaphore(HEV hev);
    void PostScrollCommand(BYTE command);

    // A window that the server detaches is destroyed right after: the
    // detach waits until no post that took it is still running.
    std::atomic<std::int32_t> deliveries { 0 };
};

extern SecondMouse* secondMouse;
