// velmar, the pointer server.
#include "server/VelmarMain.h"

#include <halvix/host/StandardOptions.h>

namespace {

// Adjacent literals join into one string, so each line needs its own \n. The -h, -q and -i
// described here are matched by velmarMain against the first argument only, ignoring case; a
// change there must be made in this text too.
constexpr const char* s_usage = "Usage: velmar [-h [/Cn] [/Dn] [/Q] | -q | -i]\n"
                                "The pointer server: a second pointing device, beside the ordinary mouse,\n"
                                "scrolls the window under the ordinary pointer, carries a magnifier, or moves\n"
                                "windows, as its settings (user profile, application \"Velmar\") choose.\n"
                                "\n"
                                "  (none)     opens the second device's desktop settings object (\"<DKPAIR_MOUSE>\",\n"
                                "             else \"<DK_MOUSE>\", from [Objects] of system.ini); without one,\n"
                                "             runs the server\n"
                                "  -h         runs the server\n"
                                "    /Cn      the serial mouse on COMn (0 scans the ports)\n"
                                "    /Dn      diagnostics of level n\n"
                                "    /Q       without the serial port's success line\n"
                                "  -q         stops the running server (it saves its settings)\n"
                                "  -i         resets the settings to their defaults and stops the running server\n"
                                "  --help     shows this text and ends\n"
                                "  --version  shows the version and ends\n"
                                "\n"
                                "The host is the prefix directory $HALVIX_PREFIX (default ~/.halvix); the\n"
                                "halvix command feeds the second device, changes settings and takes\n"
                                "screenshots (halvix help).\n";

} // namespace

// Standard options are answered first and everything else goes to velmarMain, so -h means "run the
// server" and is not a request for help.
int main(int argc, char** argv)
{
    // This has to come before velmarMain, which takes the start lock, may open a desktop object
    // and loads the settings; --help and --version end without doing that.
    if (hx::answerStandardOption(argc, argv, "velmar", s_usage))
        return 0;
    // Its result becomes the exit code, though it may also end the process itself, as the desktop
    // hand-off does.
    return velmarMain(argc, argv);
}
