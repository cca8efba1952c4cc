/*
 * Checks ProfileSection against a real profile file. A test opens a section on the fixture's path,
 * writes or deletes through it, and compares the outcome with what the fixture's separate handle
 * sees. The cases cover name length, string and raw reads, refused keys, deletion, sections that
 * could not be opened and the lifetime of the handle.
 */
#include "ProfileFileFixture.h"

#include "settings/ProfileSection.h"

#include <cstring>

namespace {

using ProfileSectionTest = ProfileFileFixture;

TEST_F(ProfileSectionTest, LongApplicationNamesKeepTheirFirst511Characters)
{
    std::string const name(600, 'x');
    ProfileSection section(name.c_str(), m_file.c_str());
    EXPECT_EQ(std::strlen(section.applicationName()), 511u);
    ASSERT_TRUE(section.writeString("k", "v"));
    // The lookup by the 511-character name shows that the shortened name is the one stored, not
    // just the one reported.
    EXPECT_EQ(get(std::string(511, 'x').c_str(), "k"), "v");
}

TEST_F(ProfileSectionTest, ReadStringGivesValuesDefaultsAndRawBytes)
{
    ProfileSection section("App", m_file.c_str());
    String out("untouched");
    // A missing key returns false yet still fills in the default, unlike an empty key or an
    // unusable section, which leave the string alone.
    EXPECT_FALSE(section.readString("Missing", out, "dflt"));
    EXPECT_STREQ(out.text(), "dflt");

    ASSERT_TRUE(section.writeString("Five", "5"));
    EXPECT_TRUE(section.readString("Five", out, "dflt"));
    EXPECT_STREQ(out.text(), "5");

    // Stored low byte first as 41 42 43 00, so the text ends at the fourth byte.
    ASSERT_TRUE(section.writeInt("Int", LONG(0x00434241)));
    EXPECT_TRUE(section.readString("Int", out, ""));
    EXPECT_STREQ(out.text(), "ABC") << "the raw bytes up to the first zero byte";
    // Bytes 44 43 42 41 hold no zero, so the terminator has to come from the read.
    ASSERT_TRUE(section.writeInt("Unsigned", ULONG(0x41424344)));
    EXPECT_TRUE(section.readString("Unsigned", out, ""));
    EXPECT_STREQ(out.text(), "DCBA") << "four bytes without a NUL are still terminated";

    // Longer than the four characters out holds by now, so the read must make room.
    String const grown("a much longer value than before");
    ASSERT_TRUE(section.writeString("Long", grown));
    EXPECT_TRUE(section.readString("Long", out, ""));
    EXPECT_STREQ(out.text(), grown.text());
}

TEST_F(ProfileSectionTest, KeyTestsWriteNothing)
{
    ProfileSection section("App", m_file.c_str());
    String out("untouched");
    EXPECT_FALSE(section.writeString("", "v"));
    // To the Prf calls a null key means the whole application, so it has to be refused before it
    // gets there.
    EXPECT_FALSE(section.writeString(nullptr, "v"));
    EXPECT_FALSE(section.writeData("", "v", 1));
    EXPECT_FALSE(section.writeInt("", LONG(1)));
    EXPECT_FALSE(section.deleteKey(""));
    EXPECT_FALSE(section.readString("", out, "dflt"));
    EXPECT_STREQ(out.text(), "untouched");
    // No application names at all: none of the refused calls created "App".
    EXPECT_EQ(keyList(nullptr), "");
}

TEST_F(ProfileSectionTest, DeletesAndRawAccess)
{
    ProfileSection section("App", m_file.c_str());
    ASSERT_TRUE(section.writeData("Bytes", "\x01\x02\x03", 3));
    ASSERT_TRUE(section.writeString("Other", "x"));
    // A start value that cannot pass for the real size of 3.
    ULONG size = 99;
    EXPECT_TRUE(section.querySize("Bytes", &size));
    EXPECT_EQ(size, 3u);
    char buffer[8] = {};
    EXPECT_TRUE(section.readData("Bytes", buffer, &size, sizeof buffer));
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(std::memcmp(buffer, "\x01\x02\x03", 3), 0);

    EXPECT_TRUE(section.deleteKey("Bytes"));
    EXPECT_FALSE(section.querySize("Bytes", &size));
    // A failed query resets the size, which still held 3 from the read.
    EXPECT_EQ(size, 0u);
    put("Keep", "k", "v");
    EXPECT_TRUE(section.deleteApplication());
    EXPECT_EQ(keyList("App"), "") << "every key of the application is gone";
    EXPECT_EQ(get("Keep", "k"), "v") << "other applications stay";
}

TEST_F(ProfileSectionTest, UnusableSectionsNeverCallTheProfile)
{
    ProfileSection nullName(nullptr, m_file.c_str());
    ProfileSection emptyName("", m_file.c_str());
    // The directory "missing" is never created, so the open fails although the name is valid.
    ProfileSection badFile("App", (m_dir / "missing" / "x.ini").c_str());
    for (ProfileSection* section : { &nullName, &emptyName, &badFile }) {
        SCOPED_TRACE(section == &badFile ? "failed open" : "no name");
        EXPECT_FALSE(section->isUsable());
        String out("untouched");
        EXPECT_FALSE(section->readString("k", out, "dflt"));
        EXPECT_STREQ(out.text(), "untouched") << "not even the default is applied";
        EXPECT_FALSE(section->writeString("k", "v"));
        EXPECT_FALSE(section->deleteApplication());
        ULONG size = 5;
        EXPECT_FALSE(section->querySize("k", &size));
    }
    EXPECT_EQ(keyList(nullptr), "");
}

TEST_F(ProfileSectionTest, AnOwnedProfileIsClosedWithTheSection)
{
    // Declared outside the block so that the handle's value outlives the section.
    HINI handle = 0;
    {
        ProfileSection section("App", m_file.c_str());
        handle = section.profileHandle();
        // The key has to exist, or the query below would fail even on an open handle.
        ASSERT_TRUE(section.writeString("k", "v"));
    }
    ULONG size = 0;
    EXPECT_FALSE(PrfQueryProfileSize(handle, "App", "k", &size)) << "the handle was closed";
    // Without a file the section uses the user profile; only the handle is compared, so nothing is
    // written there.
    ProfileSection user("App");
    EXPECT_EQ(user.profileHandle(), HINI_USERPROFILE);
}

} // namespace
