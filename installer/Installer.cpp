/*
 * Takes a run through its phases and turns the session's success flag into the exit code. setUp
 * fills the shared state step by step, later steps relying on earlier ones; then either a restore
 * runs or install scans, prints the plan, asks and replaces files. A step that fails returns
 * false, which ends its phase. cleanUp runs on each of these paths, also after a failed set-up.
 */
#include "installer/Installer.h"

#include "installer/CommandLine.h"
#include "installer/FileChecks.h"
#include "installer/HostVersion.h"
#include "installer/InstallPlan.h"
#include "installer/InstalledCopySearch.h"
#include "installer/ResponseFile.h"
#include "installer/Restore.h"
#include "installer/SystemChecks.h"
#include "installer/TextUtil.h"

#include <halvix/files.h>

#include <cstdio>
#include <ctime>

namespace pelvor {

int Installer::run()
{
    RunState& state = m_session.state;
    if (setUp()) {
        if (state.restore)
            state.success = Restore(m_session).restoreFromList(state.restoreListName);
        else
            install();
    }
    cleanUp();
    return state.success ? 0 : 1;
}

void Installer::install()
{
    InstallPlan plan(m_session);
    // The reason for a stop was reported during the scan or is the user's own choice, so nothing
    // is added here. No file has been replaced yet.
    if (!InstalledCopySearch(m_session).scanPayload())
        return;
    plan.printPlan();
    Answer answer = Answer::Yes;
    // A remote install skips the question, and the answer keeps its initial Yes.
    if (!m_session.state.remoteInstall) {
        m_session.messages.printAsIs(MessageNumber::AboutToCopy);
        m_session.messages.printAsIs(MessageNumber::GoAhead);
        Console::flush();
        answer = m_session.ask();
    }
    // No and Quit end alike here, before processPlan has touched a file and without setting
    // success.
    if (answer != Answer::Yes) {
        m_session.messages.report(MessageNumber::Cancelled);
        return;
    }
    if (plan.processPlan())
        m_session.state.success = true;
    else
        m_session.messages.report(MessageNumber::InstallFailed);
}

bool Installer::setUp()
{
    RunState& state = m_session.state;
    // The answer letters come first because later questions depend on them. A failure here means
    // messages cannot be fetched, so the text is printed directly.
    if (!m_session.messages.getMessage(
            MessageNumber::ResponseLetters, nullptr, state.responseLetters, RunState::ResponseLettersBuffer)) {
        std::printf("Message file: %s not found!\n", Messages::FileName);
        return false;
    }
    if (!SystemChecks(m_session).querySystem() || !checkVersion())
        return false;
    // Drive number 1 gives 'A' and 3 gives 'C'. The number must have been queried by now, and the
    // letter goes into the log path before the log is opened.
    state.systemDrive = static_cast<char>('A' + state.bootDrive - 1);
    fillDriveLetter(state.logPath, state.systemDrive);
    if (!openLog())
        return false;
    writeLogHeader();

    auto options = state.optionTable();
    if (!CommandLine(m_session).parseCommandLine(options))
        return false;
    m_session.log.print("Source path:%s\n", state.sourcePath.c_str());
    if (state.remoteInstall && !readRemoteSettings())
        return false;

    // What follows the last backslash is the slot where file names are put in turn. For
    // "A:\PKG\INSTALL.EXE" that backslash is at index 6, so slot is 7.
    state.sourceFilePath = state.sourcePath;
    std::size_t slash = state.sourceFilePath.rfind('\\');
    if (slash == std::string::npos) {
        m_session.messages.report(MessageNumber::SourcePathHasNoDirectory);
        return false;
    }
    state.slot = slash + 1;
    // The order matters: choosing the drive completes the list file's path, which prepareListFile
    // then numbers, and sets the target drive that checkSourceFiles writes into the payload
    // targets.
    if (!chooseTargetDrive() || !prepareListFile())
        return false;
    if (!state.restore && !checkSourceFiles())
        return false;
    // checkSourceFiles leaves the last row's name in the slot; it is cut before the scan starts.
    state.cutSlot();
    m_session.messages.printAsIs(MessageNumber::SetUpDone);
    return true;
}

bool Installer::checkVersion()
{
    const RunState& state = m_session.state;
    if (!isVersionRefused(state.versionMajor, state.versionMinor, state.revision))
        return true;
    // The log is not open yet, so the refusal goes to standard output. The shift and the mask undo
    // packRevision: 589853 prints as 9.29.
    std::printf("Halvix version %d.%d revision %d.%d\nThis Halvix version is not supported.\n",
        static_cast<int>(state.versionMajor), static_cast<int>(state.versionMinor),
        static_cast<int>(state.revision >> 16), static_cast<int>(state.revision & 0xFFFF));
    return false;
}

bool Installer::openLog()
{
    const char* failedCall = nullptr;
    APIRET rc = m_session.log.open(m_session.state.logPath, failedCall);
    if (rc == NO_ERROR)
        return true;
    // The call is told apart by its text, not its pointer. Log::open must name the failed call
    // whenever it returns an error, since a string_view cannot be made from a null pointer.
    if (std::string_view(failedCall) == "DosSetFilePtr")
        m_session.messages.report(MessageNumber::HostCallFailed, failedCall, rc);
    else
        m_session.messages.report(MessageNumber::CannotOpenLog, m_session.state.logPath.c_str(), rc);
    return false;
}

void Installer::writeLogHeader()
{
    const RunState& state = m_session.state;
    std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    // asctime_r needs room for at least 26 characters and ends its text with a newline, so a blank
    // line follows the time in the log.
    char timeText[64] = {};
    asctime_r(&local, timeText);
    Log& log = m_session.log;
    log.print("Pelvor installation logfile.\n");
    log.print("Installer v1.0.0 build date: %s\n", __DATE__);
    log.print("Halvix version %d.%d revision %d.%d\n", static_cast<int>(state.versionMajor),
        static_cast<int>(state.versionMinor), static_cast<int>(state.revision >> 16),
        static_cast<int>(state.revision & 0xFFFF));
    log.print("System drive:%c\n", state.systemDrive);
    log.print("System time:%s\n", timeText);
}

bool Installer::readRemoteSettings()
{
    RunState& state = m_session.state;
    auto keys = state.keyTable();
    if (!ResponseFile(m_session).readResponseFile(state.responseFileName, keys))
        return false;
    // An absent OVERWRITE value leaves the policy as it was; a present one must match one of the
    // three words, in any case.
    if (!state.overwriteText.empty()) {
        // The position plus one is the policy: "yes" gives 1, "no" 2 and "quit" 3, the numbers
        // decideReplace returns. Reordering the words would change what they do.
        static constexpr const char* Policies[3] = { "yes", "no", "quit" };
        state.overwritePolicy = 0;
        for (int i = 0; i < 3 && state.overwritePolicy == 0; ++i) {
            if (equalsNoCase(state.overwriteText, Policies[i]))
                state.overwritePolicy = i + 1;
        }
        if (state.overwritePolicy == 0) {
            m_session.messages.report(MessageNumber::HostCallFailed, "OVERWRITE = ? (yes|no|quit)");
            return false;
        }
    }
    m_session.log.print(
        "Remote Install:\n   Target Drive = %s\n   Overwrite=%d\n", state.driveText.c_str(), state.overwritePolicy);
    return true;
}

bool Installer::chooseTargetDrive()
{
    RunState& state = m_session.state;
    const std::string& drive = state.driveText;
    if (drive.empty()) {
        state.targetDrive = state.systemDrive;
    } else if (drive.size() >= 2 && drive[0] >= 'A' && drive[0] <= 'Z' && drive[1] == ':') {
        state.targetDrive = drive[0];
    } else {
        m_session.messages.report(MessageNumber::HostCallFailed, "DRIVE = ?(c:|d:|..)");
        return false;
    }
    // The letter is written into the session's own paths, so the searches and the list file that
    // follow work on the chosen drive.
    for (std::string* path : { &state.configSys, &state.dllDir, &state.rootDir, &state.listFileName })
        fillDriveLetter(*path, state.targetDrive);
    return true;
}

// A restore keeps a list name that was given and otherwise has lastListFile look for one. An
// install takes a new numbered name and tests that it can be created, so a bad place shows up
// before the scan; processPlan opens the file later.
bool Installer::prepareListFile()
{
    RunState& state = m_session.state;
    if (state.restore) {
        if (state.restoreListName.empty())
            Restore(m_session).lastListFile();
        return true;
    }
    FileChecks::nextFreeNumber(state.listFileName);
    if (!FileChecks::canCreate(state.listFileName)) {
        m_session.messages.report(MessageNumber::CannotCreate, state.listFileName.c_str());
        return false;
    }
    return true;
}

bool Installer::checkSourceFiles()
{
    RunState& state = m_session.state;
    m_session.messages.printAsIs(MessageNumber::CheckingSources);
    // Each source is opened once and closed again, so a missing one stops the run before any
    // installed file is touched. The same pass puts the target drive into the row's default
    // target, which scanPayload relies on.
    for (FileEntry& row : m_session.payload) {
        state.putInSlot(row.name);
        HFILE handle = 0;
        ULONG action = 0;
        APIRET rc = DosOpen(state.sourceFilePath.c_str(), &handle, &action, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS,
            OPEN_FLAGS_NOINHERIT | OPEN_SHARE_DENYNONE | OPEN_ACCESS_READONLY, nullptr);
        if (rc != NO_ERROR) {
            m_session.messages.report(MessageNumber::SourceFileMissing, state.sourceFilePath.c_str());
            return false;
        }
        DosClose(handle);
        fillDriveLetter(row.target, state.targetDrive);
    }
    return true;
}

// Also reached when set-up failed before the log was opened, so closing must cope with a log that
// is not open. The closing messages come after the log is closed and depend on success.
void Installer::cleanUp()
{
    InstallPlan(m_session).freePlan();
    m_session.log.close();
    if (m_session.state.success) {
        m_session.messages.printAsIs(MessageNumber::Finished);
        m_session.messages.printAsIs(MessageNumber::RestartSystem);
    }
    Console::flush();
}

} // namespace pelvor
