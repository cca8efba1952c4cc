/*
 * Finds the directory entries for a search spec and packs them into the caller's buffer. list
 * resolves the spec and returns the filtered entries; a FindSearch object holds them as a
 * snapshot, and next hands them out from m_next onwards. Files that appear or vanish later do not
 * change a running search. m_mutex guards the list and the position, which reset replaces
 * together.
 */
#include "FindSearch.h"

#include "DescriptorRoom.h"
#include "FileCopier.h"
#include "FileStatus.h"
#include "PathResolver.h"
#include "Wildcard.h"

#include <dirent.h>
#include <fcntl.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace hx {

namespace {

// FILE_READONLY is left out, so it never keeps a file from being found.
constexpr ULONG MatchedAttributes = FILE_HIDDEN | FILE_SYSTEM | FILE_DIRECTORY;

bool neverFound(std::string_view name)
{
    return name == "." || name == ".." || name.starts_with(FileCopier::TempPrefix);
}

size_t packedSize(const FILEFINDBUF3& entry)
{
    // Counts one byte after the name, then rounds up to a multiple of 4: 34 becomes 36, and 36
    // stays 36.
    size_t size = offsetof(FILEFINDBUF3, achName) + entry.cchName + 1;
    return (size + 3) & ~size_t(3);
}

} // namespace

bool FindSearch::passes(const Entry& entry, ULONG attribute)
{
    ULONG attr = FileStatus::attributes(entry.st, entry.name);
    // What remains are the special attributes the caller did not ask for. A hidden directory
    // searched with FILE_DIRECTORY alone leaves FILE_HIDDEN and is rejected.
    return (attr & MatchedAttributes & ~attribute) == 0;
}

APIRET FindSearch::listDirectory(
    const std::string& dir, std::string_view pattern, ULONG attribute, std::vector<Entry>* out)
{
    DIR* d = DescriptorRoom::open([&] { return ::opendir(dir.c_str()); });
    if (!d)
        return ERROR_PATH_NOT_FOUND;
    int dirFd = ::dirfd(d);
    while (const dirent* de = ::readdir(d)) {
        std::string_view name = de->d_name;
        if (neverFound(name) || !Wildcard::matches(pattern, name))
            continue;
        Entry entry;
        entry.name = name;
        // Flag 0 follows symbolic links, so type, size and times are those of the target.
        if (::fstatat(dirFd, de->d_name, &entry.st, 0) != 0)
            continue; // gone meanwhile, or a dangling link
        if (passes(entry, attribute))
            out->push_back(std::move(entry));
    }
    ::closedir(d);
    // readdir has no defined order. This one is by bytes, so "B.TXT" comes before "a.txt".
    std::sort(out->begin(), out->end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return NO_ERROR;
}

APIRET FindSearch::list(std::string_view spec, ULONG attribute, std::vector<Entry>* out)
{
    out->clear();
    HostLocation where;
    if (APIRET rc = PathResolver::parse(spec, where, true))
        return rc;
    if (where.parts.empty())
        return ERROR_NO_MORE_FILES; // the root itself has no name to find
    std::string pattern = where.parts.back();
    // A plain name needs no directory scan here; resolve also finds it in another case.
    if (!Wildcard::hasWildcards(pattern)) {
        ResolvedPath resolved;
        if (APIRET rc = PathResolver::resolve(where, resolved))
            return rc;
        if (!resolved.exists || neverFound(resolved.parts.back()))
            return ERROR_NO_MORE_FILES;
        Entry entry { resolved.parts.back(), resolved.st };
        if (passes(entry, attribute))
            out->push_back(std::move(entry));
        // An entry the filter rejects also ends in NO_ERROR with an empty list, so the caller has
        // to look at out as well.
        return NO_ERROR;
    }
    where.parts.pop_back();
    ResolvedPath dir;
    APIRET rc = PathResolver::resolve(where, dir);
    // resolve reports a missing last component as NO_ERROR with exists false; for a directory to
    // search, that too is a path not found.
    if (rc != NO_ERROR || !dir.exists || !S_ISDIR(dir.st.st_mode))
        return rc == NO_ERROR || rc == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : rc;
    return listDirectory(dir.linuxPath.string(), pattern, attribute, out);
}

void FindSearch::reset(std::vector<Entry> entries)
{
    std::lock_guard lock(m_mutex);
    m_entries = std::move(entries);
    m_next = 0;
}

APIRET FindSearch::next(void* buf, ULONG cbBuf, ULONG* count)
{
    std::lock_guard lock(m_mutex);
    ULONG wanted = *count;
    *count = 0;
    if (m_next >= m_entries.size())
        return ERROR_NO_MORE_FILES;
    auto* bytes = static_cast<unsigned char*>(buf);
    size_t offset = 0;
    size_t previous = 0;
    ULONG packed = 0;
    while (packed < wanted && m_next < m_entries.size()) {
        const Entry& entry = m_entries[m_next];
        FILEFINDBUF3 record;
        FileStatus::fill(entry.st, entry.name, record);
        record.cchName = static_cast<UCHAR>(std::min<size_t>(entry.name.size(), sizeof record.achName - 1));
        std::memcpy(record.achName, entry.name.data(), record.cchName);
        // Rounding up could pass the end of record, so the copy is limited to its size.
        size_t size = std::min(packedSize(record), sizeof record);
        // m_next stays on an entry that does not fit, so the following call starts with it.
        if (offset + size > cbBuf)
            break;
        if (packed > 0) {
            // The link is the distance from the previous entry, known only once another one fits.
            // With sizes 36 and 40, the third entry lies at 76 and the second gets 40.
            ULONG link = static_cast<ULONG>(offset - previous);
            std::memcpy(bytes + previous + offsetof(FILEFINDBUF3, oNextEntryOffset), &link, sizeof link);
        }
        std::memcpy(bytes + offset, &record, size);
        previous = offset;
        offset += size;
        ++packed;
        ++m_next;
    }
    *count = packed;
    return packed ? NO_ERROR : ERROR_BUFFER_OVERFLOW;
}

} // namespace hx
