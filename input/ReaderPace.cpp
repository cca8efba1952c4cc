#include "input/ReaderPace.h"

#include <halvix/host/Trace.h>

void ReaderPace::startRun()
{
    m_state = State::Active;
    m_readsLeft = IdleReads;
}

void ReaderPace::scrollRead()
{
    startRun();
}

bool ReaderPace::eventRead()
{
    switch (m_state) {
    case State::Slow:
        startRun();
        return true;
    case State::Active:
        startRun();
        return false;
    }
    return false;
}

void ReaderPace::quietRead()
{
    switch (m_state) {
    case State::Active:
        // The read after the last of the run is the first of the slow pace:
        // an event it holds loses its motion too.
        if (--m_readsLeft == 0) {
            m_state = State::Slow;
            // Where an idle server's cost can be measured from.
            hx::trace("reader-pace", "slow");
        }
        return;
    case State::Slow:
        // A slow poll reads once and never counts down.
        hx::trace("reader-pace", "a quiet read counted in the slow pace");
        return;
    }
}

bool ReaderPace::readsAgain() const
{
    switch (m_state) {
    case State::Active:
        return true;
    case State::Slow:
        return false;
    }
    return false;
}

ULONG ReaderPace::sleepMs() const
{
    switch (m_state) {
    case State::Active:
        return 30;
    case State::Slow:
        return 500;
    }
    return 500;
}
