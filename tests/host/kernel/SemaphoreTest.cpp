/*
 * Exercises the mutex and event semaphore calls through their return codes, with short-lived
 * threads standing in for other users. The mutex tests follow an ownership count from creation to
 * the last release, while the event tests follow a post count that stays until a reset. The handle
 * test mixes closed, foreign and live handles of both kinds. Thread results come back through
 * atomics that are read after the join, so each check sees the finished call. Every test makes its
 * own semaphores and closes them, which matters most for named ones, whose names would otherwise
 * still be taken.
 */
#include "tests/support/TemporaryPrefix.h"
#include <halvix/kernel.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

hx::test::TemporaryPrefix g_prefix;

TEST(MutexSem, TheOwnerMayRequestAgainAndReleasesAsOften)
{
    HMTX m = 0;
    // TRUE makes the creating thread the owner, so the count starts at 1. The request below raises
    // it to 2 and the first release brings it back to 1.
    ASSERT_EQ(DosCreateMutexSem(nullptr, &m, 0, TRUE), NO_ERROR);
    EXPECT_NE(m, 0u);
    EXPECT_EQ(DosRequestMutexSem(m, SEM_IMMEDIATE_RETURN), NO_ERROR);
    EXPECT_EQ(DosReleaseMutexSem(m), NO_ERROR);
    // Still owned once: another thread cannot have it.
    std::atomic<APIRET> other { 1 };
    // Starting from 1 rather than NO_ERROR, the result can only pass if the thread stored it.
    std::thread([&] { other.store(DosRequestMutexSem(m, SEM_IMMEDIATE_RETURN)); }).join();
    EXPECT_EQ(other.load(), ERROR_TIMEOUT);
    // Closing is refused while the mutex is owned and leaves the handle usable, as the release
    // that follows shows.
    EXPECT_EQ(DosCloseMutexSem(m), ERROR_SEM_BUSY);
    EXPECT_EQ(DosReleaseMutexSem(m), NO_ERROR);
    EXPECT_EQ(DosReleaseMutexSem(m), ERROR_NOT_OWNER);
    // This thread takes the mutex and ends without releasing it.
    std::thread([&] { other.store(DosRequestMutexSem(m, 1000)); }).join();
    EXPECT_EQ(other.load(), NO_ERROR);
    // Its owner has ended, so the mutex is free again.
    EXPECT_EQ(DosRequestMutexSem(m, SEM_IMMEDIATE_RETURN), NO_ERROR);
    EXPECT_EQ(DosReleaseMutexSem(m), NO_ERROR);
    EXPECT_EQ(DosCloseMutexSem(m), NO_ERROR);
}

TEST(MutexSem, ReleaseByAnotherThreadIsNotOwner)
{
    HMTX m = 0;
    ASSERT_EQ(DosCreateMutexSem(nullptr, &m, 0, TRUE), NO_ERROR);
    std::atomic<APIRET> rc { 0 };
    // Here the result starts at 0, so the expected error must come from the thread's own call.
    std::thread([&] { rc.store(DosReleaseMutexSem(m)); }).join();
    EXPECT_EQ(rc.load(), ERROR_NOT_OWNER);
    EXPECT_EQ(DosReleaseMutexSem(m), NO_ERROR);
    EXPECT_EQ(DosCloseMutexSem(m), NO_ERROR);
}

TEST(MutexSem, AWaiterGetsItWhenReleased)
{
    HMTX m = 0;
    ASSERT_EQ(DosCreateMutexSem(nullptr, &m, 0, TRUE), NO_ERROR);
    std::atomic<APIRET> rc { 1 };
    // The waiter may ask before or after the main thread releases; both orders end in NO_ERROR, so
    // no handshake is needed. It releases what it got, leaving no owner to make the close fail.
    std::thread waiter([&] {
        rc.store(DosRequestMutexSem(m, SEM_INDEFINITE_WAIT));
        DosReleaseMutexSem(m);
    });
    EXPECT_EQ(DosReleaseMutexSem(m), NO_ERROR);
    waiter.join();
    EXPECT_EQ(rc.load(), NO_ERROR);
    EXPECT_EQ(DosCloseMutexSem(m), NO_ERROR);
}

