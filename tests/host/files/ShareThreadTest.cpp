// Share modes between threads of one process: of two threads that open a
// file in conflicting modes at the same moment, exactly one gets it.
#include "FilesPrefix.h"

#include <atomic>
#include <thread>

namespace {

class ShareThreadTest : public FilesTest {
protected:
    // Runs the two opens from two threads released together; the number
    // of them that got the file. Both handles are closed afterwards.
    int raceOnce(const std::string& path, ULONG first, ULONG second)
    {
        std::atomic<int> ready { 0 };
        APIRET rcs[2] = { 1, 1 };
        HFILE handles[2] = { 0, 0 };
        auto racer = [&](int index, ULONG mode) {
            ready.fetch_add(1);
            while (ready.load() < 2) { }
            rcs[index] = openFile(path, &handles[index], OPEN_ACTION_OPEN_IF_EXISTS, mode);
        };
        std::thread a(racer, 0, first);
        std::thread b(racer, 1, second);
        a.join();
        b.join();
        int in = 0;
        for (int i = 0; i < 2; ++i) {
            EXPECT_TRUE(rcs[i] == NO_ERROR || rcs[i] == ERROR_SHARING_VIOLATION) << rcs[i];
            if (rcs[i] == NO_ERROR) {
                ++in;
                EXPECT_EQ(DosClose(handles[i]), NO_ERROR);
            }
        }
        return in;
    }
};

TEST_F(ShareThreadTest, OfTwoConflictingOpensAtOnceExactlyOneSucceeds)
{
    writeFile(linux("contended.log"), "log");
    ULONG const exclusive = OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYREADWRITE;
    ULONG const reader = OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE;
    ULONG const denier = OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYREAD;
    int wrong = 0;
    for (int round = 0; round < 200; ++round) {
        wrong += raceOnce(host("contended.log"), exclusive, exclusive) != 1 ? 1 : 0;
        wrong += raceOnce(host("contended.log"), reader, denier) != 1 ? 1 : 0;
    }
    EXPECT_EQ(wrong, 0) << "races of 400 in which not exactly one got the file";
}

} // namespace
