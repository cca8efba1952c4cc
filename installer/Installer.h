// The installer's run from start to end: set-up, then the install (scan,
// plan, confirmation, replacement) or the restore, then the release.
#pragma once

#include "installer/Session.h"

namespace pelvor {

class Installer {
public:
    explicit Installer(int inputFd = 0)
        : m_session(inputFd)
    {
    }

    // The process exit code: 0 when the installation or restore completed.
    int run();

private:
    bool setUp();
    bool checkVersion();
    bool openLog();
    void writeLogHeader();
    bool readRemoteSettings();
    bool chooseTargetDrive();
    bool prepareListFile();
    bool checkSourceFiles();
    void install();
    void cleanUp();

    Session m_session;
};

} // namespace pelvor
