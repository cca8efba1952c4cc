// The pace of the driver reader's loop. After an event the reader is
// Active: it reads again at once, a hundred quiet reads in a row (each may
// wait in the driver for news), and sleeps 30 ms between polls. When that
// run is used up it is Slow: one read per poll and 500 ms between polls,
// until an event ends it; the motion of that first event is dropped (its
// buttons stay). A scroll command starts the run over without that rule.
#pragma once

#include <halvix/kernel.h>

#include <cstdint>

class ReaderPace {
public:
    enum class State { Active, Slow };

    State state() const { return m_state; }
    // The read held a scroll command.
    void scrollRead();
    // The read held motion or a button; true when the motion is dropped.
    bool eventRead();
    // A read without an event, while the reader may read again at once:
    // one read less of the run.
    void quietRead();
    // Whether a quiet read is followed by another read at once.
    bool readsAgain() const;
    // The sleep between two polls.
    ULONG sleepMs() const;

private:
    static constexpr std::int32_t IdleReads = 100;

    void startRun();

    State m_state = State::Active;
    std::int32_t m_readsLeft = IdleReads;
};
