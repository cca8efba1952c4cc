// One DosFindFirst search: the entries that matched, handed out in name
// order by DosFindNext.
#pragma once

#include <halvix/files.h>

#include <sys/stat.h>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace hx {

class FindSearch {
public:
    struct Entry {
        std::string name;
        struct stat st { };
    };

    // Lists what spec (a host path whose last component may hold * and ?)
    // matches under the attribute filter: FILE_NORMAL finds normal files;
    // each of FILE_HIDDEN, FILE_SYSTEM and FILE_DIRECTORY lets such entries
    // match too. "." and ".." and the host's own temporary files are never
    // found. ERROR_PATH_NOT_FOUND when the directory does not exist.
    static APIRET list(std::string_view spec, ULONG attribute, std::vector<Entry>* out);

    explicit FindSearch(std::vector<Entry> entries)
        : m_entries(std::move(entries))
    {
    }
    void reset(std::vector<Entry> entries);

    // Packs up to *count entries into buf (each FILEFINDBUF3 cut after its
    // name, 4-byte aligned, chained by oNextEntryOffset); *count gets the
    // number packed. ERROR_NO_MORE_FILES when none is left,
    // ERROR_BUFFER_OVERFLOW when not even one fits.
    APIRET next(void* buf, ULONG cbBuf, ULONG* count);

private:
    static bool passes(const Entry& entry, ULONG attribute);
    static APIRET listDirectory(
        const std::string& dir, std::string_view pattern, ULONG attribute, std::vector<Entry>* out);

    std::mutex m_mutex;
    std::vector<Entry> m_entries;
    size_t m_next = 0;
};

} // namespace hx
