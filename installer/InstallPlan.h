// The installation plan: one entry per place where a payload file goes,
// with the decision to replace the file there or leave it, and the backup
// number chosen before anything is touched; then its execution.
#pragma once

#include "installer/Payload.h"

#include <halvix/types.h>

#include <string>

namespace pelvor {

struct Session;

class InstallPlan {
public:
    static constexpr int Added = 1;
    static constexpr int AlreadyPlanned = 0;
    static constexpr int CannotCreate = -1;
    static constexpr int Stop = -2;

    explicit InstallPlan(Session& session)
        : m_session(session)
    {
    }

    int addPlanEntry(const std::string& name, const std::string& target);
    bool isDuplicate(const std::string& name, const std::string& target) const;
    // 1 replace, 2 leave, 3 stop, 0 leave (remote install, no policy).
    int decideReplace(const std::string& name, const std::string& target);
    void printPlan();
    bool processPlan();
    void freePlan();

private:
    FileEntry* payloadRow(const std::string& name);
    int askAboutNewerFile(const FileDate& payload, const FileDate& installed, const std::string& target);
    bool processEntry(const FileEntry& entry, HFILE listFile);
    bool recordBackup(HFILE listFile, const std::string& backup, const FileEntry& entry);

    Session& m_session;
};

} // namespace pelvor
