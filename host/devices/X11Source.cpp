/*
 * Turns the raw XInput2 events of one slave device into pointer events for a MouseDriver. The
 * constructor connects, resolves the device and selects its raw events; pump() then drains the
 * connection's queue, and handle() sorts each event into motion, buttons or wheel. The requests
 * that float the device and attach it again use the same connection, so pump() settles the
 * floating state before it reads events. Floats are recorded through FloatedX11Devices before they
 * happen, so that a later start can undo one that a killed process left behind.
 */
#include "X11Source.h"

#include "FloatedX11Devices.h"

#include <halvix/host/MouseDriver.h>
#include <halvix/host/Trace.h>
#include <halvix/host/WarningText.h>

#include <xcb/xinput.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace hx {

namespace {

double fixedValue(const xcb_input_fp3232_t& v)
{
    // frac counts parts of 1/2^32: integral 1 with frac 2147483648 gives 1.5. The fraction adds
    // upward for negative values too, so integral -1 with the same frac is -0.5.
    return static_cast<double>(v.integral) + static_cast<double>(v.frac) / 4294967296.0;
}

// The device's button 1 and 2 of the X buttons (left, right); 0 for others.
int buttonOf(std::uint32_t detail)
{
    // X numbers the middle button 2, so detail 3 is the right one; the middle button gives 0 and
    // handle() drops it.
    return detail == 1 ? 1 : detail == 3 ? 2 : 0;
}

BYTE scrollOf(std::uint32_t detail)
{
    // handle() uses the result as a condition and goes on to buttonOf() only when it is zero, so
    // DRIVER_SCROLL_NONE has to be zero.
    switch (detail) {
    case 4:
        return DRIVER_SCROLL_UP;
    case 5:
        return DRIVER_SCROLL_DOWN;
    case 6:
        return DRIVER_SCROLL_LEFT;
    case 7:
        return DRIVER_SCROLL_RIGHT;
    default:
        return DRIVER_SCROLL_NONE;
    }
}

} // namespace

X11Source::X11Source(const std::string& spec)
    : m_spec(spec)
{
    // After a failure the object lives on but is unusable: usable() tests the id, and the null
    // connection makes later calls return early. The id must be cleared because connect() sets it
    // before selectRawEvents(), which can still fail.
    if (!connect(spec)) {
        m_deviceId = 0;
        if (m_connection) {
            // xcb_connect() returns an object even when the connection failed, and that one has to
            // be released too.
            xcb_disconnect(m_connection);
            m_connection = nullptr;
        }
    }
}

X11Source::~X11Source()
{
    if (!m_connection)
        return;
    // The attach request travels over this connection, so it must come before the disconnect. It
    // does nothing when the device is not floated.
    setFloating(false);
    xcb_disconnect(m_connection);
}

bool X11Source::connect(const std::string& spec)
{
    const char* display = std::getenv("DISPLAY");
    // Both come from outside: quoted in every line about them.
    std::string const shownSpec = printableText(spec);
    std::string const shownDisplay = printableText(display ? display : "");
    if (!display || !*display) {
        std::fprintf(stderr, "MOUSE$: cannot use X input device %s: DISPLAY is not set\n", shownSpec.c_str());
        return false;
    }
    m_server = FloatedX11Devices::serverOf(display);
    m_connection = xcb_connect(display, nullptr);
    if (xcb_connection_has_error(m_connection)) {
        std::fprintf(stderr, "MOUSE$: cannot use X input device %s: no X server at %s\n", shownSpec.c_str(),
            shownDisplay.c_str());
        return false;
    }
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(m_connection, &xcb_input_id);
    // A missing extension and a failed query both end as a null pointer, so one test below covers
    // them. The reply is malloc memory that the caller has to free.
    std::unique_ptr<xcb_input_xi_query_version_reply_t, decltype(&std::free)> version(ext && ext->present
            ? xcb_input_xi_query_version_reply(m_connection, xcb_input_xi_query_version(m_connection, 2, 2), nullptr)
            : nullptr,
        &std::free);
    if (!version || version->major_version < 2) {
        std::fprintf(stderr, "MOUSE$: cannot use X input device %s: the X server at %s has no XInput 2\n",
            shownSpec.c_str(), shownDisplay.c_str());
        return false;
    }
    m_opcode = ext->major_opcode;
    X11Devices devices(m_connection);
    // This must come before find(): a device still floating from an earlier run would otherwise be
    // taken as having no master, and setFloating() would then refuse to float it.
    giveBackEarlierRuns(devices);
    std::optional<X11DeviceInfo> device = devices.find(spec);
    if (!device) {
        std::fprintf(stderr, "MOUSE$: no X input device \"%s\" on %s (see xinput list)\n", shownSpec.c_str(),
            shownDisplay.c_str());
        return false;
    }
    if (device->master()) {
        std::fprintf(stderr,
            "MOUSE$: X input device \"%s\" is a master device: name one of its slave devices (see xinput list)\n",
            spec.c_str());
        return false;
    }
    m_deviceId = device->id;
    // A floating slave's attachment is its own id, not a master, so 0 is stored. A device found
    // floating is therefore left as it is, both now and at the end.
    m_master = device->floating() ? 0 : device->attachment;
    m_relative[0] = device->relative[0];
    m_relative[1] = device->relative[1];
    trace("mouse", "x11 device %d master %d", m_deviceId, m_master);
    return selectRawEvents();
}

