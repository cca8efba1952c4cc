/*
 * Answers --help and --version on stdout before a program does its own work. The bool result tells
 * the caller whether an answer was given, so that it can stop, or whether it should carry on.
 */
#include <halvix/host/FileSizeSignal.h>
#include <halvix/host/StandardOptions.h>

#include <cstdio>
#include <cstring>

namespace hx {

StandardOption findStandardOption(int argc, char** argv)
{
    // The first match wins, so "--version --help" prints the version. Options match only as whole
    // words, and a null entry ends the scan.
    for (int i = 1; i < argc && argv[i]; ++i) {
        if (std::strcmp(argv[i], "--help") == 0)
            return StandardOption::Help;
        if (std::strcmp(argv[i], "--version") == 0)
            return StandardOption::Version;
    }
    return StandardOption::None;
}

const char* packageVersion()
{
    return HX_PACKAGE_VERSION;
}

bool answerStandardOption(int argc, char** argv, const char* program, const char* usage)
{
    // Every program starts here, before it writes anything.
    ignoreFileSizeSignal();
    switch (findStandardOption(argc, argv)) {
    case StandardOption::None:
        return false;
    case StandardOption::Help:
        std::fputs(usage, stdout);
        break;
    case StandardOption::Version:
        std::printf("%s (velmar-pelvor) %s\n", program, packageVersion());
        break;
    }
    std::fflush(stdout);
    return true;
}

} // namespace hx
