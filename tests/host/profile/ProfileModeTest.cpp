// The modes of profile files: a new one follows the umask (the prefix's
// user profile is private whatever the umask), a rewrite keeps the mode
// the file had, and a killed writer's leftover changes neither.
#include "ProfileFixture.h"

#include <halvix/host/Prefix.h>
#include <halvix/profile.h>

#include <sys/stat.h>

namespace {

class ProfileModes : public ProfileFixture {
protected:
    mode_t modeOf(const std::filesystem::path& path) const
    {
        struct stat st { };
        EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
        // The mask drops the file type bits and keeps the permissions, so 0100600 becomes 0600.
        return st.st_mode & 07777;
    }
};

TEST_F(ProfileModes, NewFilesFollowTheUmaskAndRewritesKeepTheirMode)
{
    struct Case {
        const char* what;
        mode_t umask;
        int existingMode; // -1: the file is new
        bool staleTemporary; // a killed writer left FILE.tmp, 0644 with half a text
        mode_t expected;
    };
    // A new file gets 0666 without the umask's bits: 027 leaves 0640. For a rewrite the old mode
    // wins, even where the umask would give a wider or narrower one.
    const Case cases[] = {
        { "new, umask 077", 077, -1, false, 0600 },
        { "new, umask 022", 022, -1, false, 0644 },
        { "new, umask 027", 027, -1, false, 0640 },
        { "new, umask 077, stale temporary", 077, -1, true, 0600 },
        { "rewrite of a 0600 file, umask 022", 022, 0600, false, 0600 },
        { "rewrite of a 0640 file, umask 077", 077, 0640, false, 0640 },
        { "rewrite of a 0600 file, stale temporary", 022, 0600, true, 0600 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All rows use the same path, so the previous row's files must go first.
        std::filesystem::remove(m_file);
        std::filesystem::path const temporary = m_file.string() + ".tmp";
        std::filesystem::remove(temporary);
        if (c.existingMode >= 0) {
            writeFileText("[Old]\nk=v\n");
            // chmod sets the exact mode, whereas creating the file is subject to the umask in
            // force.
            ASSERT_EQ(::chmod(m_file.c_str(), static_cast<mode_t>(c.existingMode)), 0);
        }
        if (c.staleTemporary) {
            std::ofstream(temporary) << "[Half]\nwritt";
            ASSERT_EQ(::chmod(temporary.c_str(), 0644), 0);
        }
        // The umask belongs to the whole process. It is changed after the setup files are made and
        // covers open, write and close.
        mode_t const saved = ::umask(c.umask);
        HINI const hini = PrfOpenProfile(0, m_file.c_str());
        ASSERT_NE(hini, 0u);
        EXPECT_TRUE(PrfWriteProfileString(hini, "App", "secret", "value"));
        PrfCloseProfile(hini);
        ::umask(saved);
        EXPECT_EQ(modeOf(m_file), c.expected);
        EXPECT_FALSE(std::filesystem::exists(temporary));
        // Finding no "Half" shows that the leftover's text was replaced, not appended to.
        EXPECT_EQ(fileText().find("Half"), std::string::npos) << fileText();
        EXPECT_NE(fileText().find("secret=value"), std::string::npos) << fileText();
    }
}

TEST_F(ProfileModes, ANewUserProfileIsPrivateWhateverTheUmask)
{
    std::filesystem::path const userIni = hx::Prefix::current().userIni();
    for (mode_t mask : { 0, 022 }) {
        SCOPED_TRACE(mask);
        // Without this the second round would be a rewrite, which keeps the 0600 of the first and
        // proves nothing.
        std::filesystem::remove(userIni);
        mode_t const saved = ::umask(mask);
        bool const written = PrfWriteProfileString(HINI_USERPROFILE, "App", "key", "value");
        ::umask(saved);
        EXPECT_TRUE(written);
        // Under these masks an ordinary new file would get 0666 or 0644.
        EXPECT_EQ(modeOf(userIni), 0600u);
        EXPECT_NE(hx::test::readFile(userIni).find("key=value"), std::string::npos);
    }
}

} // namespace