// A device floated by an earlier run that ended without giving it back
// (killed) is attached to its master again.
void X11Source::giveBackEarlierRuns(const X11Devices& devices)
{
    for (const FloatedX11Devices::Entry& e : FloatedX11Devices::load()) {
        // Entries of other servers stay recorded, since this connection cannot act on them.
        if (e.display != m_server)
            continue;
        std::optional<X11DeviceInfo> now = devices.query(e.id);
        std::optional<X11DeviceInfo> master = devices.query(e.master);
        // The record may be out of date: either device may be gone, or the slave may have been
        // attached by other means. Only a slave that still floats, with a master that still is
        // one, is attached.
        if (now && now->floating() && master && master->master()) {
            int error = 0;
            if (devices.attach(e.id, e.master, &error))
                trace("mouse", "x11 gave back %d to %d after an earlier run", e.id, e.master);
        }
        // The entry goes whatever the outcome, so a stale one is not tried again at each start.
        FloatedX11Devices::remove(e.display, e.id);
    }
}

bool X11Source::selectRawEvents()
{
    // The request expects the mask words directly behind the head; mask_len counts 32-bit words,
    // and one holds all three bits.
    struct {
        xcb_input_event_mask_t head;
        std::uint32_t bits;
    } mask {};
    mask.head.deviceid = static_cast<xcb_input_device_id_t>(m_deviceId);
    mask.head.mask_len = 1;
    mask.bits = XCB_INPUT_XI_EVENT_MASK_RAW_MOTION | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS
        | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE;
    // The server sends raw events to root windows only, so they are selected there and not on a
    // window of our own.
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    xcb_void_cookie_t cookie = xcb_input_xi_select_events_checked(m_connection, root, 1, &mask.head);
    // Waits for the server's answer, so a refusal shows here and makes connect() fail, instead of
    // turning up later in the event queue.
    std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(
        xcb_request_check(m_connection, cookie), &std::free);
    if (error) {
        std::fprintf(
            stderr, "MOUSE$: cannot read X input device \"%s\": X error %d\n", m_spec.c_str(), error->error_code);
        return false;
    }
    return true;
}

const std::uint32_t* X11Source::newsWord()
{
    return m_connection ? descriptorNews(xcb_get_file_descriptor(m_connection)) : nullptr;
}

void X11Source::setFloating(bool on)
{
    // A call that changes nothing ends here, which lets pump() call this every time. Floating also
    // needs a master to return to and no earlier refusal; giving the device back is not held up by
    // either.
    if (!m_deviceId || on == m_floated || (on && (!m_floatable || m_master == 0)))
        return;
    X11Devices devices(m_connection);
    int error = 0;
    if (on) {
        // Recorded before it happens: a process killed right after the
        // detach must leave the line for the next start.
        FloatedX11Devices::add({ m_server, m_deviceId, m_master });
        if (devices.detach(m_deviceId, &error)) {
            m_floated = true;
            trace("mouse", "x11 float %d", m_deviceId);
        } else {
            // Nothing was floated, so the record is withdrawn. Clearing m_floatable keeps later
            // pumps from asking, and warning, again.
            FloatedX11Devices::remove(m_server, m_deviceId);
            m_floatable = false;
            std::fprintf(stderr,
                "MOUSE$: X input device \"%s\" cannot be taken from its master (X error %d); it is read as it "
                "is and still moves the pointer\n",
                m_spec.c_str(), error);
        }
    } else {
        if (devices.attach(m_deviceId, m_master, &error))
            trace("mouse", "x11 attach %d %d", m_deviceId, m_master);
        // Cleared even when the attach was refused, for example because the device was unplugged,
        // so that it is not tried on every pump.
        m_floated = false;
        FloatedX11Devices::remove(m_server, m_deviceId);
    }
    // The reply may have brought events along into the connection's queue,
    // where the descriptor no longer shows them.
    announceHiddenInput();
}

