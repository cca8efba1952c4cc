// Restores through the built pelvor: the newest list or the one named, an
// empty list, a missing one, targets that are gone or in use.
#include "HeldFile.h"
#include "PelvorHarness.h"

#include <gtest/gtest.h>

namespace pelvor::test {
namespace {

// Each test gets a new fixture and with it a harness and drives of its own. The response file
// names drive E:, where the lists and targets of these tests lie.
class Restore : public ::testing::Test {
protected:
    Restore() { PelvorHarness::writeFile(h.drive('E') / "R.RSP", "DRIVE = E:\n"); }

    void file(const std::string& hostPath, const std::string& contents)
    {
        PelvorHarness::writeFile(h.onDrive(hostPath), contents);
    }
    std::string contents(const std::string& hostPath) const { return PelvorHarness::readFile(h.onDrive(hostPath)); }
    // Starts a restore with the options /x, /a:d and the response file; arguments in `more` come
    // after them.
    RunResult restore(std::vector<std::string> more = {})
    {
        std::vector<std::string> args { "/x", "/a:d", "/r:E:\\R.RSP" };
        args.insert(args.end(), more.begin(), more.end());
        return h.run(args);
    }

    PelvorHarness h;
};

TEST_F(Restore, InstallThenRestoreBringsEveryFileBackByteForByte)
{
    h.writeConfigSys("DEVICE=E:\\DRIVERS\\PNTDD.SYS /P\r\nSET PATH=E:\\TOOLS;E:\\HALVIX\r\n");
    // The length is needed: a plain literal would end at the NUL after "old". NUL, CR LF and a
    // byte above 127 would each show a copy that treats the file as text.
    const std::string binary("old\0driver\r\n\xff", 13);
    // The old files are dated 2005 and the payload 2010, so the date check lets the install
    // replace them.
    PelvorHarness::writeFile(h.onDrive("E:\\DRIVERS\\PNTDD.SYS"), binary, PelvorHarness::olderTime());
    PelvorHarness::writeFile(h.onDrive("E:\\TOOLS\\GEMEL.EXE"), "old tool", PelvorHarness::olderTime());
    PelvorHarness::writeFile(h.onDrive("E:\\HALVIX\\DLL\\DKSETUP.DLL"), "old setup", PelvorHarness::olderTime());
    ASSERT_EQ(h.run({ "/x", "/r:E:\\R.RSP" }).exitCode, 0);
    // Shows that the install did replace the driver. Without this, the checks after the restore
    // would also pass if neither run had touched the file.
    ASSERT_EQ(contents("E:\\DRIVERS\\PNTDD.SYS"), "new PNTDD.SYS\n");

    RunResult r = restore();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(contents("E:\\DRIVERS\\PNTDD.SYS"), binary);
    EXPECT_EQ(contents("E:\\TOOLS\\GEMEL.EXE"), "old tool");
    EXPECT_EQ(contents("E:\\HALVIX\\DLL\\DKSETUP.DLL"), "old setup");
    EXPECT_EQ(contents("E:\\DRIVERS\\PNTDD.000"), binary) << "backups stay";
    EXPECT_EQ(contents("E:\\HALVIX\\GEMEL.EXE"), "new GEMEL.EXE\n") << "files created new stay";
    EXPECT_NE(r.output.find("E:\\DRIVERS\\PNTDD.SYS\n"), std::string::npos) << r.output;
    auto log = h.logLines();
    EXPECT_NE(std::find(log.begin(), log.end(), "copy E:\\DRIVERS\\PNTDD.000 E:\\DRIVERS\\PNTDD.SYS"), log.end());
}

TEST_F(Restore, ChoosesTheListBeforeTheFirstGapOrTheOneNamed)
{
    struct Case {
        const char* what;
        std::vector<int> lists;
        std::vector<std::string> more;
        const char* restored;
    };
    // Numbers are followed upward from 000 until one is missing. With 000, 002 and 003 the walk
    // ends at 001, so 000 is used although higher lists exist. A list named by /s: is taken even
    // though 000 and 001 are there.
    const Case cases[] = {
        { "000 to 003: the newest", { 0, 1, 2, 3 }, {}, "from 3" },
        { "001 missing: 000", { 0, 2, 3 }, {}, "from 0" },
        { "named by /s:", { 0, 1 }, { "/s:\"C:\\KEEP\\MY LIST.TXT\"" }, "from the named list" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A harness for each row, as lists left by one row would change the choice in the next.
        PelvorHarness fresh;
        PelvorHarness::writeFile(fresh.drive('E') / "R.RSP", "DRIVE = E:\n");
        for (int n : c.lists) {
            // The backup's text carries the number of its list, so the contents of the target tell
            // which list was used. The fixed "00" allows numbers of one digit.
            std::string backup = "E:\\HALVIX\\DLL\\DKSETUP.00" + std::to_string(n);
            PelvorHarness::writeFile(fresh.onDrive(backup), "from " + std::to_string(n));
            PelvorHarness::writeFile(fresh.onDrive("E:\\HALVIX\\pelvlst.00" + std::to_string(n)),
                backup + " E:\\HALVIX\\DLL\\DKSETUP.DLL\n");
        }
        PelvorHarness::writeFile(fresh.onDrive("C:\\KEEP\\named.009"), "from the named list");
        PelvorHarness::writeFile(
            fresh.onDrive("C:\\KEEP\\MY LIST.TXT"), "C:\\KEEP\\named.009 E:\\HALVIX\\DLL\\DKSETUP.DLL\r\n");
        std::vector<std::string> args { "/x", "/a:d", "/r:E:\\R.RSP" };
        // A name with a blank comes as the Halvix command line gives it: the
        // quotes are the user's, the blank separates two arguments.
        for (const std::string& m : c.more) {
            // Splits `/s:"C:\KEEP\MY LIST.TXT"` into `/s:"C:\KEEP\MY` and `LIST.TXT"`. Each entry
            // of `more` must hold a blank: without one, find gives npos, npos + 1 wraps to 0 and
            // the whole argument would be passed twice.
            std::size_t blank = m.find(' ');
            args.push_back(m.substr(0, blank));
            args.push_back(m.substr(blank + 1));
        }
        RunResult r = fresh.run(args);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(PelvorHarness::readFile(fresh.onDrive("E:\\HALVIX\\DLL\\DKSETUP.DLL")), c.restored);
    }
}

TEST_F(Restore, EmptyListCompletesAndMissingListFails)
{
    // A list without lines is a restore with nothing to do, and it ends like a full one.
    file("E:\\HALVIX\\pelvlst.000", "");
    RunResult r = restore();
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("Pelvor has finished.\nRestart the system to use the new files.\n"), std::string::npos)
        << r.output;

    // With no list at all the restore still settles on number 000 and fails on opening it, so the
    // message names that file.
    fs::remove(h.onDrive("E:\\HALVIX\\pelvlst.000"));
    r = restore();
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("Cannot open E:\\HALVIX\\pelvlst.000.\n"), std::string::npos) << r.output;
}

TEST_F(Restore, GoneTargetIsCreatedOddLinesAreSkippedAndAFileInUseIsReplaced)
{
    file("E:\\HALVIX\\DLL\\DKSETUP.000", "saved setup");
    file("E:\\DRIVERS\\PNTDD.000", "saved driver");
    file("E:\\DRIVERS\\PNTDD.SYS", "running driver");
    // The first and third lines are not valid list lines and must not stop the run. The last has
    // no line feed and must still be handled.
    file("E:\\HALVIX\\pelvlst.000",
        "not a list line\n"
        "E:\\HALVIX\\DLL\\DKSETUP.000 E:\\HALVIX\\DLL\\DKSETUP.DLL\n"
        "x:y\n"
        "E:\\DRIVERS\\PNTDD.000 E:\\DRIVERS\\PNTDD.SYS");
    // Has to hold the file before the restore starts, or the target would not be in use.
    HeldFile holder(h.prefix(), "E:\\DRIVERS\\PNTDD.SYS");
    ASSERT_TRUE(holder.held());
    RunResult r = restore();
    // The holder still gives the old text although the name already leads to the saved driver, so
    // the restore did not overwrite the file under its user.
    EXPECT_EQ(holder.release(), "running driver");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(contents("E:\\HALVIX\\DLL\\DKSETUP.DLL"), "saved setup");
    EXPECT_EQ(contents("E:\\DRIVERS\\PNTDD.SYS"), "saved driver");
    auto log = h.logLines();
    std::vector<std::string> kinds;
    for (const std::string& line : log)
        if (line.starts_with("   Create") || line.starts_with("   Update"))
            kinds.push_back(line);
    // Exactly two entries in list order: the missing DLL is created and the held driver replaced,
    // and the odd lines leave none.
    EXPECT_EQ(kinds, (std::vector<std::string> { "   Create new file", "   Update locked file" }));
}

TEST_F(Restore, AFailingCopyStopsTheRestoreAtThatLine)
{
    file("E:\\A\\ONE.000", "one");
    file("E:\\A\\TWO.000", "two");
    file("E:\\A\\THREE.000", "three");
    file("E:\\A\\ONE.DLL", "new one");
    file("E:\\A\\TWO.DLL", "new two");
    file("E:\\A\\THREE.DLL", "new three");
    file("E:\\HALVIX\\pelvlst.000",
        "E:\\A\\ONE.000 E:\\A\\ONE.DLL\nE:\\A\\TWO.000 E:\\A\\TWO.DLL\n"
        "E:\\A\\THREE.000 E:\\A\\THREE.DLL\n");
    // The fault makes the second copy fail. ONE is then already restored, TWO keeps its installed
    // contents, and THREE shows that the run ended there.
    RunResult r = h.run({ "/x", "/a:d", "/r:E:\\R.RSP" }, "", { { "HALVIX_FAULT", "DosCopy:2" } });
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_EQ(contents("E:\\A\\ONE.DLL"), "one");
    EXPECT_EQ(contents("E:\\A\\TWO.DLL"), "new two");
    EXPECT_EQ(contents("E:\\A\\THREE.DLL"), "new three") << "the lines after the failure are not handled";
    EXPECT_NE(r.output.find("Cannot copy or replace E:\\A\\TWO.DLL.\n"), std::string::npos) << r.output;
}

} // namespace
} // namespace pelvor::test
