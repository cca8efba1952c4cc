/*
 * Keeps the handle entries in a vector indexed by descriptor number, guarded by one mutex, with
 * null where there is no entry. get() hands out shared ownership, so an entry taken out by one
 * thread stays alive while another still uses it.
 */
#include "FileHandleTable.h"

#include <halvix/host/FileSizeSignal.h>

#include <fcntl.h>

namespace hx {

FileHandleTable& FileHandleTable::instance()
{
    static FileHandleTable* table = [] {
        ignoreFileSizeSignal();
        return new FileHandleTable();
    }();
    return *table;
}

std::shared_ptr<OpenFile> FileHandleTable::get(HFILE hf) const
{
    {
        std::lock_guard lock(m_mutex);
        if (hf < m_files.size() && m_files[hf])
            return m_files[hf];
    }
    if (hf <= 2 && ::fcntl(static_cast<int>(hf), F_GETFD) != -1) {
        // Made afresh at each call and not stored, so changes to it are lost.
        auto inherited = std::make_shared<OpenFile>();
        inherited->kind = OpenFile::Kind::Inherited;
        return inherited;
    }
    return nullptr;
}

bool FileHandleTable::contains(HFILE hf) const
{
    return get(hf) != nullptr;
}

void FileHandleTable::put(int fd, std::shared_ptr<OpenFile> file)
{
    if (fd < 0)
        return;
    std::lock_guard lock(m_mutex);
    if (static_cast<size_t>(fd) >= m_files.size())
        m_files.resize(static_cast<size_t>(fd) + 1);
    m_files[static_cast<size_t>(fd)] = std::move(file);
}

std::shared_ptr<OpenFile> FileHandleTable::take(int fd)
{
    std::lock_guard lock(m_mutex);
    if (fd < 0 || static_cast<size_t>(fd) >= m_files.size())
        return nullptr;
    // Moving out leaves the slot null, which is how a missing entry looks to get().
    return std::move(m_files[static_cast<size_t>(fd)]);
}

} // namespace hx
