// DosSearchPath.
#include "PathResolver.h"

#include <halvix/files.h>
#include <halvix/host/Fault.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

using hx::PathResolver;
using hx::ResolvedPath;

namespace {

// The host path of filename in dir, in the case on disk, when it names a
// file there. Every failure of an element (bad drive, missing directory)
// simply finds nothing.
bool findIn(std::string_view dir, PCSZ filename, std::string* found)
{
    std::string candidate(dir);
    // A backslash is added unless dir already ends in a separator or a colon: "C:\OS" gives
    // "C:\OS\A.TXT", while "C:" gives "C:A.TXT", which is left to the resolver to read.
    if (!candidate.empty() && candidate.back() != '\\' && candidate.back() != '/' && candidate.back() != ':')
        candidate += '\\';
    candidate += filename;
    ResolvedPath resolved;
    // resolve() also succeeds when just the last component is missing, so exists has to be checked
    // too; a directory of that name is no hit.
    if (PathResolver::resolve(candidate, resolved) != NO_ERROR || !resolved.exists || S_ISDIR(resolved.st.st_mode))
        return false;
    *found = resolved.hostPath();
    return true;
}

} // namespace

APIRET DosSearchPath(ULONG control, PCSZ pathOrVar, PCSZ filename, PSZ buf, ULONG cbBuf)
{
    APIRET rc = NO_ERROR;
    if (hx::injectedFault("DosSearchPath", &rc))
        return rc;
    if (!filename || !*filename || !buf
        || (control & ~(SEARCH_CUR_DIRECTORY | SEARCH_ENVIRONMENT | SEARCH_IGNORENETERRS)))
        return ERROR_INVALID_PARAMETER;
    std::string found;
    // The current directory goes before the list: after a hit here neither the list nor the
    // environment variable is looked at.
    bool hit = (control & SEARCH_CUR_DIRECTORY) && findIn(".", filename, &found);
    if (!hit && pathOrVar) {
        const char* list = pathOrVar;
        if (control & SEARCH_ENVIRONMENT) {
            list = std::getenv(pathOrVar);
            if (!list)
                return ERROR_FILE_NOT_FOUND;
        }
        std::string_view rest = list;
        while (!hit) {
            size_t semicolon = rest.find(';');
            std::string_view element = rest.substr(0, semicolon);
            // Empty elements, as in "C:\A;;C:\B" or after a trailing semicolon, are skipped;
            // otherwise the bare filename would be looked up.
            if (!element.empty())
                hit = findIn(element, filename, &found);
            if (semicolon == std::string_view::npos)
                break;
            rest.remove_prefix(semicolon + 1);
        }
    }
    if (!hit)
        return ERROR_FILE_NOT_FOUND;
    // The 1 is for the terminating null: "C:\A.TXT" has 8 characters and needs a buffer of 9. A
    // smaller buffer is left untouched.
    if (found.size() + 1 > cbBuf)
        return ERROR_BUFFER_OVERFLOW;
    std::memcpy(buf, found.c_str(), found.size() + 1);
    return NO_ERROR;
}
