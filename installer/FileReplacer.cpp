#include "installer/FileReplacer.h"

#include "installer/FileChecks.h"
#include "installer/Session.h"

#include <halvix/files.h>

namespace pelvor {

bool FileReplacer::replaceFile(const std::string& target, const std::string& source, const std::string* backup)
{
    m_session.log.print(
        "   Source:%s\n   Target:%s\n   Backup:%s\n", source.c_str(), target.c_str(), backup ? backup->c_str() : "");
    if (!FileChecks::fileExists(target))
        return createNew(target, source);
    if (FileChecks::isLocked(target))
        return updateLocked(target, source, backup);
    return update(target, source, backup);
}

bool FileReplacer::createNew(const std::string& target, const std::string& source)
{
    m_session.log.print("   Create new file\n\n");
    // Without DCPY_EXISTING: should the target exist after all (it appeared
    // meanwhile, or the existence check failed), the copy fails instead of
    // overwriting a file that has no backup.
    APIRET rc = DosCopy(source.c_str(), target.c_str(), 0);
    return rc == NO_ERROR || copyFailed("DosCopy", rc, target);
}

bool FileReplacer::updateLocked(const std::string& target, const std::string& source, const std::string* backup)
{
    m_session.log.print("   Update locked file\n\n");
    APIRET rc = DosReplaceModule(target.c_str(), source.c_str(), backup ? backup->c_str() : nullptr);
    return rc == NO_ERROR || copyFailed("DosReplaceModule", rc, target);
}

bool FileReplacer::update(const std::string& target, const std::string& source, const std::string* backup)
{
    m_session.log.print("   Update file\n\n");
    if (backup != nullptr) {
        APIRET rc = DosMove(target.c_str(), backup->c_str());
        if (rc != NO_ERROR) {
            m_session.messages.report(MessageNumber::HostCallFailed, "DosMove", rc);
            m_session.messages.report(MessageNumber::CannotBackUp);
            return false;
        }
    }
    APIRET rc = DosCopy(source.c_str(), target.c_str(), DCPY_EXISTING);
    if (rc == NO_ERROR)
        return true;
    // The installed file is under its backup name, which no list line names
    // yet: it goes back to its place before anything is reported.
    if (backup != nullptr) {
        APIRET back = DosMove(backup->c_str(), target.c_str());
        if (back != NO_ERROR)
            m_session.messages.report(MessageNumber::HostCallFailed, "DosMove", back);
    }
    return copyFailed("DosCopy", rc, target);
}

bool FileReplacer::copyFailed(const char* call, unsigned long rc, const std::string& target)
{
    m_session.messages.report(MessageNumber::HostCallFailed, call, static_cast<APIRET>(rc));
    m_session.messages.report(MessageNumber::CannotReplace, target.c_str());
    return false;
}

} // namespace pelvor