TEST(Semaphores, BadHandlesAreReturnCodes)
{
    HMTX closedMutex = 0;
    ASSERT_EQ(DosCreateMutexSem(nullptr, &closedMutex, 0, FALSE), NO_ERROR);
    ASSERT_EQ(DosCloseMutexSem(closedMutex), NO_ERROR);
    HEV event = 0;
    ASSERT_EQ(DosCreateEventSem(nullptr, &event, 0, FALSE), NO_ERROR);
    HEV closedEvent = 0;
    ASSERT_EQ(DosCreateEventSem(nullptr, &closedEvent, 0, FALSE), NO_ERROR);
    ASSERT_EQ(DosCloseEventSem(closedEvent), NO_ERROR);
    // A new semaphore in the freed slot must not answer to the old handle.
    HMTX reused = 0;
    ASSERT_EQ(DosCreateMutexSem(nullptr, &reused, 0, FALSE), NO_ERROR);
    EXPECT_NE(reused, closedMutex);

    // Tried as mutex handles: zero, a number no create call returned, a closed handle whose slot
    // may be in use again, and a live handle of the wrong kind. The event has to stay open for the
    // last case to mean anything.
    for (ULONG bad : { 0u, 0xDEADBEEFu, closedMutex, static_cast<ULONG>(event) }) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(DosRequestMutexSem(bad, 0), ERROR_INVALID_HANDLE);
        EXPECT_EQ(DosReleaseMutexSem(bad), ERROR_INVALID_HANDLE);
        EXPECT_EQ(DosCloseMutexSem(bad), ERROR_INVALID_HANDLE);
    }
    ULONG count = 0;
    // The mirror image for event calls, where the live mutex is the handle of the wrong kind.
    for (ULONG bad : { 0u, 0xDEADBEEFu, closedEvent, static_cast<ULONG>(reused) }) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(DosPostEventSem(bad), ERROR_INVALID_HANDLE);
        EXPECT_EQ(DosQueryEventSem(bad, &count), ERROR_INVALID_HANDLE);
        EXPECT_EQ(DosResetEventSem(bad, &count), ERROR_INVALID_HANDLE);
        EXPECT_EQ(DosWaitEventSem(bad, 0), ERROR_INVALID_HANDLE);
        EXPECT_EQ(DosCloseEventSem(bad), ERROR_INVALID_HANDLE);
    }
    // The handle is valid here, so the null count pointer alone causes the error.
    EXPECT_EQ(DosQueryEventSem(event, nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosCloseEventSem(event), NO_ERROR);
    EXPECT_EQ(DosCloseMutexSem(reused), NO_ERROR);
}

// Private and named event semaphores behave alike.
class EventSemTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        // An empty parameter becomes a null name, which asks for a private semaphore.
        const char* name = *GetParam() ? GetParam() : nullptr;
        ASSERT_EQ(DosCreateEventSem(name, &m_event, 0, FALSE), NO_ERROR);
    }
    // Each test creates the semaphore again under the same name, so one left open would make the
    // next SetUp fail with ERROR_DUPLICATE_NAME.
    void TearDown() override { EXPECT_EQ(DosCloseEventSem(m_event), NO_ERROR); }
    HEV m_event = 0;
};

TEST_P(EventSemTest, CountsPostsUntilReset)
{
    // Starting at 99 shows that the query really writes the zero.
    ULONG count = 99;
    EXPECT_EQ(DosQueryEventSem(m_event, &count), NO_ERROR);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(DosResetEventSem(m_event, &count), ERROR_ALREADY_RESET);
    EXPECT_EQ(DosPostEventSem(m_event), NO_ERROR);
    // Despite its error code, a repeated post is counted: one success and two ERROR_ALREADY_POSTED
    // give 3.
    EXPECT_EQ(DosPostEventSem(m_event), ERROR_ALREADY_POSTED);
    EXPECT_EQ(DosPostEventSem(m_event), ERROR_ALREADY_POSTED);
    EXPECT_EQ(DosQueryEventSem(m_event, &count), NO_ERROR);
    EXPECT_EQ(count, 3u);
    // A wait that succeeds uses up no posts. The reset after it still reports 3, the count from
    // before it cleared it.
    EXPECT_EQ(DosWaitEventSem(m_event, SEM_IMMEDIATE_RETURN), NO_ERROR);
    EXPECT_EQ(DosResetEventSem(m_event, &count), NO_ERROR);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(DosQueryEventSem(m_event, &count), NO_ERROR);
    EXPECT_EQ(count, 0u);
}

