// Lines of a profile file that cannot be read are written back as they
// were, whatever their line end, so that rewriting a file again and again
// leaves them alone.
#include "host/profile/ProfileData.h"

#include <gtest/gtest.h>

#include <string>

using hx::ProfileData;

TEST(ProfileKeptLine, RewritesLeaveUnreadableLinesAsTheyWere)
{
    struct Row {
        const char* why;
        std::string text;
        std::string kept; // the unreadable line, as it must stay
    };
    const Row rows[] = {
        { "line ending in two CRs", "Emp\r\r\n[Velmar]\nKey=1\n", "Emp\r\r" },
        { "CR LF line end", "[Velmar]\nbroken line\r\nKey=1\n", "broken line\r" },
        { "several CRs inside an application", "[Velmar]\nKey=1\nno equals\r\r\r\n", "no equals\r\r\r" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        const std::string once = ProfileData::parse(row.text, nullptr).serialize();
        EXPECT_NE(once.find(row.kept + "\n"), std::string::npos) << once;
        ProfileData again = ProfileData::parse(once, nullptr);
        EXPECT_EQ(again.serialize(), once);
        ASSERT_NE(again.find("Velmar", "Key"), nullptr);
        EXPECT_EQ(*again.find("Velmar", "Key"), std::string("1", 2));
    }
}
