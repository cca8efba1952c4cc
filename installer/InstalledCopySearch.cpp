/*
 * Walks the payload and runs, for each row, the searches its flags ask for; the places found go
 * through countFound and addFoundPath into the session's plan. The number of entries added then
 * helps decide whether the row's default target is planned as well. Finding nothing is no failure,
 * while a false return travels up and ends the scan. The target drive and the paths in the session
 * must be filled in before scanPayload runs.
 */
#include "installer/InstalledCopySearch.h"

#include "installer/ConfigText.h"
#include "installer/HostTextFile.h"
#include "installer/InstallPlan.h"
#include "installer/Session.h"
#include "installer/TextUtil.h"

#include <halvix/files.h>

#include <vector>

namespace pelvor {

namespace {

constexpr ULONG SearchResultSize = 512;
constexpr std::size_t SetValueSize = 4096;
// A boot configuration file is a few kilobytes; anything near this is no
// such file, and reading it is refused like memory that cannot be had.
constexpr ULONG MaxConfigSize = 64u << 20;

// A failing search (file, directory or element absent) finds nothing.
bool searchOne(const std::string& directories, const std::string& name, std::string& found)
{
    char buffer[SearchResultSize] = {};
    if (DosSearchPath(SEARCH_IGNORENETERRS, directories.c_str(), name.c_str(), buffer, sizeof buffer) != NO_ERROR)
        return false;
    found.assign(cString(std::string_view(buffer, sizeof buffer)));
    return true;
}

} // namespace

bool InstalledCopySearch::scanPayload()
{
    const RunState& state = m_session.state;
    for (std::size_t i = 0; i < m_session.payload.size(); ++i) {
        const std::string name = m_session.payload[i].name;
        const std::uint16_t flags = m_session.payload[i].flags;
        // Shared by all searches of this row and started afresh for the next; it counts entries
        // added, not files seen.
        int count = 0;
        m_session.log.print("Looking for .. %s\n", name.c_str());
        // The flag is tested first, so a search that was not asked for does not run and cannot end
        // the scan.
        if ((flags & SEARCH_DEVICE) && !searchDeviceLines(name, count))
            return false;
        if ((flags & SEARCH_PATH) && !searchPathDirs(name, count))
            return false;
        if ((flags & SEARCH_DLL) && !searchDir(name, state.dllDir, count))
            return false;
        if ((flags & SEARCH_ROOT) && !searchDir(name, state.rootDir, count))
            return false;
        // DEFAULT_ALWAYS plans the default target even after finds; if a search already planned
        // that place, AlreadyPlanned comes back and is accepted. CannotCreate ends the scan here,
        // whereas countFound passes over it for a found place.
        if ((count == 0 && (flags & DEFAULT_IF_NONE)) || (flags & DEFAULT_ALWAYS)) {
            int added = InstallPlan(m_session).addPlanEntry(name, m_session.payload[i].target);
            if (added == InstallPlan::CannotCreate || added == InstallPlan::Stop)
                return false;
        }
    }
    return true;
}

// A duplicate or a place that cannot be planned leaves the count unchanged and lets the search go
// on; Stop alone gives false.
bool InstalledCopySearch::countFound(const std::string& path, int& count)
{
    int added = addFoundPath(path);
    if (added == InstallPlan::Added)
        ++count;
    return added != InstallPlan::Stop;
}

// An unreadable configuration file is reported and ends the scan, unlike a file without a matching
// line.
bool InstalledCopySearch::searchDeviceLines(const std::string& name, int& count)
{
    const std::string& configSys = m_session.state.configSys;
    std::string text;
    if (HostTextFile::read(configSys, text) != NO_ERROR) {
        m_session.messages.report(MessageNumber::CannotOpen, configSys.c_str());
        return false;
    }
    return forEachDevicePath(text, name, [&](const std::string& path) {
        // Keeps the text before a newline; without one, find gives npos and the whole path is
        // taken.
        std::string place = path.substr(0, path.find('\n'));
        return countFound(onDrive(place, m_session.state.targetDrive), count);
    });
}

bool InstalledCopySearch::searchPathDirs(const std::string& name, int& count)
{
    std::string value;
    if (!readSetValue(value, m_session.state.configSys, "PATH"))
        return false;
    std::size_t begin = 0;
    // Splits at semicolons: "C:\A;;C:\B" gives "C:\A", an empty element and "C:\B". The last
    // element has no semicolon after it, so the end test comes after its search. An empty element
    // gets no drive but is still passed to the search.
    for (;;) {
        std::size_t end = value.find(';', begin);
        std::string element = value.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        if (!element.empty())
            element = onDrive(element, m_session.state.targetDrive);
        std::string found;
        if (searchOne(element, name, found) && !countFound(found, count))
            return false;
        if (end == std::string::npos)
            break;
        begin = end + 1;
    }
    return true;
}

bool InstalledCopySearch::searchDir(const std::string& name, const std::string& directory, int& count)
{
    std::string found;
    if (!searchOne(directory, name, found))
        return true;
    return countFound(found, count);
}

// For "C:\SYS\a.sys" the name becomes "A.SYS" while the target keeps its spelling. A path without
// a backslash gives CannotCreate with no report, and countFound moves on.
int InstalledCopySearch::addFoundPath(const std::string& path)
{
    std::string copy = path.substr(0, path.find('\n'));
    std::size_t slash = copy.rfind('\\');
    if (slash == std::string::npos)
        return InstallPlan::CannotCreate;
    // Plan names are upper case; the host's search spells the path as the
    // disk does.
    std::string name = copy.substr(slash + 1);
    toUpperAscii(name);
    return InstallPlan(m_session).addPlanEntry(name, copy);
}

// Reads the file with a single DosRead sized from its status. Once the file is open, each way out
// has to close the handle.
bool InstalledCopySearch::readSetValue(std::string& value, const std::string& file, const std::string& variable)
{
    value.clear();
    HFILE handle = 0;
    ULONG action = 0;
    APIRET rc = DosOpen(file.c_str(), &handle, &action, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS,
        OPEN_FLAGS_WRITE_THROUGH | OPEN_FLAGS_SEQUENTIAL | OPEN_SHARE_DENYREADWRITE | OPEN_ACCESS_READONLY, nullptr);
    if (rc != NO_ERROR) {
        m_session.messages.report(MessageNumber::CannotOpen, file.c_str(), rc);
        return false;
    }
    FILESTATUS3 status;
    rc = DosQueryFileInfo(handle, FIL_STANDARD, &status, sizeof status);
    if (rc != NO_ERROR) {
        m_session.messages.report(MessageNumber::HostCallFailed, "DosQueryFileInfo", rc);
        DosClose(handle);
        return false;
    }
    if (status.cbFile > MaxConfigSize) {
        m_session.messages.report(MessageNumber::NoMemory);
        DosClose(handle);
        return false;
    }
    // DosRead writes straight into the string's buffer, so the string gets its full size first and
    // is trimmed afterwards to the bytes that arrived.
    std::string text(status.cbFile, '\0');
    ULONG got = 0;
    rc = DosRead(handle, text.data(), status.cbFile, &got);
    if (rc != NO_ERROR) {
        m_session.messages.report(MessageNumber::HostCallFailed, "DosRead", rc);
        DosClose(handle);
        return false;
    }
    text.resize(got);
    // Text and variable name are both put in upper case, so the lookup does not depend on how the
    // file spells the name.
    toUpperAscii(text);
    DosClose(handle);
    std::string upperVariable = variable;
    toUpperAscii(upperVariable);
    findSetValue(value, text, upperVariable, SetValueSize - 1);
    return true;
}

} // namespace pelvor
