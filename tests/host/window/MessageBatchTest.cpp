// The posted messages a reader moves out of its queue in one go: they keep
// their place before later posts whatever the filter, still count against
// the queue's capacity, give way to a sent message, and go with the queue.
#include "host/window/MessageQueue.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using hx::win::MessageQueue;
using hx::win::SentMessage;

QMSG message(HWND hwnd, ULONG msg)
{
    QMSG m;
    m.hwnd = hwnd;
    m.msg = msg;
    return m;
}

// What the reader takes with the queue's lock held; msg 0 when nothing.
ULONG takeLocked(MessageQueue& q, HWND filter = 0, ULONG first = 0, ULONG last = 0, bool remove = true)
{
    auto lock = q.lock();
    MessageQueue::Clock::time_point nextTimer;
    QMSG out;
    return q.takeLocked(&out, filter, first, last, remove, &nextTimer) ? out.msg : 0;
}

// What the reader takes from its batch without the lock; msg 0 when nothing.
ULONG takeBatched(MessageQueue& q, HWND filter = 0, ULONG first = 0, ULONG last = 0)
{
    QMSG out;
    return q.takeBatched(&out, filter, first, last, true) ? out.msg : 0;
}

// Posts 0x1001 and 0x1002 and reads the first, which moves the second
// into the batch.
bool leaveOneInTheBatch(MessageQueue& q)
{
    return q.post(message(1, 0x1001), false) && q.post(message(1, 0x1002), false) && takeLocked(q) == 0x1001u;
}

ULONG count(MessageQueue& q)
{
    auto lock = q.lock();
    return q.countLocked();
}

TEST(MessageBatchTest, TakenOutMessagesStillFillTheQueue)
{
    MessageQueue q(0, 0, 3);
    for (ULONG n = 1; n <= 3; ++n)
        ASSERT_TRUE(q.post(message(1, n), false)) << n;
    EXPECT_FALSE(q.post(message(1, 4), false));
    EXPECT_EQ(takeLocked(q), 1u);
    EXPECT_EQ(count(q), 2u);
    EXPECT_TRUE(q.post(message(1, 4), false)) << "one taken, room for one";
    EXPECT_FALSE(q.post(message(1, 5), false)) << "two still in the batch and one posted";
    EXPECT_EQ(count(q), 3u);
    EXPECT_EQ(takeBatched(q), 2u);
    EXPECT_TRUE(q.post(message(1, 5), false));
    EXPECT_FALSE(q.post(message(1, 6), false));
    EXPECT_TRUE(q.post(message(1, 6), true)) << "input messages have their own room";
    EXPECT_EQ(takeBatched(q), 3u);
    EXPECT_EQ(takeBatched(q), 0u) << "later posts are not in the batch";
    EXPECT_EQ(takeLocked(q), 4u);
    EXPECT_EQ(takeLocked(q), 5u);
    EXPECT_EQ(takeLocked(q), 6u);
    EXPECT_EQ(count(q), 0u);
}

TEST(MessageBatchTest, BatchComesBeforeLaterPostsWhateverTheFilter)
{
    MessageQueue q(0, 0, 8);
    ASSERT_TRUE(q.post(message(1, 0x1001), false));
    ASSERT_TRUE(q.post(message(2, 0x1002), false));
    ASSERT_TRUE(q.post(message(1, 0x1003), false));
    EXPECT_EQ(takeLocked(q), 0x1001u);
    ASSERT_TRUE(q.post(message(2, 0x1004), false));
    EXPECT_EQ(takeBatched(q, 2), 0x1002u) << "window 2's oldest is in the batch";
    EXPECT_EQ(takeBatched(q, 2), 0u);
    EXPECT_EQ(takeLocked(q, 2, 0, 0, false), 0x1004u);
    EXPECT_EQ(takeLocked(q, 0, 0x1004, 0x1004, false), 0x1004u);
    EXPECT_EQ(takeLocked(q, 0, 0x1003, 0x1004, false), 0x1003u);
    EXPECT_EQ(takeLocked(q), 0x1003u);
    EXPECT_EQ(takeLocked(q), 0x1004u);
    EXPECT_EQ(takeLocked(q), 0u);
}

TEST(MessageBatchTest, SentMessageGoesBeforeTheBatch)
{
    MessageQueue q(0, 0, 8);
    ASSERT_TRUE(leaveOneInTheBatch(q));
    {
        auto lock = q.lock();
        ASSERT_TRUE(q.pushSentLocked(std::make_shared<SentMessage>()));
    }
    EXPECT_EQ(takeBatched(q), 0u) << "a waiting send is answered first, under the lock";
    {
        auto lock = q.lock();
        EXPECT_EQ(q.takeSentLocked().size(), 1u);
    }
    EXPECT_EQ(takeBatched(q), 0x1002u);
}

TEST(MessageBatchTest, EndingTheQueueDropsTheBatch)
{
    MessageQueue q(0, 0, 2);
    ASSERT_TRUE(leaveOneInTheBatch(q));
    {
        auto lock = q.lock();
        q.closeLocked();
    }
    EXPECT_EQ(takeBatched(q), 0u);
    EXPECT_EQ(count(q), 0u);
    EXPECT_FALSE(q.post(message(1, 0x1003), false));
}

} // namespace
