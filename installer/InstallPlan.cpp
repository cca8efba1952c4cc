/*
 * Builds the list of places to install to and then carries it out. addPlanEntry drops duplicates,
 * settles replace or leave for an existing file and picks its backup number; processPlan later
 * works through the entries in order, writing a list line before each replacement that has a
 * backup. The plan lives in the session, so separate InstallPlan objects on one session share it.
 * Processing stops at the first failure and leaves the replacements already made in place.
 */
#include "installer/InstallPlan.h"

#include "installer/FileChecks.h"
#include "installer/FileReplacer.h"
#include "installer/Session.h"
#include "installer/TextUtil.h"

#include <halvix/files.h>

#include <cstdio>

namespace pelvor {

// Name and target must both match, compared without case, so a place reached by two searches is
// planned once.
bool InstallPlan::isDuplicate(const std::string& name, const std::string& target) const
{
    for (const FileEntry& entry : m_session.plan) {
        if (equalsNoCase(entry.name, name) && equalsNoCase(entry.target, target))
            return true;
    }
    return false;
}

// The entry is appended as the last step, so a return of Stop or CannotCreate leaves the plan as
// it was.
int InstallPlan::addPlanEntry(const std::string& name, const std::string& target)
{
    if (!m_session.plan.empty() && isDuplicate(name, target))
        return AlreadyPlanned;
    // A place whose name or path does not fit a plan entry cannot be
    // installed to; it is treated like a place that cannot be created.
    if (name.size() >= FileEntry::NameField || target.size() >= FileEntry::TargetField) {
        m_session.messages.report(MessageNumber::CannotCreate, target.c_str());
        return CannotCreate;
    }
    FileEntry entry;
    if (FileChecks::fileExists(target)) {
        int decision = decideReplace(name, target);
        if (decision == 3)
            return Stop;
        // Decision 2 and the 0 of a remote install without policy both set skip: the entry stays
        // in the plan and is listed with '-', but its file is left alone.
        entry.skip = decision == 1 ? 0 : 1;
        // The number is looked for on a copy, so the entry keeps the real target; processEntry
        // builds the backup name again from target and number.
        std::string copy = target;
        entry.backupNumber = FileChecks::nextFreeNumber(copy);
    } else {
        if (!FileChecks::canCreate(target)) {
            m_session.messages.report(MessageNumber::CannotCreate, target.c_str());
            return CannotCreate;
        }
        // Marks a target that does not exist yet: printPlan shows it as NEW and processEntry
        // passes no backup name.
        entry.backupNumber = NO_BACKUP;
    }
    entry.name = name;
    entry.target = target;
    m_session.plan.push_back(std::move(entry));
    return Added;
}

// The pointer leads into the session's payload, so a date written through it stays in the table;
// it must not be kept across a change to the payload's size.
FileEntry* InstallPlan::payloadRow(const std::string& name)
{
    for (FileEntry& row : m_session.payload) {
        if (equalsNoCase(row.name, name))
            return &row;
    }
    return nullptr;
}

// Replaces without asking when payloadReplaces accepts the two dates; otherwise the policy or the
// user decides.
int InstallPlan::decideReplace(const std::string& name, const std::string& target)
{
    FileDate installed;
    if (!FileChecks::readFileDate(target, installed, m_session.messages))
        installed = FileDate {};

    // A name that is no payload row (an odd DEVICE= line) shows a zero
    // payload date and takes the question path.
    FileDate payload;
    if (FileEntry* row = payloadRow(name)) {
        // The source path is shared and names this file just between putInSlot and cutSlot, so the
        // date is read in between. If that read fails, the row keeps the date it already had and
        // the comparison uses that.
        m_session.state.putInSlot(row->name);
        FileDate sourceDate;
        if (FileChecks::readFileDate(m_session.state.sourceFilePath, sourceDate, m_session.messages))
            row->date = sourceDate;
        m_session.state.cutSlot();
        if (payloadReplaces(row->date, installed))
            return 1;
        payload = row->date;
    }
    return askAboutNewerFile(payload, installed, target);
}

int InstallPlan::askAboutNewerFile(const FileDate& payload, const FileDate& installed, const std::string& target)
{
    // A remote install never waits for a key: the policy number is returned as the answer, with 1,
    // 2 and 3 meaning the same as in decideReplace.
    if (m_session.state.remoteInstall) {
        if (m_session.state.overwritePolicy == 3) {
            m_session.messages.report(MessageNumber::InstalledIsNewer, target.c_str());
            m_session.messages.report(MessageNumber::Cancelled);
        }
        return m_session.state.overwritePolicy;
    }
    std::printf("  %02d-%02d-%04d %02d:%02d:%02d  -->  %02d-%02d-%04d %02d:%02d:%02d\n", payload.day, payload.month,
        payload.year, payload.hours, payload.minutes, payload.seconds, installed.day, installed.month, installed.year,
        installed.hours, installed.minutes, installed.seconds);
    std::string question;
    m_session.messages.getMessage(MessageNumber::InstalledIsNewer, target.c_str(), question);
    std::printf("%s", question.c_str());
    // The question need not end in a newline, so it is pushed out before the answer is awaited.
    Console::flush();
    return static_cast<int>(m_session.ask());
}

void InstallPlan::printPlan()
{
    for (const FileEntry& entry : m_session.plan) {
        // Numbers are padded to three characters to line up with NEW; 7 becomes two spaces and a
        // 7.
        std::string tag = entry.backupNumber == NO_BACKUP ? std::string("NEW") : format("%3u", entry.backupNumber);
        m_session.log.print(
            " %c %s [%12s] %s\n", entry.skip ? '-' : '+', tag.c_str(), entry.name.c_str(), entry.target.c_str());
        if (!entry.skip)
            std::printf("   %s\n", entry.target.c_str());
    }
}

// The list file is opened before the first entry is processed, so a failure here leaves the
// installed files untouched. It stays open for the whole loop and is closed after success and
// failure alike.
bool InstallPlan::processPlan()
{
    const std::string& listName = m_session.state.listFileName;
    HFILE listFile = 0;
    APIRET rc = Log::openForWrite(listName, listFile);
    if (rc != NO_ERROR) {
        m_session.messages.report(MessageNumber::CannotCreate, listName.c_str(), rc);
        return false;
    }
    m_session.log.print("Processing File Copy/Replace:\n\n");
    bool done = true;
    for (const FileEntry& entry : m_session.plan) {
        if (!processEntry(entry, listFile)) {
            done = false;
            break;
        }
    }
    DosClose(listFile);
    return done;
}

bool InstallPlan::processEntry(const FileEntry& entry, HFILE listFile)
{
    if (entry.skip) {
        m_session.log.print("Skipping %s\n", entry.target.c_str());
        return true;
    }
    m_session.log.print("%s\n", entry.name.c_str());
    m_session.state.putInSlot(entry.name);
    // Copied out before the slot is cut, because the session's path is reused for the next entry.
    const std::string source = m_session.state.sourceFilePath;
    m_session.state.cutSlot();

    FileReplacer replacer(m_session);
    if (entry.backupNumber == NO_BACKUP)
        return replacer.replaceFile(entry.target, source, nullptr);
    std::string backup = backupPath(entry.target, entry.backupNumber);
    // The list line goes first: a run that ends between the move to the
    // backup name and the line, killed or powered off, would leave the
    // installed file under a name that no list knows. A line whose backup
    // was never made is passed over by a restore.
    if (!recordBackup(listFile, backup, entry))
        return false;
    return replacer.replaceFile(entry.target, source, &backup);
}

bool InstallPlan::recordBackup(HFILE listFile, const std::string& backup, const FileEntry& entry)
{
    std::string line = format("%s %s\n", backup.c_str(), entry.target.c_str());
    ULONG written = 0;
    APIRET rc = DosWrite(listFile, line.data(), static_cast<ULONG>(line.size()), &written);
    // A short write counts as a failure too: the call then returned NO_ERROR, so ERROR_WRITE_FAULT
    // is reported in its place.
    if (rc == NO_ERROR && written == line.size())
        return true;
    // Nothing has been touched yet: the run stops with the file in place.
    m_session.messages.report(MessageNumber::HostCallFailed, "DosWrite", rc != NO_ERROR ? rc : ERROR_WRITE_FAULT);
    m_session.messages.report(MessageNumber::CannotReplace, entry.target.c_str());
    return false;
}

void InstallPlan::freePlan()
{
    m_session.plan.clear();
}

} // namespace pelvor