void X11Source::modeChanged(bool active)
{
    if (m_connection)
        setFloating(active);
}

int X11Source::delta(int axis, double value)
{
    // An absolute axis reports positions: 100 and then 107 give 0 and then 7, as the first has
    // nothing to compare with. handle() clears m_haveLast while inactive, so movement made
    // meanwhile does not arrive as one jump.
    if (!m_relative[axis]) {
        double d = m_haveLast[axis] ? value - m_last[axis] : 0;
        m_last[axis] = value;
        m_haveLast[axis] = true;
        return static_cast<int>(std::lround(d));
    }
    // Sub-count motion is kept until it adds up to whole counts.
    double whole = m_last[axis] + value;
    // Truncating toward zero treats both directions alike: 0.6 twice gives 0 and then 1 with 0.2
    // kept, and -1.5 gives -1 with -0.5 kept.
    int counts = static_cast<int>(std::trunc(whole));
    m_last[axis] = whole - counts;
    return counts;
}

void X11Source::motion(const xcb_generic_event_t* event, MouseDriver& driver)
{
    // Raw motion and raw button events share one layout, so the button press accessors read both.
    auto* raw = reinterpret_cast<const xcb_input_raw_button_press_event_t*>(event);
    const std::uint32_t* mask = xcb_input_raw_button_press_valuator_mask(raw);
    int words = xcb_input_raw_button_press_valuator_mask_length(raw);
    const xcb_input_fp3232_t* values = xcb_input_raw_button_press_axisvalues_raw(raw);
    int count = xcb_input_raw_button_press_axisvalues_raw_length(raw);
    int moved[2] = { 0, 0 };
    int index = 0;
    // The values are packed: only axes with their mask bit set have one. With bits 0 and 3 set,
    // values[0] is x and values[1] belongs to axis 3, so index counts set bits, not axes.
    for (int axis = 0; axis < words * 32 && index < count; ++axis) {
        if (!(mask[axis / 32] & (1u << (axis % 32))))
            continue;
        if (axis < 2)
            moved[axis] = delta(axis, fixedValue(values[index]));
        ++index;
    }
    if (moved[0] || moved[1])
        driver.inject(PointerEvent::motion(moved[0], moved[1]));
}

void X11Source::handle(const xcb_generic_event_t* event, MouseDriver& driver, bool active, bool scrollOn)
{
    // The top bit only marks events sent by another client. Errors, which have type 0, are dropped
    // here as well.
    if ((event->response_type & 0x7F) != XCB_GE_GENERIC)
        return;
    auto* ge = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
    if (ge->extension != m_opcode)
        return;
    auto* raw = reinterpret_cast<const xcb_input_raw_button_press_event_t*>(event);
    if (raw->deviceid != m_deviceId)
        return;
    switch (ge->event_type) {
    case XCB_INPUT_RAW_MOTION:
        // While inactive the device moves the ordinary pointer through the
        // X server itself; its motion is not the second device's.
        if (active)
            motion(event, driver);
        else
            m_haveLast[0] = m_haveLast[1] = false;
        break;
    case XCB_INPUT_RAW_BUTTON_PRESS:
    case XCB_INPUT_RAW_BUTTON_RELEASE: {
        bool press = ge->event_type == XCB_INPUT_RAW_BUTTON_PRESS;
        // A wheel click comes as a press and a release; only the press counts, so each click
        // scrolls once. scrollOn lets the wheel through while inactive, but buttons need the
        // active mode.
        if (BYTE scroll = scrollOf(raw->detail)) {
            if (press && (active || scrollOn))
                driver.inject(PointerEvent::wheel(scroll));
        } else if (int button = buttonOf(raw->detail); button && active) {
            driver.inject(press ? PointerEvent::press(button) : PointerEvent::release(button));
        }
        break;
    }
    default:
        break;
    }
}

void X11Source::pump(MouseDriver& driver, bool active, bool scrollOn)
{
    if (!m_connection || !m_deviceId)
        return;
    setFloating(active);
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
        handle(event, driver, active, scrollOn);
        std::free(event);
    }
    // xcb_poll_for_event() gives null both for an empty queue and for a broken connection, so the
    // two are told apart here. m_lost limits the message to one.
    if (!m_lost && xcb_connection_has_error(m_connection)) {
        m_lost = true;
        std::fprintf(stderr, "MOUSE$: the X server of input device \"%s\" went away\n", printableText(m_spec).c_str());
    }
}

} // namespace hx
