// The trace reader the server tests find their messages with.
#include "tests/support/TracedPosts.h"

#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

namespace {

constexpr ULONG Motion = 0x1065;

// Of the seven lines only the first and last are whole posts of Motion; each line between fails
// for a different reason, so a check dropped from the reader changes the count.
TEST(TracedPosts, FindsThePostsOfOneMessageAndSkipsTheRest)
{
    hx::test::TemporaryDirectory dir("hx-traced-posts");
    const auto trace = dir.path() / "trace";
    hx::test::writeFile(trace,
        "10 42 43 post 0x20001 0x1065 0xfffd0004 0x00640096\n" // dx 4, position 150 100
        "11 42 43 post 0x20001 0x1064 0x413 0x0\n" // another message
        "12 42 43 send 0x20001 0x1065 0x1 0x0\n" // not a post
        "13 42 43 post 0x20001 0x1065 0x1\n" // cut short
        "14 42 43 post 0x20001 0x1065 zz 0x0\n" // not a number
        "garbage\n"
        "15 7 8 post 0x0 0x1065 0x0 0xffff0000\n");
    std::vector<hx::test::TracedPost> posts = hx::test::tracedPosts(trace, Motion);
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0].ms, 10);
    EXPECT_EQ(posts[0].pid, 42);
    EXPECT_EQ(posts[0].hwnd, 0x20001u);
    // The first mp1, 0xfffd0004, has the low half 0x0004, which is 4; mp2, 0x00640096, splits into
    // 0x0096, 150, and 0x0064, 100.
    EXPECT_EQ(posts[0].mp1Low(), 4);
    EXPECT_EQ(posts[0].mp2Low(), 150);
    EXPECT_EQ(posts[0].mp2High(), 100);
    EXPECT_EQ(posts[1].pid, 7);
    EXPECT_EQ(posts[1].mp2High(), -1) << "halves are signed";
    EXPECT_EQ(hx::test::tracedPosts(trace, 0x1064).size(), 1u);
    // A file that does not exist gives an empty list, not an exception.
    EXPECT_TRUE(hx::test::tracedPosts(dir.path() / "none", Motion).empty());
}

} // namespace
