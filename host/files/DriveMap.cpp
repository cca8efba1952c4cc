/*
 * Translates between drive letters and Linux directories, asking Prefix and caching what it finds.
 * dir gives the directory as configured, canonicalDir the same with symbolic links resolved;
 * driveOf compares a path with the latter and picks the deepest match. m_mutex guards both caches.
 */
#include "DriveMap.h"

#include <halvix/host/Prefix.h>

namespace hx {

namespace fs = std::filesystem;

DriveMap& DriveMap::instance()
{
    static DriveMap* map = new DriveMap();
    return *map;
}

char DriveMap::upper(char letter)
{
    return letter >= 'a' && letter <= 'z' ? static_cast<char>(letter - 'a' + 'A') : letter;
}

fs::path DriveMap::dir(char letter)
{
    letter = upper(letter);
    if (letter < 'A' || letter > 'Z')
        return {};
    int index = letter - 'A';
    {
        std::lock_guard lock(m_mutex);
        if (!m_dirs[index].empty())
            return m_dirs[index];
    }
    // Asked without the lock; two threads may look up one letter at the same time, and each then
    // stores its answer.
    fs::path found = Prefix::current().driveDir(letter);
    if (!found.empty()) {
        std::lock_guard lock(m_mutex);
        m_dirs[index] = found;
    }
    return found;
}

ULONG DriveMap::logicalMap()
{
    ULONG map = 0;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        // C: sets bit 2, so a prefix with C: alone gives 4.
        if (!dir(letter).empty())
            map |= 1u << (letter - 'A');
    }
    return map;
}

fs::path DriveMap::canonicalDir(int index)
{
    fs::path raw = dir(static_cast<char>('A' + index));
    if (raw.empty())
        return {};
    // Taken after dir has returned, because dir locks the same mutex, which is not recursive.
    std::lock_guard lock(m_mutex);
    if (m_canonical[index].empty()) {
        std::error_code ec;
        fs::path canonical = fs::canonical(raw, ec);
        if (ec)
            return {};
        m_canonical[index] = canonical;
    }
    return m_canonical[index];
}

namespace {

// The number of components of base when path lies at or below it, else -1.
int prefixDepth(const fs::path& base, const fs::path& path)
{
    auto b = base.begin();
    auto p = path.begin();
    int depth = 0;
    for (; b != base.end(); ++b, ++p, ++depth) {
        if (b->empty() && std::next(b) == base.end())
            break; // a trailing separator
        // Whole components are compared, so /srv/cd does not count as lying below /srv/c.
        if (p == path.end() || *b != *p)
            return -1;
    }
    return depth;
}

} // namespace

char DriveMap::driveOf(const fs::path& canonicalPath, std::vector<std::string>* parts)
{
    char best = 'Z';
    // Only a deeper match replaces Z:, so a drive that maps to / itself does not.
    int bestDepth = 1; // "/" itself
    // Z: is left out, being the answer when no other drive matches.
    for (int i = 0; i < 25; ++i) {
        fs::path base = canonicalDir(i);
        if (base.empty())
            continue;
        int depth = prefixDepth(base, canonicalPath);
        if (depth > bestDepth) {
            best = static_cast<char>('A' + i);
            bestDepth = depth;
        }
    }
    if (parts) {
        parts->clear();
        // For /srv/c/SRC with a drive at /srv/c the depth is 3, counting the root, and SRC
        // remains. For Z: just the root is skipped.
        int skipped = 0;
        for (const fs::path& part : canonicalPath) {
            if (skipped++ < bestDepth)
                continue;
            if (!part.empty())
                parts->push_back(part.string());
        }
    }
    return best;
}

} // namespace hx
