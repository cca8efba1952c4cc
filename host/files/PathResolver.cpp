/*
 * Maps host paths, with drive letters and either kind of slash, to Linux paths whatever their
 * case. parse works on the text, combining it with the current drive and directory into a
 * HostLocation. resolve then looks at the disk, first for the exact spelling with one stat, then
 * component by component with the help of findEntry. A missing last component is a success with
 * exists false, so that a caller can create it.
 */
#include "PathResolver.h"

#include "DescriptorRoom.h"
#include "CurrentDirectory.h"
#include "DriveMap.h"
#include "ErrnoMap.h"

#include <dirent.h>
#include <strings.h>

#include <cerrno>
#include <cstring>

namespace hx {

namespace fs = std::filesystem;

namespace {

constexpr size_t MaxComponent = 255;

bool isSeparator(char c)
{
    return c == '\\' || c == '/';
}

bool isLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool equalsIgnoringCase(std::string_view a, const char* b)
{
    // The length is compared first, since strncasecmp over n characters alone would not notice a
    // longer a. It also keeps the read inside a, which need not end in a null.
    size_t n = std::strlen(b);
    return n == a.size() && ::strncasecmp(a.data(), b, n) == 0;
}

} // namespace

std::string ResolvedPath::hostPath() const
{
    return joinHostPath(drive, parts);
}

// Without parts the result is the root, such as "C:\"; with A and B it is "C:\A\B".
std::string joinHostPath(char drive, const std::vector<std::string>& parts)
{
    std::string text(1, drive);
    text += ":\\";
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i)
            text += '\\';
        text += parts[i];
    }
    return text;
}

APIRET PathResolver::parse(std::string_view path, HostLocation& out, bool patternInLast)
{
    if (path.empty())
        return ERROR_PATH_NOT_FOUND;
    CurrentDirectory& current = CurrentDirectory::instance();
    // A drive letter without a separator after it is relative to that drive's own current
    // directory: with D: at \work, "D:a.txt" gives work and a.txt, while "D:\a.txt" gives a.txt
    // alone.
    if (path.size() >= 2 && isLetter(path[0]) && path[1] == ':') {
        out.drive = DriveMap::upper(path[0]);
        path.remove_prefix(2);
    } else {
        out.drive = current.drive();
    }
    if (DriveMap::instance().dir(out.drive).empty())
        return ERROR_INVALID_DRIVE;
    if (!path.empty() && isSeparator(path.front()))
        out.parts.clear();
    else
        out.parts = current.dir(out.drive);

    while (!path.empty()) {
        size_t end = 0;
        while (end < path.size() && !isSeparator(path[end]))
            ++end;
        std::string_view part = path.substr(0, end);
        path.remove_prefix(end < path.size() ? end + 1 : end);
        if (part.empty() || part == ".")
            continue;
        // This works on the text, so it drops the component before it even where that is a
        // symbolic link on disk. Going above the root is an error.
        if (part == "..") {
            if (out.parts.empty())
                return ERROR_PATH_NOT_FOUND;
            out.parts.pop_back();
            continue;
        }
        if (part.size() > MaxComponent)
            return ERROR_FILENAME_EXCED_RANGE;
        // Trailing separators do not count: in "sub\*.txt\" the pattern is still the last
        // component.
        bool last = path.find_first_not_of("\\/") == std::string_view::npos;
        if (part.find_first_of("*?") != std::string_view::npos && !(patternInLast && last))
            return ERROR_INVALID_NAME;
        out.parts.emplace_back(part);
    }
    return NO_ERROR;
}

fs::path PathResolver::exactPath(const HostLocation& where)
{
    return exactText(where);
}

std::string PathResolver::exactText(const HostLocation& where)
{
    std::string path = DriveMap::instance().dir(where.drive).native();
    for (const std::string& part : where.parts) {
        // A drive directory that already ends in a slash, such as "/", must not get a second one.
        if (path.empty() || path.back() != '/')
            path += '/';
        path += part;
    }
    return path;
}

std::string PathResolver::findEntry(const fs::path& dir, std::string_view name)
{
    DIR* d = DescriptorRoom::open([&] { return ::opendir(dir.c_str()); });
    if (!d)
        return {};
    std::string best;
    while (const dirent* entry = ::readdir(d)) {
        // Of several names that differ only in case, the smallest by bytes wins, so the result
        // does not depend on the order of readdir: "readme" finds "README" before "Readme".
        if (equalsIgnoringCase(name, entry->d_name) && (best.empty() || best > entry->d_name))
            best = entry->d_name;
    }
    ::closedir(d);
    return best;
}

APIRET PathResolver::resolve(const HostLocation& where, ResolvedPath& out)
{
    out = ResolvedPath();
    out.drive = where.drive;
    fs::path base = DriveMap::instance().dir(where.drive);
    if (base.empty())
        return ERROR_INVALID_DRIVE;

    out.linuxPath = exactPath(where);
    if (::stat(out.linuxPath.c_str(), &out.st) == 0) {
        out.parts = where.parts;
        out.exists = true;
        return NO_ERROR;
    }
    // Other errors, such as EACCES, end the search here instead of starting the slow path.
    if (errno != ENOENT && errno != ENOTDIR)
        return apiretFromErrno(errno, ERROR_PATH_NOT_FOUND);

    // Slow path: find each component whatever its case.
    fs::path dir = base;
    for (size_t i = 0; i < where.parts.size(); ++i) {
        bool last = i + 1 == where.parts.size();
        const std::string& given = where.parts[i];
        fs::path candidate = dir / given;
        std::string name = given;
        int rc = ::stat(candidate.c_str(), &out.st);
        // The given spelling wins where it exists; the directory is read only when it does not.
        if (rc != 0 && errno == ENOENT) {
            name = findEntry(dir, given);
            if (!name.empty()) {
                candidate = dir / name;
                rc = ::stat(candidate.c_str(), &out.st);
            }
        }
        if (rc != 0) {
            if (errno == ENOTDIR)
                return ERROR_PATH_NOT_FOUND;
            if (errno != ENOENT)
                return apiretFromErrno(errno, ERROR_PATH_NOT_FOUND);
            if (!last)
                return ERROR_PATH_NOT_FOUND;
            // With "docs" on disk, DOCS\New.txt gives the parts docs and New.txt: the real case
            // for what exists, the caller's for the new name. st is cleared because it may still
            // describe the parent directory.
            out.parts.push_back(given);
            out.linuxPath = dir / given;
            out.exists = false;
            out.st = {};
            return NO_ERROR;
        }
        if (!last && !S_ISDIR(out.st.st_mode))
            return ERROR_PATH_NOT_FOUND;
        // The name found on disk is kept, so hostPath shows its real case.
        out.parts.push_back(name);
        dir = candidate;
    }
    out.linuxPath = dir;
    out.exists = true;
    return NO_ERROR;
}

APIRET PathResolver::resolve(std::string_view hostPath, ResolvedPath& out)
{
    HostLocation where;
    if (APIRET rc = parse(hostPath, where))
        return rc;
    return resolve(where, out);
}

} // namespace hx
