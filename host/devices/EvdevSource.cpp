/*
 * Opens a Linux input device without blocking and drains its pending events into the translator,
 * which injects them into the driver. A failed open leaves m_device null, and pump and modeChanged
 * then do nothing. Both bring the exclusive grab in line with the mode before anything else, so
 * the device stops moving the ordinary pointer while it is active.
 */
#include "EvdevSource.h"

#include <halvix/host/Trace.h>
#include <halvix/host/WarningText.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <libevdev/libevdev.h>
#include <unistd.h>

namespace hx {

EvdevSource::EvdevSource(const std::string& path, MouseDriver& driver)
    : m_translator(driver)
{
    m_fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    int error = m_fd < 0 ? errno : 0;
    if (m_fd >= 0) {
        int rc = libevdev_new_from_fd(m_fd, &m_device);
        if (rc < 0) {
            // libevdev returns a negative errno, so -13 becomes 13 (EACCES) for the message below.
            error = -rc;
            m_device = nullptr;
            ::close(m_fd);
            m_fd = -1;
        }
    }
    // Input devices are root's and the input group's by default: a user who
    // may not read this one is told how to get it, in the same line.
    bool denied = error == EACCES || error == EPERM;
    if (!m_device)
        std::fprintf(stderr, "MOUSE$: cannot open input device %s: %s%s\n", printableText(path).c_str(),
            std::strerror(error),
            denied ? "; give this user read access to it (a udev rule for the device, or the input group: "
                     "README, \"The second mouse on Wayland\")"
                   : "");
}

EvdevSource::~EvdevSource()
{
    if (m_device) {
        setGrab(false);
        libevdev_free(m_device);
    }
    if (m_fd >= 0)
        ::close(m_fd);
}

void EvdevSource::setGrab(bool on)
{
    // Callers check m_device first. m_grabbed changes only when the call succeeds, so a refused
    // grab is tried again at the next pump or mode change.
    if (on == m_grabbed)
        return;
    if (libevdev_grab(m_device, on ? LIBEVDEV_GRAB : LIBEVDEV_UNGRAB) == 0) {
        m_grabbed = on;
        trace("mouse", "grab %d", on ? 1 : 0);
    }
}

void EvdevSource::modeChanged(bool active)
{
    if (m_device)
        setGrab(active);
}

void EvdevSource::pump(MouseDriver&, bool active, bool scrollOn)
{
    if (!m_device)
        return;
    setGrab(active);
    input_event event {};
    unsigned flags = LIBEVDEV_READ_FLAG_NORMAL;
    for (;;) {
        int rc = libevdev_next_event(m_device, flags, &event);
        if (rc == LIBEVDEV_READ_STATUS_SYNC) {
            // The kernel dropped events: replay the device state, then go on.
            flags = LIBEVDEV_READ_FLAG_SYNC;
            m_translator.feed(event, active, scrollOn);
            continue;
        }
        // In sync mode -EAGAIN means the replay is complete, not that the queue is empty, so
        // normal reading resumes. In normal mode the same code ends the loop below.
        if (rc == -EAGAIN && flags == LIBEVDEV_READ_FLAG_SYNC) {
            flags = LIBEVDEV_READ_FLAG_NORMAL;
            continue;
        }
        if (rc != LIBEVDEV_READ_STATUS_SUCCESS)
            return;
        m_translator.feed(event, active, scrollOn);
    }
}

} // namespace hx
