// DosFindFirst, DosFindNext, DosFindClose: patterns, the attribute filter,
// handles and the packing of several entries.
#include "FilesPrefix.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <set>

namespace fs = std::filesystem;

namespace {

// Fixture with a fixed set of names in mixed case, with and without an extension. The names with a
// leading dot are those the tests expect to be hidden. Each file contains its own name, so its
// size is the length of that name.
class FindTest : public FilesTest {
protected:
    void SetUp() override
    {
        FilesTest::SetUp();
        for (const char* name : { "PNTDD.SYS", "pntdd.000", "Pntdd.001", "readme", "Other.DLL", ".profile" })
            writeFile(linux(name), name);
        fs::create_directories(linux("SubDir"));
        fs::create_directories(linux(".cache"));
    }

    // Every name a search finds, through FindFirst and FindNext one by one.
    std::set<std::string> findAll(const std::string& spec, ULONG attribute, APIRET* firstRc = nullptr)
    {
        // A set drops order and repeats, so this helper proves only which names were found; the
        // test of chained entries checks the order.
        std::set<std::string> names;
        HDIR hdir = HDIR_CREATE;
        FILEFINDBUF3 buf;
        ULONG count = 1;
        APIRET rc = DosFindFirst(spec.c_str(), &hdir, attribute, &buf, sizeof buf, &count, FIL_STANDARD);
        if (firstRc)
            *firstRc = rc;
        // A failed first search gave out no handle, so there is nothing to close.
        if (rc != NO_ERROR)
            return names;
        EXPECT_NE(hdir, HDIR_CREATE);
        while (rc == NO_ERROR && count == 1) {
            names.insert(std::string(buf.achName, buf.cchName));
            EXPECT_EQ(std::strlen(buf.achName), buf.cchName);
            // The count goes both ways, entries wanted in and entries delivered out, so it is set
            // again before every call.
            count = 1;
            rc = DosFindNext(hdir, &buf, sizeof buf, &count);
        }
        EXPECT_EQ(rc, ERROR_NO_MORE_FILES);
        EXPECT_EQ(DosFindClose(hdir), NO_ERROR);
        return names;
    }
};

using Names = std::set<std::string>;

TEST_F(FindTest, WildcardsMatchTheLastComponentIgnoringCase)
{
    struct Case {
        const char* pattern;
        Names expected;
    } const cases[] = {
        { "pntdd.sys", { "PNTDD.SYS" } },
        { "PNTDD.*", { "PNTDD.SYS", "pntdd.000", "Pntdd.001" } },
        { "pntdd.0??", { "pntdd.000", "Pntdd.001" } },
        { "*.dll", { "Other.DLL" } },
        { "*", { "PNTDD.SYS", "pntdd.000", "Pntdd.001", "readme", "Other.DLL" } },
        { "*.*", { "PNTDD.SYS", "pntdd.000", "Pntdd.001", "readme", "Other.DLL" } },
        { "README.*", { "readme" } },
        { "r?adm?", { "readme" } },
        { "*d*", { "PNTDD.SYS", "pntdd.000", "Pntdd.001", "readme", "Other.DLL" } },
        { "??", {} },
        { "nothing.*", {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        APIRET rc = NO_ERROR;
        Names found = findAll(host(c.pattern), FILE_NORMAL, &rc);
        // A pattern without a match fails in DosFindFirst itself; it is not a success with no
        // entries.
        EXPECT_EQ(rc, c.expected.empty() ? ERROR_NO_MORE_FILES : NO_ERROR);
        EXPECT_EQ(found, c.expected);
    }
}

TEST_F(FindTest, AttributeFilterAddsDirectoriesAndHiddenOnlyWhenAsked)
{
    // The bits widen the search and never narrow it: ordinary files appear in every row. A hidden
    // directory such as .cache needs both bits.
    struct Case {
        ULONG attribute;
        Names expected;
    } const cases[] = {
        { FILE_NORMAL, { "PNTDD.SYS", "readme" } },
        { FILE_DIRECTORY, { "PNTDD.SYS", "readme", "SubDir" } },
        { FILE_HIDDEN, { "PNTDD.SYS", "readme", ".profile" } },
        { FILE_HIDDEN | FILE_DIRECTORY, { "PNTDD.SYS", "readme", ".profile", "SubDir", ".cache" } },
        { FILE_READONLY | FILE_ARCHIVED, { "PNTDD.SYS", "readme" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "attribute 0x" << std::hex << c.attribute);
        Names all = findAll(host("*"), c.attribute);
        Names found;
        // Leaves out the three other ordinary files to keep the rows short, but keeps every dot
        // name, so that a hidden entry found without being asked for still fails the test.
        for (const std::string& name : all) {
            if (name == "PNTDD.SYS" || name == "readme" || name == "SubDir" || name.front() == '.')
                found.insert(name);
        }
        EXPECT_EQ(found, c.expected);
    }
    // The exact name of a directory with FILE_NORMAL: nothing.
    APIRET rc = NO_ERROR;
    // An exact name gets no exemption from the filter: the directory is found only when
    // FILE_DIRECTORY is given.
    EXPECT_TRUE(findAll(host("subdir"), FILE_NORMAL, &rc).empty());
    EXPECT_EQ(rc, ERROR_NO_MORE_FILES);
    EXPECT_EQ(findAll(host("subdir"), FILE_DIRECTORY), Names { "SubDir" });
}

TEST_F(FindTest, MissingDirectoryIsPathNotFound)
{
    HDIR hdir = HDIR_CREATE;
    FILEFINDBUF3 buf;
    ULONG count = 1;
    EXPECT_EQ(
        DosFindFirst(host("NoDir\\*").c_str(), &hdir, 0, &buf, sizeof buf, &count, FIL_STANDARD), ERROR_PATH_NOT_FOUND);
    count = 1;
    EXPECT_EQ(
        DosFindFirst(host("NoDir\\x").c_str(), &hdir, 0, &buf, sizeof buf, &count, FIL_STANDARD), ERROR_PATH_NOT_FOUND);
    count = 1;
    // PNTDD.SYS does exist in the test's directory, so the error is about the place of the
    // wildcard, not about a missing file.
    EXPECT_EQ(DosFindFirst(host("*\\PNTDD.SYS").c_str(), &hdir, 0, &buf, sizeof buf, &count, FIL_STANDARD),
        ERROR_INVALID_NAME)
        << "patterns only in the last component";
    EXPECT_EQ(hdir, HDIR_CREATE) << "no handle for a search that failed";
    count = 1;
    EXPECT_EQ(DosFindFirst(host("*").c_str(), &hdir, 0, &buf, sizeof buf, &count, 2), ERROR_INVALID_LEVEL);
    count = 1;
    // 20 bytes cannot hold even one entry, which is an error and not a count of 0.
    EXPECT_EQ(DosFindFirst(host("*").c_str(), &hdir, 0, &buf, 20, &count, FIL_STANDARD), ERROR_BUFFER_OVERFLOW);
}

TEST_F(FindTest, EntryCarriesSizeAndDate)
{
    HDIR hdir = HDIR_CREATE;
    FILEFINDBUF3 buf;
    ULONG count = 1;
    ASSERT_EQ(DosFindFirst(host("OTHER.dll").c_str(), &hdir, 0, &buf, sizeof buf, &count, FIL_STANDARD), NO_ERROR);
    EXPECT_EQ(count, 1u);
    EXPECT_STREQ(buf.achName, "Other.DLL");
    // The fixture wrote the name as contents, so the size is 9.
    EXPECT_EQ(buf.cbFile, std::string("Other.DLL").size());
    EXPECT_EQ(buf.attrFile, FILE_NORMAL);
    FILESTATUS3 status;
    ASSERT_EQ(DosQueryPathInfo(host("Other.DLL").c_str(), FIL_STANDARD, &status, sizeof status), NO_ERROR);
    // The date must agree with what DosQueryPathInfo reports for the same file, so the two calls
    // have to convert the time alike.
    EXPECT_EQ(buf.fdateLastWrite, status.fdateLastWrite);
    EXPECT_EQ(buf.ftimeLastWrite, status.ftimeLastWrite);
    EXPECT_EQ(DosFindClose(hdir), NO_ERROR);
    EXPECT_EQ(DosFindClose(hdir), ERROR_INVALID_HANDLE);
    count = 1;
    EXPECT_EQ(DosFindNext(hdir, &buf, sizeof buf, &count), ERROR_INVALID_HANDLE);
}

TEST_F(FindTest, SeveralEntriesPerCallAreChained)
{
    // Entries are packed at multiples of 4 from the start of the buffer, so an aligned start makes
    // each of them aligned.
    alignas(4) unsigned char buf[4096];
    HDIR hdir = HDIR_CREATE;
    ULONG count = 10;
    ASSERT_EQ(DosFindFirst(host("pntdd.*").c_str(), &hdir, 0, buf, sizeof buf, &count, FIL_STANDARD), NO_ERROR);
    ASSERT_EQ(count, 3u);
    std::vector<std::string> names;
    size_t offset = 0;
    for (ULONG i = 0; i < count; ++i) {
        FILEFINDBUF3 entry;
        // FILEFINDBUF3 has room for the longest name, while a packed entry takes only what its
        // name needs. A full-sized copy from a late entry could run past buf, hence the limit.
        std::memcpy(&entry, buf + offset, std::min(sizeof entry, sizeof buf - offset));
        names.emplace_back(entry.achName, entry.cchName);
        if (i + 1 < count) {
            // Strictly greater, because the terminating zero has to fit between the name and the
            // next entry.
            ASSERT_GT(entry.oNextEntryOffset, offsetof(FILEFINDBUF3, achName) + entry.cchName);
            EXPECT_EQ(entry.oNextEntryOffset % 4, 0u);
        } else {
            // Offset 0 marks the last entry of the chain.
            EXPECT_EQ(entry.oNextEntryOffset, 0u);
        }
        offset += entry.oNextEntryOffset;
    }
    // Names come in byte order, with capitals before small letters: "PN" before "Pn" before "pn".
    // Ignoring case, pntdd.000 would come first.
    EXPECT_EQ(names, (std::vector<std::string> { "PNTDD.SYS", "Pntdd.001", "pntdd.000" }));
    count = 10;
    // The first call asked for 10 and got all 3, so nothing is left and the count comes back as 0.
    EXPECT_EQ(DosFindNext(hdir, buf, sizeof buf, &count), ERROR_NO_MORE_FILES);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(DosFindClose(hdir), NO_ERROR);
}

TEST_F(FindTest, SystemHandleAndHandlesGivenAgain)
{
    FILEFINDBUF3 buf;
    HDIR system = HDIR_SYSTEM;
    ULONG count = 1;
    ASSERT_EQ(DosFindFirst(host("readme").c_str(), &system, 0, &buf, sizeof buf, &count, FIL_STANDARD), NO_ERROR);
    // The system handle is a fixed value: a search started on it works, but the caller's variable
    // is not changed.
    EXPECT_EQ(system, HDIR_SYSTEM);
    HDIR a = HDIR_CREATE, b = HDIR_CREATE;
    count = 1;
    ASSERT_EQ(DosFindFirst(host("*.dll").c_str(), &a, 0, &buf, sizeof buf, &count, FIL_STANDARD), NO_ERROR);
    count = 1;
    ASSERT_EQ(DosFindFirst(host("*.dll").c_str(), &b, 0, &buf, sizeof buf, &count, FIL_STANDARD), NO_ERROR);
    EXPECT_NE(a, b);
    for (HDIR h : { a, b })
        EXPECT_TRUE(h != 0 && h != HDIR_SYSTEM && h != HDIR_CREATE);

    // Given again, a handle takes the new search and keeps its value.
    HDIR again = a;
    count = 1;
    ASSERT_EQ(DosFindFirst(host("pntdd.sys").c_str(), &again, 0, &buf, sizeof buf, &count, FIL_STANDARD), NO_ERROR);
    EXPECT_EQ(again, a);
    EXPECT_STREQ(buf.achName, "PNTDD.SYS");
    count = 1;
    // The new search had a single match, already delivered. Had the old "*.dll" search or a fresh
    // handle been involved, this would not speak for a.
    EXPECT_EQ(DosFindNext(a, &buf, sizeof buf, &count), ERROR_NO_MORE_FILES);
    // A value that no search returned; it must be refused rather than taken as a request for a new
    // handle.
    HDIR stale = 0x12345;
    count = 1;
    EXPECT_EQ(DosFindFirst(host("*").c_str(), &stale, 0, &buf, sizeof buf, &count, FIL_STANDARD), ERROR_INVALID_HANDLE);
    for (HDIR h : { a, b, system })
        EXPECT_EQ(DosFindClose(h), NO_ERROR);
}

TEST_F(FindTest, TemporariesOfACopyAreNeverFound)
{
    // The leading dot would already hide this name from a normal search, so both searches ask for
    // hidden files. It must stay unseen even then, and even when named exactly.
    writeFile(linux(".~hx1234.5.deadbeef"), "half a copy");
    EXPECT_EQ(findAll(host("*"), FILE_HIDDEN | FILE_SYSTEM | FILE_DIRECTORY).count(".~hx1234.5.deadbeef"), 0u);
    EXPECT_TRUE(findAll(host(".~hx1234.5.deadbeef"), FILE_HIDDEN).empty());
}

} // namespace
