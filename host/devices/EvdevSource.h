// A real Linux input device as the second device, read through libevdev.
// It is grabbed while the mode bits are not 0, so that it no longer moves
// the ordinary pointer, and released when they return to 0 or it closes.
#pragma once

#include "EvdevTranslator.h"
#include "PointerSource.h"

#include <string>

struct libevdev;

namespace hx {

class EvdevSource : public PointerSource {
public:
    EvdevSource(const std::string& path, MouseDriver& driver);
    ~EvdevSource() override;

    bool usable() const override { return m_device != nullptr; }
    void pump(MouseDriver&, bool active, bool scrollOn) override;
    void modeChanged(bool active) override;
    bool drivesOrdinaryPointer() const override { return false; }
    const std::uint32_t* newsWord() override { return descriptorNews(m_fd); }
    bool grabbed() const { return m_grabbed; }

private:
    void setGrab(bool on);
    int m_fd = -1;
    libevdev* m_device = nullptr;
    EvdevTranslator m_translator;
    bool m_grabbed = false;
};

} // namespace hx