TEST_P(EventSemTest, WaitTimesOutOrEndsWithAPost)
{
    EXPECT_EQ(DosWaitEventSem(m_event, SEM_IMMEDIATE_RETURN), ERROR_TIMEOUT);
    EXPECT_EQ(DosWaitEventSem(m_event, 20), ERROR_TIMEOUT);
    std::atomic<APIRET> rc { 1 };
    std::atomic<bool> waiting { false };
    std::thread waiter([&] {
        // The flag goes up just before the wait, so the post may come slightly ahead of it. That
        // does no harm, because a post lasts until a reset and a late wait returns at once.
        waiting.store(true);
        rc.store(DosWaitEventSem(m_event, SEM_INDEFINITE_WAIT));
    });
    while (!waiting.load())
        std::this_thread::yield();
    EXPECT_EQ(DosPostEventSem(m_event), NO_ERROR);
    waiter.join();
    EXPECT_EQ(rc.load(), NO_ERROR);
}

// The generator supplies the suffixes because test names cannot contain the backslashes of the
// semaphore name.
INSTANTIATE_TEST_SUITE_P(Kinds, EventSemTest, ::testing::Values("", "\\SEM32\\TEST\\COUNTS"),
    [](const auto& test) { return *test.param ? std::string("Named") : std::string("Private"); });

TEST(NamedEventSem, NamesAreSharedAndCompareWithoutCase)
{
    HEV created = 0;
    ASSERT_EQ(DosCreateEventSem("\\SEM32\\Pelvor\\Main", &created, DC_SEM_SHARED, FALSE), NO_ERROR);
    HEV opened = 0;
    ASSERT_EQ(DosOpenEventSem("\\sem32\\PELVOR\\MAIN", &opened), NO_ERROR);
    // Opening yields a second handle to the same semaphore, so a post through one shows up in a
    // query through the other.
    EXPECT_NE(opened, created);
    EXPECT_EQ(DosPostEventSem(opened), NO_ERROR);
    ULONG count = 0;
    EXPECT_EQ(DosQueryEventSem(created, &count), NO_ERROR);
    EXPECT_EQ(count, 1u);
    HEV again = 0;
    EXPECT_EQ(DosCreateEventSem("\\SEM32\\PELVOR\\MAIN", &again, 0, FALSE), ERROR_DUPLICATE_NAME);
    // Each handle needs its own close; the name disappears with the last of them.
    EXPECT_EQ(DosCloseEventSem(opened), NO_ERROR);
    EXPECT_EQ(DosCloseEventSem(created), NO_ERROR);
    // Nobody uses it any more: it is gone, and can be made anew.
    EXPECT_EQ(DosOpenEventSem("\\SEM32\\PELVOR\\MAIN", &opened), ERROR_SEM_NOT_FOUND);
    ASSERT_EQ(DosCreateEventSem("\\SEM32\\PELVOR\\MAIN", &created, 0, FALSE), NO_ERROR);
    EXPECT_EQ(DosQueryEventSem(created, &count), NO_ERROR);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(DosCloseEventSem(created), NO_ERROR);
}

TEST(NamedEventSem, BadNamesAreRefused)
{
    struct Case {
        const char* name;
        APIRET create;
        APIRET open;
    };
    // 7 characters of prefix and 300 more make 307. The string must outlive the table, which keeps
    // only its pointer.
    const std::string tooLong = "\\SEM32\\" + std::string(300, 'X');
    const Case cases[] = {
        { "\\SEM32\\", ERROR_INVALID_NAME, ERROR_INVALID_NAME },
        { "SEM32\\X", ERROR_INVALID_NAME, ERROR_INVALID_NAME },
        { "\\SEM\\X", ERROR_INVALID_NAME, ERROR_INVALID_NAME },
        { tooLong.c_str(), ERROR_FILENAME_EXCED_RANGE, ERROR_FILENAME_EXCED_RANGE },
        { "\\SEM32\\NEVER\\MADE", NO_ERROR, ERROR_SEM_NOT_FOUND },
        { "\\SEM32\\..\\..\\ESCAPE", NO_ERROR, ERROR_SEM_NOT_FOUND },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HEV hev = 0;
        // Opening comes first, while a valid name does not exist yet; after the create it would be
        // found.
        EXPECT_EQ(DosOpenEventSem(c.name, &hev), c.open);
        EXPECT_EQ(DosCreateEventSem(c.name, &hev, 0, FALSE), c.create);
        if (c.create == NO_ERROR) {
            EXPECT_EQ(DosCloseEventSem(hev), NO_ERROR);
        }
    }
    // The escaping name stayed inside the runtime directory.
    EXPECT_FALSE(std::filesystem::exists(g_prefix.root() / "ESCAPE"));
    EXPECT_FALSE(std::filesystem::exists(g_prefix.root().parent_path() / "ESCAPE"));
}

} // namespace
