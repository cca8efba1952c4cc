// The display side of the embedded desktop: a screen of the size system.ini
// gives, a pointer that lives in the process, and no windows but the host's.
#pragma once

#include <halvix/host/DisplaySide.h>

#include <atomic>

namespace hx::win {

class EmbeddedDisplay final : public DisplaySide {
public:
    std::string name() const override { return "embedded"; }
    SIZEL screenSize() const override;
    POINTL pointerPosition() const override;
    void setPointerPosition(POINTL p) override;
    ULONG pointerButtons() const override;

private:
    std::atomic<LONG> m_x { 0 };
    std::atomic<LONG> m_y { 0 };
};

} // namespace hx::win
