#include "EvdevTranslator.h"

#include <halvix/host/MouseDriver.h>

namespace hx {

namespace {
constexpr int SCROLL_UP = 1, SCROLL_DOWN = 2, SCROLL_LEFT = 3, SCROLL_RIGHT = 4;
}

void EvdevTranslator::wheel(int value, int positive, int negative)
{
    // The value comes from the device: any int. Notches beyond what the
    // scroll queue holds are lost anyway, so stop once it is full.
    int code = value > 0 ? positive : negative;
    for (long long n = value > 0 ? value : -static_cast<long long>(value); n > 0; --n)
        if (!m_driver.inject({ PointerEvent::Kind::Scroll, code, 0 }))
            return;
}

void EvdevTranslator::feed(const input_event& event, bool active, bool scrollOn)
{
    if (event.type == EV_REL && (event.code == REL_WHEEL || event.code == REL_HWHEEL)) {
        if (!active && !scrollOn)
            return;
        if (event.code == REL_WHEEL)
            wheel(event.value, SCROLL_UP, SCROLL_DOWN);
        else
            wheel(event.value, SCROLL_RIGHT, SCROLL_LEFT);
        return;
    }
    // While inactive the device moves the ordinary pointer through the
    // system itself; nothing of it belongs to the second device.
    if (!active)
        return;
    if (event.type == EV_REL && event.code == REL_X)
        m_driver.inject({ PointerEvent::Kind::Move, event.value, 0 });
    else if (event.type == EV_REL && event.code == REL_Y)
        m_driver.inject({ PointerEvent::Kind::Move, 0, event.value });
    else if (event.type == EV_KEY && (event.code == BTN_LEFT || event.code == BTN_RIGHT) && event.value != 2)
        m_driver.inject({ event.value ? PointerEvent::Kind::Press : PointerEvent::Kind::Release,
            event.code == BTN_LEFT ? 1 : 2, 0 });
}

} // namespace hx
