// halvix sem post: how a settings program tells a running server that its
// settings changed.
#include "HalvixRun.h"

#include <halvix/errors.h>
#include <halvix/kernel.h>
#include <halvix/mousedriver.h>

namespace {

TEST(SemCommand, PostsANamedSemaphoreOfThePrefix)
{
    // Makes the prefix before the first host call, so that the semaphore is created where the
    // child will look up its name.
    testPrefix();
    HEV hev = 0;
    ASSERT_EQ(DosCreateEventSem(DRIVER_EVENT_SEM_NAME, &hev, DC_SEM_SHARED, FALSE), NO_ERROR);
    // Nothing resets the semaphore between the rounds, so the second post meets one already
    // posted; the count goes from 1 to 2 and the tool still ends with 0.
    for (int post = 1; post <= 2; ++post) {
        SCOPED_TRACE(post);
        HalvixResult const result = runHalvix({ "sem", "post", DRIVER_EVENT_SEM_NAME });
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.err, "");
        ULONG count = 0;
        EXPECT_EQ(DosQueryEventSem(hev, &count), NO_ERROR);
        EXPECT_EQ(count, ULONG(post)) << "a second post while posted still succeeds";
    }
    DosCloseEventSem(hev);
}

// Status 1 is for a well-formed request whose semaphore does not exist, 2 for a wrong command
// line.
TEST(SemCommand, FailuresExitNonZeroWithOneLine)
{
    struct Row {
        std::vector<std::string> args;
        int exitCode;
    };
    const Row rows[] = {
        { { "sem", "post", "\\SEM32\\NOBODY\\HERE" }, 1 },
        { { "sem" }, 2 },
        { { "sem", "post" }, 2 },
        { { "sem", "wait", "\\SEM32\\X" }, 2 },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.args.size() > 1 ? row.args[1] : row.args[0]);
        HalvixResult const result = runHalvix(row.args);
        EXPECT_EQ(result.exitCode, row.exitCode);
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    }
}

} // namespace
