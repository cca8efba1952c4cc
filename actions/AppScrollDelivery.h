// The per-application rules (settings/AppRules.h) where the host delivers
// the scroll commands posted to a window: a line or page command delivered
// as many times as the rule of the window's class says, fractions carried
// per window, both axes reversed with invert. The class that counts is the
// window's own, or its top-level window's when its own has no rule.
#pragma once

#include <halvix/host/ScrollDelivery.h>

#include <map>
#include <mutex>

class AppScrollDelivery final : public hx::ScrollDelivery {
public:
    static AppScrollDelivery& shared();
    int deliveries(HWND hwnd, ULONG msg, USHORT& command) override;
    // The class whose rule applies to the window, or its own when none does.
    static std::string ruledClass(HWND hwnd);

private:
    struct Carry {
        double line = 0;
        double page = 0;
    };
    std::mutex m_lock;
    std::map<HWND, Carry> m_carry;
};
