// The fault hook: HALVIX_FAULT makes the n-th call of a named host call fail
// before it acts; HALVIX_FAULT_LOG counts the calls made.
#include "FilesPrefix.h"

#include "host/files/FaultInjector.h"

#include <halvix/host/Fault.h>

namespace fs = std::filesystem;

namespace {

// Fixture for tests that set the fault variables. Environment and injector belong to the whole
// process, so TearDown clears both, or the faults of one test would strike the next.
class FaultTest : public FilesTest {
protected:
    void TearDown() override
    {
        ::unsetenv("HALVIX_FAULT");
        ::unsetenv("HALVIX_FAULT_LOG");
        hx::resetInjectedFaults();
        FilesTest::TearDown();
    }
    void useFaults(const std::string& faults, const fs::path& log = {})
    {
        ::setenv("HALVIX_FAULT", faults.c_str(), 1);
        if (log.empty())
            ::unsetenv("HALVIX_FAULT_LOG");
        else
            ::setenv("HALVIX_FAULT_LOG", log.c_str(), 1);
        // Comes after the variables are changed, so that the calls that follow are counted from 1
        // under the new settings.
        hx::resetInjectedFaults();
    }
};

TEST_F(FaultTest, EntriesNameCallNumberAndCode)
{
    // An entry reads call:number or call:number:code, and the code defaults to
    // ERROR_ACCESS_DENIED. Numbers start at 1, so "DosCopy:0" is dropped, as are entries with a
    // missing part or a non-number. Empty entries and a blank after the comma do no harm.
    struct Case {
        const char* text;
        std::vector<std::tuple<std::string, unsigned long, APIRET>> entries;
    } const cases[] = {
        { "DosCopy:2", { { "DosCopy", 2, ERROR_ACCESS_DENIED } } },
        { "DosMove:1:5", { { "DosMove", 1, 5 } } },
        { "DosOpen:3:32, DosRead:1", { { "DosOpen", 3, 32 }, { "DosRead", 1, ERROR_ACCESS_DENIED } } },
        { "DosCopy", {} },
        { "DosCopy:0", {} },
        { "DosCopy:x:5,:2,DosMove:2:y", {} },
        { ",,DosDelete:4:2,", { { "DosDelete", 4, 2 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::tuple<std::string, unsigned long, APIRET>> parsed;
        for (const auto& entry : hx::FaultInjector::parse(c.text))
            parsed.emplace_back(entry.call, entry.nth, entry.rc);
        EXPECT_EQ(parsed, c.entries);
    }
}

TEST_F(FaultTest, NthCallFailsWithoutActing)
{
    writeFile(linux("src"), "payload");
    useFaults("DosCopy:2,DosDelete:1:32");
    EXPECT_EQ(DosCopy(host("src").c_str(), host("one").c_str(), 0), NO_ERROR);
    // Only the second copy fails: "DosCopy:2" fires once and the third call works again. DosDelete
    // has a count of its own, so its first call fails with code 32.
    EXPECT_EQ(DosCopy(host("src").c_str(), host("two").c_str(), 0), ERROR_ACCESS_DENIED);
    EXPECT_EQ(DosCopy(host("src").c_str(), host("three").c_str(), 0), NO_ERROR);
    EXPECT_TRUE(fs::exists(linux("one")));
    EXPECT_FALSE(fs::exists(linux("two")));
    EXPECT_TRUE(fs::exists(linux("three")));
    EXPECT_EQ(DosDelete(host("one").c_str()), ERROR_SHARING_VIOLATION);
    EXPECT_TRUE(fs::exists(linux("one")));
    EXPECT_EQ(DosDelete(host("one").c_str()), NO_ERROR);
}

TEST_F(FaultTest, LogCountsEveryFileCall)
{
    fs::path log = dir() / "calls.log";
    useFaults("DosOpen:2", log);
    writeFile(linux("f"), "x");
    HFILE hf = 0;
    ASSERT_EQ(
        openFile(host("f"), &hf, OPEN_ACTION_OPEN_IF_EXISTS, OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE), NO_ERROR);
    HFILE other = 0;
    // Both opens deny nothing, so they would not clash; the refusal can only be the injected
    // fault.
    EXPECT_EQ(openFile(host("f"), &other, OPEN_ACTION_OPEN_IF_EXISTS, OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE),
        ERROR_ACCESS_DENIED);
    FILESTATUS3 status;
    EXPECT_EQ(DosQueryFileInfo(hf, FIL_STANDARD, &status, sizeof status), NO_ERROR);
    EXPECT_EQ(DosClose(hf), NO_ERROR);
    // The failed second open is logged like the others, numbers run per call name, and writeFile
    // leaves no trace because it is not a host call.
    EXPECT_EQ(readFile(log), "DosOpen 1\nDosOpen 2\nDosQueryFileInfo 1\nDosClose 1\n");
}

} // namespace
