// pelvor: the package's console installer.
#include "installer/Installer.h"

#include <halvix/host/StandardOptions.h>

namespace {

constexpr const char* s_usage = "Usage: pelvor [/x] [/r:FILE] [/d:X:] [/a:d] [/s:LIST]\n"
                                "Installs the package's files from the current directory onto a drive of\n"
                                "the host, keeping a numbered backup of each file it replaces and a list of\n"
                                "them; or restores from such a list. Every run is logged in\n"
                                "\\HALVIX\\pelvor.log of the system drive.\n"
                                "\n"
                                "  (none)     interactive install onto the system drive\n"
                                "  /d:X:      onto drive X: (an upper-case letter)\n"
                                "  /x         remote install: no questions; DRIVE and OVERWRITE (yes|no|quit)\n"
                                "             come from the response file\n"
                                "  /r:FILE    the response file (default pelvor.rsp; INCLUDE = FILE nests)\n"
                                "  /a:d       restore from the list /s:LIST, or from the target drive's last\n"
                                "             list file numbered without a gap from pelvlst.000\n"
                                "  --help     shows this text and ends\n"
                                "  --version  shows the version and ends\n"
                                "\n"
                                "The host is the prefix directory $HALVIX_PREFIX (default ~/.halvix); its\n"
                                "drives are drives/<LETTER>/, and Linux directories are on drive Z:.\n"
                                "Exit status 0 when the installation or restore completed, else 1.\n";

} // namespace

int main(int argc, char** argv)
{
    // A true result means the option has been answered, so the process ends with status 0 before
    // an Installer exists and no installation starts.
    if (hx::answerStandardOption(argc, argv, "pelvor", s_usage))
        return 0;
    pelvor::Installer installer;
    // The result goes out unchanged as the exit status, so run has to keep to the 0 and 1 that the
    // usage text promises to calling scripts.
    return installer.run();
}
