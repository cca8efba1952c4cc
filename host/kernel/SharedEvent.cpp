/*
 * Keeps an event's state in a small mapped block of atomic words. create and open take a
 * RuntimeFile's shared lock, then map the block: the creator must be alone and fills it in, a
 * joiner must find another user. post raises count, then sequence, and wakes sleepers only when
 * waiters is not zero. wait goes the other way round: it counts itself in, reads sequence, then
 * count, and sleeps only while sequence is unchanged. Those two orders together keep a post from
 * being missed.
 */
#include "SharedEvent.h"

#include <halvix/host/Prefix.h>
#include <halvix/host/ThreadControl.h>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

namespace hx {

namespace {

constexpr std::uint32_t Magic = 0x48584556; // "HXEV"

std::filesystem::path semaphoreDir()
{
    return Prefix::current().runtimeSubdir("sem");
}

} // namespace

std::shared_ptr<SharedEvent> SharedEvent::create(const std::string& name, bool posted, APIRET* rc)
{
    std::shared_ptr<SharedEvent> sem(new SharedEvent);
    bool alone = false;
    *rc = sem->m_file.open(semaphoreDir(), RuntimeFile::fileNameFor(name), RuntimeFile::Open::CreateOrJoin, &alone);
    if (*rc != NO_ERROR)
        return nullptr;
    // Another user means that the name is taken. Returning drops sem, and with it the shared lock
    // just acquired.
    if (!alone) {
        *rc = ERROR_DUPLICATE_NAME;
        return nullptr;
    }
    *rc = sem->map(true, posted);
    return *rc == NO_ERROR ? sem : nullptr;
}

std::shared_ptr<SharedEvent> SharedEvent::open(const std::string& name, APIRET* rc)
{
    std::shared_ptr<SharedEvent> sem(new SharedEvent);
    bool alone = false;
    *rc = sem->m_file.open(semaphoreDir(), RuntimeFile::fileNameFor(name), RuntimeFile::Open::JoinOnly, &alone);
    if (*rc == ERROR_FILE_NOT_FOUND)
        *rc = ERROR_SEM_NOT_FOUND;
    if (*rc != NO_ERROR)
        return nullptr;
    *rc = sem->map(false, false);
    return *rc == NO_ERROR ? sem : nullptr;
}

APIRET SharedEvent::map(bool initialise, bool posted)
{
    int fd = m_file.fd();
    if (initialise && ::ftruncate(fd, sizeof(Block)) != 0)
        return ERROR_NOT_ENOUGH_MEMORY;
    struct stat st { };
    // A joiner can arrive before the creator has set the size. It must stop here, since mapShared
    // would allocate the blocks and so grow the file itself.
    if (::fstat(fd, &st) != 0 || st.st_size < static_cast<off_t>(sizeof(Block)))
        return ERROR_SEM_NOT_FOUND;
    APIRET rc = NO_ERROR;
    void* p = m_file.mapShared(sizeof(Block), &rc);
    if (p == MAP_FAILED)
        return rc;
    m_block = static_cast<Block*>(p);
    if (initialise) {
        std::atomic_ref(m_block->count).store(posted ? 1 : 0);
        std::atomic_ref(m_block->sequence).store(0);
        std::atomic_ref(m_block->waiters).store(0);
        // Stored last: in a newly made file, an opener that sees Magic also sees the other words
        // set.
        std::atomic_ref(m_block->magic).store(Magic);
    } else if (std::atomic_ref(m_block->magic).load() != Magic) {
        return ERROR_SEM_NOT_FOUND;
    }
    return NO_ERROR;
}

SharedEvent::~SharedEvent()
{
    if (m_block)
        ::munmap(m_block, sizeof(Block));
}

void SharedEvent::wakeAll()
{
    wakeChangeWaiters(m_block->sequence);
}

// The result tells the state before the post: from 0 to 1 gives NO_ERROR, from 2 to 3 gives
// ERROR_ALREADY_POSTED although the count rose. At MaxPostCount nothing changes and nobody is
// woken.
APIRET SharedEvent::post()
{
    std::atomic_ref count(m_block->count);
    std::uint32_t old = count.load();
    do {
        if (old >= MaxPostCount)
            return ERROR_ALREADY_POSTED;
    } while (!count.compare_exchange_weak(old, old + 1));
    std::atomic_ref(m_block->sequence).fetch_add(1);
    // Sequentially consistent with the waiter's count: a waiter that was not
    // counted yet will see the new post count itself.
    if (std::atomic_ref(m_block->waiters).load() != 0)
        wakeAll();
    return old > 0 ? ERROR_ALREADY_POSTED : NO_ERROR;
}

APIRET SharedEvent::reset(ULONG* countOut)
{
    *countOut = std::atomic_ref(m_block->count).exchange(0);
    return *countOut == 0 ? ERROR_ALREADY_RESET : NO_ERROR;
}

ULONG SharedEvent::count() const
{
    return std::atomic_ref(m_block->count).load();
}

const std::uint32_t* SharedEvent::beginWatch()
{
    std::atomic_ref(m_block->waiters).fetch_add(1);
    return &m_block->sequence;
}

void SharedEvent::endWatch()
{
    std::atomic_ref(m_block->waiters).fetch_sub(1);
}

APIRET SharedEvent::wait(ULONG timeout)
{
    EventWaiter waiter(*this);
    struct SharedWaiter {
        std::atomic_ref<std::uint32_t> count;
        explicit SharedWaiter(std::uint32_t& word)
            : count(word)
        {
            count.fetch_add(1);
        }
        // Runs on every return from wait, so a timeout is uncounted too.
        ~SharedWaiter() { count.fetch_sub(1); }
    } shared(m_block->waiters);
    auto deadline = deadlineAfter(timeout);
    std::atomic_ref count(m_block->count);
    std::atomic_ref sequence(m_block->sequence);
    for (;;) {
        // Read before count: a post after the check below changes sequence, so the sleep on the
        // old value ends at once.
        std::uint32_t seen = sequence.load();
        if (count.load() > 0)
            return NO_ERROR;
        // A post may land just as the time runs out, so count decides once more.
        if (!waitForChange(m_block->sequence, seen, deadline))
            return count.load() > 0 ? NO_ERROR : ERROR_TIMEOUT;
    }
}

} // namespace hx
