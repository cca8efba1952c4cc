#include "EvdevTranslator.h"

#include <halvix/host/MouseDriver.h>
#include <halvix/mousedriver.h>

namespace hx {

void EvdevTranslator::wheel(int value, BYTE positive, BYTE negative)
{
    // The value comes from the device: any int. Notches beyond what the
    // scroll queue holds are lost anyway, so stop once it is full.
    BYTE code = value > 0 ? positive : negative;
    for (long long n = value > 0 ? value : -static_cast<long long>(value); n > 0; --n)
        if (!m_driver.inject(PointerEvent::wheel(code)))
            return;
}

void EvdevTranslator::feed(const input_event& event, bool active, bool scrollOn)
{
    if (event.type == EV_REL && (event.code == REL_WHEEL || event.code == REL_HWHEEL)) {
        if (!active && !scrollOn)
            return;
        if (event.code == REL_WHEEL)
            wheel(event.value, DRIVER_SCROLL_UP, DRIVER_SCROLL_DOWN);
        else
            wheel(event.value, DRIVER_SCROLL_RIGHT, DRIVER_SCROLL_LEFT);
        return;
    }
    // While inactive the device moves the ordinary pointer through the
    // system itself; nothing of it belongs to the second device.
    if (!active)
        return;
    if (event.type == EV_REL && event.code == REL_X)
        m_driver.inject(PointerEvent::motion(event.value, 0));
    else if (event.type == EV_REL && event.code == REL_Y)
        m_driver.inject(PointerEvent::motion(0, event.value));
    else if (event.type == EV_KEY && (event.code == BTN_LEFT || event.code == BTN_RIGHT) && event.value != 2)
        m_driver.inject(event.value ? PointerEvent::press(event.code == BTN_LEFT ? 1 : 2)
                                    : PointerEvent::release(event.code == BTN_LEFT ? 1 : 2));
}

} // namespace hx
