/*
 * Turns the name of a message file into a path on disk. locate() splits the cases: a name with a
 * slash, backslash or colon is resolved directly, while a bare name goes through the list from
 * searchDirectories(), where findIn() tries one directory after the other and the first hit ends
 * the search. The list is built anew for each bare name and may hold directories that do not
 * exist.
 */
#include "MessageLocator.h"

#include <halvix/host/DataDirectory.h>
#include <halvix/host/HostPath.h>
#include <halvix/host/Prefix.h>

#include <strings.h>

namespace hx {

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> directoryOf(const std::string& entry)
{
    if (entry.empty())
        return std::nullopt;
    if (entry.front() == '/')
        return fs::path(entry);
    return resolveHostPath(entry, false);
}

std::optional<fs::path> findIn(const fs::path& dir, const std::string& name)
{
    std::error_code ec;
    fs::path exact = dir / name;
    // The exact spelling wins over a file whose name differs only in case, and spares the scan.
    if (fs::is_regular_file(exact, ec))
        return exact;
    // With ec given, a directory that cannot be opened yields an empty range, not an exception.
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        if (strcasecmp(entry.path().filename().c_str(), name.c_str()) == 0 && entry.is_regular_file(ec))
            return entry.path();
    }
    return std::nullopt;
}

} // namespace

std::vector<fs::path> MessageLocator::searchDirectories()
{
    std::vector<fs::path> dirs;
    if (fs::path program = programDirectory(); !program.empty())
        dirs.push_back(program);
    // An installed program's message files are in its data directory.
    if (fs::path data = dataDirectory(); !data.empty())
        dirs.push_back(data);
    std::string list = Prefix::current().setting("System", "MessagePath");
    size_t start = 0;
    // "A;B" has size 3, so start goes 0, 2, 4 and the loop ends. An empty list makes one pass,
    // whose empty entry directoryOf() drops.
    while (start <= list.size()) {
        size_t end = list.find(';', start);
        if (end == std::string::npos)
            end = list.size();
        std::string entry = list.substr(start, end - start);
        while (!entry.empty() && entry.back() == ' ')
            entry.pop_back();
        while (!entry.empty() && entry.front() == ' ')
            entry.erase(0, 1);
        if (auto dir = directoryOf(entry))
            dirs.push_back(*dir);
        start = end + 1;
    }
    return dirs;
}

std::optional<fs::path> MessageLocator::locate(const std::string& fileName)
{
    if (fileName.empty())
        return std::nullopt;
    if (fileName.find_first_of("/\\:") != std::string::npos) {
        std::error_code ec;
        if (fileName.front() == '/' && fs::is_regular_file(fileName, ec))
            return fs::path(fileName);
        // An absolute Linux path that names no regular file ends up here too.
        return resolveHostPath(fileName, false);
    }
    for (const fs::path& dir : searchDirectories()) {
        if (auto found = findIn(dir, fileName))
            return found;
    }
    return std::nullopt;
}

} // namespace hx
