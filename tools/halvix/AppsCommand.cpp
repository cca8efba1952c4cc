// halvix apps: velmar's per-application rules in the user profile
// ("Velmar.Apps"), and the class of the window under the ordinary pointer,
// so that a user learns what to write.
#include "Command.h"

#include "settings/AppRules.h"

#include <halvix/host/DesktopInput.h>
#include <halvix/host/WarningText.h>
#include <halvix/kernel.h>
#include <halvix/mousedriver.h>
#include <halvix/profile.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr const char* s_usage
    = "apps                         lists velmar's per-application rules\n"
      "apps --under-pointer         the class of the window under the ordinary pointer now\n"
      "apps set CLASS 'RULES'       e.g. apps set x11:XTerm 'scroll=2 page=1 invert=0 move=1'\n"
      "apps unset CLASS             removes the rule of CLASS\n"
      "    a running velmar reads the rules again when they change";

// A running server reads its settings, and the rules beside them, again.
void tellServer()
{
    HEV hev = 0;
    if (DosOpenEventSem(DRIVER_EVENT_SEM_NAME, &hev) != NO_ERROR)
        return;
    DosPostEventSem(hev);
    DosCloseEventSem(hev);
}

// The class a rule is looked up for first is the deepest window's own;
// a window inside another falls back on its top-level window's, named on
// a second line so that the first stays the key to write.
int underPointer()
{
    std::vector<std::uint8_t> slots = hx::liveDesktopSlots();
    if (slots.size() != 1) {
        std::fprintf(stderr, "halvix apps: %s\n",
            slots.empty() ? "no running program has a desktop (is velmar running?)"
                          : "more than one running program has a desktop");
        return 1;
    }
    LONG x = 0, y = 0;
    hx::RemoteWindowAt at;
    if (!hx::sendRemoteInput(slots.front(), hx::RemoteInput::QueryPointer, 0, 0, &x, &y)
        || !hx::queryRemoteWindowAt(slots.front(), POINTL { x, y }, at)) {
        std::fprintf(stderr, "halvix apps: the running program did not answer\n");
        return 1;
    }
    if (at.hwnd == 0) {
        std::fprintf(stderr, "halvix apps: no window under the pointer (%ld, %ld)\n", long(x), long(y));
        return 1;
    }
    if (at.className.empty()) {
        std::printf("%s\n", hx::printableText(at.topLevelClass).c_str());
        return 0;
    }
    std::printf("%s\n", hx::printableText(at.className).c_str());
    if (at.topLevel != at.hwnd && !at.topLevelClass.empty() && at.topLevelClass != at.className)
        std::printf("top-level %s\n", hx::printableText(at.topLevelClass).c_str());
    return 0;
}

int runApps(const std::vector<std::string>& args)
{
    if (args.empty()) {
        AppRules rules;
        rules.load();
        for (const auto& [cls, rule] : rules.all())
            std::printf("%s %s\n", hx::printableText(cls).c_str(), AppRules::format(rule).c_str());
        return 0;
    }
    if (args.size() == 1 && args[0] == "--under-pointer")
        return underPointer();
    if (args.size() == 3 && args[0] == "set" && !args[1].empty()) {
        AppRule rule;
        std::string problem;
        if (!AppRules::parse(args[2], rule, problem)) {
            std::fprintf(stderr, "halvix apps: %s\n", hx::printableText(problem).c_str());
            return 2;
        }
        if (!PrfWriteProfileString(HINI_USERPROFILE, AppRules::Application, args[1].c_str(), args[2].c_str())) {
            std::fprintf(stderr, "halvix apps: cannot write the user profile\n");
            return 1;
        }
        tellServer();
        return 0;
    }
    if (args.size() == 2 && args[0] == "unset") {
        // Removing a key that is not there succeeds in the profile; a
        // mistyped class must not look removed.
        ULONG size = 0;
        if (!PrfQueryProfileSize(HINI_USERPROFILE, AppRules::Application, args[1].c_str(), &size)) {
            std::fprintf(stderr, "halvix apps: no rule for %s\n", hx::printableText(args[1]).c_str());
            return 1;
        }
        if (!PrfWriteProfileString(HINI_USERPROFILE, AppRules::Application, args[1].c_str(), nullptr)) {
            std::fprintf(stderr, "halvix apps: cannot write the user profile\n");
            return 1;
        }
        tellServer();
        return 0;
    }
    std::fprintf(stderr, "halvix apps: usage:\n%s\n", s_usage);
    return 2;
}

} // namespace

HALVIX_COMMAND(apps, "apps", s_usage, runApps);
