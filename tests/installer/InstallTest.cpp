// Installs through the built pelvor in a temporary prefix: remote installs
// driven by a response file, and the failures of set-up.
#include "HeldFile.h"
#include "PelvorHarness.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>

namespace pelvor::test {
namespace {

// Each test sets up drive E, its CONFIG.SYS or the payload, runs the program as a separate
// process, and then judges it from outside by exit code, output, log, backup lists and file
// contents. A fixture holds one harness for tests that need a single run or two runs on the same
// drive. The table-driven tests build a new harness for each case, so that files, lists and logs
// of one case cannot reach the next. File times carry much of the meaning: an installed file is
// set older than, equal to or newer than the payload, and that decides whether it is replaced. Two
// small text helpers serve the line-by-line check of the log.
bool matchesPattern(const std::string& text, const std::string& pattern)
{
    // Equal lengths keep pattern[i] in range below and make the match cover the whole line, so
    // trailing text in the log is a mismatch.
    if (text.size() != pattern.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The character classification functions need a value in the range of unsigned char; a
        // negative plain char would be undefined behaviour.
        unsigned char c = static_cast<unsigned char>(text[i]);
        // The class letters also count inside ordinary words of a pattern: the 'a' in "Installer"
        // or "date" accepts any lower-case letter there. "_9" takes both " 5" and "15", so a
        // padded day of the month matches on any day.
        bool ok = pattern[i] == 'a' ? std::islower(c) != 0
            : pattern[i] == 'A'     ? std::isupper(c) != 0
            : pattern[i] == '9'     ? std::isdigit(c) != 0
            : pattern[i] == '_'     ? (c == ' ' || std::isdigit(c))
                                    : c == static_cast<unsigned char>(pattern[i]);
        if (!ok)
            return false;
    }
    return true;
}

// Turns a name padded for the log's column back into a file name: "   PNTDD.SYS" gives
// "PNTDD.SYS". The text must hold something other than blanks, since otherwise the search gives
// npos and substr throws.
std::string trimmedLeft(const char* text)
{
    std::string s(text);
    return s.substr(s.find_first_not_of(' '));
}

// The test framework creates a new fixture object for each test, so the harness starts anew each
// time, and two calls of remote() within one test work on the same drive.
class Install : public ::testing::Test {
protected:
    RunResult remote(const std::string& response = "DRIVE = E:\n", std::vector<std::string> more = {})
    {
        // The response file is written again on each call, so it is on drive E before any snapshot
        // only if the test writes it itself; tests that compare snapshots therefore do not go
        // through this helper.
        PelvorHarness::writeFile(h.drive('E') / "R.RSP", response);
        std::vector<std::string> args { "/x", "/r:E:\\R.RSP" };
        args.insert(args.end(), more.begin(), more.end());
        return h.run(args);
    }
    void install(const std::string& hostPath, const std::string& contents, std::time_t when)
    {
        PelvorHarness::writeFile(h.onDrive(hostPath), contents, when);
    }
    std::string contents(const std::string& hostPath) const { return PelvorHarness::readFile(h.onDrive(hostPath)); }
    // The plan lines of the log (" + NEW [   PNTDD.SYS] E:\..."), in order.
    std::vector<std::string> planLines() const
    {
        std::vector<std::string> plan;
        // The tests go by fixed columns: sign at 1, NEW or a right-aligned backup number at 3 to
        // 5, '[' at 7, a name of 12 characters at 8 to 19, ']' at 20 and the path from 22. The
        // length is tested first, which keeps the indexes in range and asks for at least one
        // character of path.
        for (const std::string& l : h.logLines())
            if (l.size() > 22 && (l.starts_with(" + ") || l.starts_with(" - ")) && l[6] == ' ' && l[7] == '['
                && l[20] == ']')
                plan.push_back(l);
        return plan;
    }

    PelvorHarness h;
};

// With no driver line in CONFIG.SYS and nothing installed, the files go to their default places.
// The whole expected log is built first and then compared line by line, so a change in the wording
// or order of the log has to be made here too.
TEST_F(Install, NewFilesOnlyLogLineByLineAndLeaveAnEmptyList)
{
    h.writeConfigSys("REM nothing of the package yet\r\n");
    RunResult r = remote();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // The payload lies outside the test's drives and is seen by the program through drive Z, so
    // its path is given that letter and backslashes before it is compared with the log.
    std::string source = "Z:" + h.payload().string() + "\\";
    std::replace(source.begin(), source.end(), '/', '\\');
    // '@' lines are patterns: 'a' a lower-case letter, 'A' an upper-case
    // one, '9' a digit, '_' a blank or a digit; anything else as it stands.
    std::vector<std::string> expected = {
        "Pelvor installation logfile.",
        "@Installer v1.0.0 build date: Aaa _9 9999",
        "Halvix version 20.45 revision 9.29",
        "System drive:C",
        "@System time:Aaa Aaa _9 99:99:99 9999",
        "",
        "Source path:" + source,
        "Remote Install:",
        "   Target Drive = E:",
        "   Overwrite=0",
    };
    for (const char* name : PayloadNames)
        expected.push_back(std::string("Looking for .. ") + name);
    // The names are padded on the left to 12 characters, as the plan prints them; the copy section
    // prints them without padding. DKPAIRPG.DLL is not among the seven because it has no default
    // place: it is updated where it is installed, as the next test shows, and otherwise left out.
    const char* targets[][2] = {
        { "   PNTDD.SYS", "E:\\HALVIX\\BOOT\\PNTDD.SYS" },
        { "  PNTDD2.SYS", "E:\\HALVIX\\BOOT\\PNTDD2.SYS" },
        { "USBPNTDD.SYS", "E:\\HALVIX\\BOOT\\USBPNTDD.SYS" },
        { " DKSETUP.DLL", "E:\\HALVIX\\DLL\\DKSETUP.DLL" },
        { "DKSETRES.DLL", "E:\\HALVIX\\DLL\\DKSETRES.DLL" },
        { "  PELVOR.HLP", "E:\\HALVIX\\HELP\\PELVOR.HLP" },
        { "   GEMEL.EXE", "E:\\HALVIX\\GEMEL.EXE" },
    };
    for (auto& t : targets)
        expected.push_back(std::string(" + NEW [") + t[0] + "] " + t[1]);
    expected.push_back("Processing File Copy/Replace:");
    expected.push_back("");
    // Each file gives a block of six lines, the last one blank, so the seven files add 42 lines.
    // The backup line ends after its colon because a new file replaces nothing.
    for (auto& t : targets) {
        std::string name = trimmedLeft(t[0]);
        for (std::string line : { name, "   Source:" + source + name, std::string("   Target:") + t[1],
                 std::string("   Backup:"), std::string("   Create new file"), std::string() })
            expected.push_back(line);
    }
    std::vector<std::string> log = h.logLines();
    // The loop indexes expected by the log's line numbers, so a difference in length has to end
    // the test here; the whole log is shown to find the line at fault.
    ASSERT_EQ(log.size(), expected.size()) << h.readFile(h.logFile());
    for (std::size_t i = 0; i < log.size(); ++i) {
        SCOPED_TRACE("log line " + std::to_string(i + 1));
        if (expected[i].starts_with("@"))
            EXPECT_TRUE(matchesPattern(log[i], expected[i].substr(1))) << log[i] << " against " << expected[i];
        else
            EXPECT_EQ(log[i], expected[i]);
    }
    for (auto& t : targets) {
        std::string name = trimmedLeft(t[0]);
        EXPECT_EQ(contents(t[1]), "new " + name + "\n") << t[1];
    }
    // No file was replaced, so the list has no line to restore from, yet the list file itself is
    // still created.
    EXPECT_TRUE(h.listLines(0).empty());
    EXPECT_TRUE(fs::exists(h.drive('E') / "HALVIX" / "pelvlst.000"));
    EXPECT_FALSE(fs::exists(h.drive('E') / "HALVIX" / "DLL" / "DKPAIRPG.DLL"));
    EXPECT_NE(r.output.find("Pelvor has finished."), std::string::npos) << r.output;
}

TEST_F(Install, UpdatesKeepNumberedBackupsInTheList)
{
    // The lower-case path, the blanks around '=' and the /P option check how the driver line is
    // read; the PATH line is what leads to GEMEL.EXE in E:\TOOLS.
    h.writeConfigSys("device = e:\\drivers\\pntdd.sys /P\r\nSET PATH=E:\\TOOLS;\r\n");
    install("E:\\DRIVERS\\PNTDD.SYS", "old driver", PelvorHarness::olderTime());
    install("E:\\DRIVERS\\PNTDD.000", "backup 0", PelvorHarness::olderTime());
    install("E:\\DRIVERS\\PNTDD.001", "backup 1", PelvorHarness::olderTime());
    install("E:\\HALVIX\\DLL\\DKSETUP.DLL", "old setup", PelvorHarness::olderTime());
    install("E:\\HALVIX\\DLL\\DKSETUP.000", "other file of the series", PelvorHarness::olderTime());
    install("E:\\HALVIX\\DLL\\DKPAIRPG.DLL", "old page", PelvorHarness::olderTime());
    install("E:\\TOOLS\\GEMEL.EXE", "old tool", PelvorHarness::olderTime());
    // A payload file of exactly the installed date replaces it.
    install("E:\\HALVIX\\HELP\\PELVOR.HLP", "same date", PelvorHarness::payloadTime());

    RunResult r = remote();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // Each line holds the backup first and the target second. The comparison is of the whole list,
    // so its order counts, and new files must not appear in it.
    EXPECT_EQ(h.listLines(0),
        (std::vector<std::string> {
            "E:\\DRIVERS\\PNTDD.002 E:\\DRIVERS\\PNTDD.SYS",
            "E:\\HALVIX\\DLL\\DKSETUP.001 E:\\HALVIX\\DLL\\DKSETUP.DLL",
            "E:\\HALVIX\\DLL\\DKPAIRPG.000 E:\\HALVIX\\DLL\\DKPAIRPG.DLL",
            "E:\\HALVIX\\HELP\\PELVOR.000 E:\\HALVIX\\HELP\\PELVOR.HLP",
            "E:\\TOOLS\\GEMEL.000 E:\\TOOLS\\GEMEL.EXE",
        }));
    struct Expect {
        const char* path;
        const char* contents;
    };
    // GEMEL.EXE is expected in two places: the copy found in E:\TOOLS is updated, and the default
    // copy in E:\HALVIX is created as well. A driver differs in this, as the check for its default
    // path below shows.
    const Expect files[] = {
        { "E:\\DRIVERS\\PNTDD.SYS", "new PNTDD.SYS\n" },
        { "E:\\DRIVERS\\PNTDD.002", "old driver" },
        { "E:\\DRIVERS\\PNTDD.000", "backup 0" },
        { "E:\\DRIVERS\\PNTDD.001", "backup 1" },
        { "E:\\HALVIX\\DLL\\DKSETUP.001", "old setup" },
        { "E:\\HALVIX\\DLL\\DKSETUP.000", "other file of the series" },
        { "E:\\HALVIX\\DLL\\DKPAIRPG.DLL", "new DKPAIRPG.DLL\n" },
        { "E:\\TOOLS\\GEMEL.000", "old tool" },
        { "E:\\HALVIX\\GEMEL.EXE", "new GEMEL.EXE\n" },
        { "E:\\HALVIX\\HELP\\PELVOR.000", "same date" },
    };
    for (const Expect& f : files)
        EXPECT_EQ(contents(f.path), f.contents) << f.path;
    EXPECT_FALSE(fs::exists(h.onDrive("E:\\HALVIX\\BOOT\\PNTDD.SYS"))) << "a loaded driver gets no default copy";
    std::vector<std::string> plan = planLines();
    ASSERT_FALSE(plan.empty());
    // The number in the plan is that of the backup to be made, here 2 for PNTDD.002.
    EXPECT_EQ(plan[0], " +   2 [   PNTDD.SYS] E:\\DRIVERS\\PNTDD.SYS");
}

TEST_F(Install, PlacesFoundTwiceOrInTwoPlaces)
{
    struct Case {
        const char* what;
        const char* config;
        std::vector<const char*> installed;
        std::vector<std::string> pntddPlan;
    };
    // The expected lines cover three rules: a place found both by CONFIG.SYS and by the search of
    // the root is planned once; two different places are both updated, the one from CONFIG.SYS
    // first; and a driver line whose directory exists decides the target even if the file is
    // missing there.
    const Case cases[] = {
        { "loaded from the root and found there", "DEVICE=E:\\PNTDD.SYS\r\n", { "E:\\PNTDD.SYS" },
            { " +   0 [   PNTDD.SYS] E:\\PNTDD.SYS" } },
        { "loaded from a directory and also in the root", "DEVICE=E:\\DRIVERS\\PNTDD.SYS /P\r\n",
            { "E:\\DRIVERS\\PNTDD.SYS", "E:\\PNTDD.SYS" },
            { " +   0 [   PNTDD.SYS] E:\\DRIVERS\\PNTDD.SYS", " +   0 [   PNTDD.SYS] E:\\PNTDD.SYS" } },
        { "a remark and a line without directory find nothing",
            "REM DEVICE=E:\\DRIVERS\\PNTDD.SYS\r\nDEVICE=PNTDD.SYS\r\n", { "E:\\DRIVERS\\PNTDD.SYS" },
            { " + NEW [   PNTDD.SYS] E:\\HALVIX\\BOOT\\PNTDD.SYS" } },
        { "a line naming a missing file in an existing directory", "DEVICE=E:\\DRIVERS\\PNTDD.SYS\r\n", {},
            { " + NEW [   PNTDD.SYS] E:\\DRIVERS\\PNTDD.SYS" } },
        { "a path without drive lies on the target drive", "DEVICE=\\DRIVERS\\PNTDD.SYS\r\n",
            { "E:\\DRIVERS\\PNTDD.SYS" }, { " +   0 [   PNTDD.SYS] E:\\DRIVERS\\PNTDD.SYS" } },
        // The search gives the path as the disk spells it; the entry's name
        // is the file name upper-cased, the target the path as found.
        { "found in the root under a lower-case name", "REM none\r\n", { "E:\\pntdd.sys" },
            { " +   0 [   PNTDD.SYS] E:\\pntdd.sys" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PelvorHarness fresh;
        // The directory is made for each case, since the case with a missing file depends on an
        // existing directory without the driver in it.
        fs::create_directories(fresh.drive('E') / "DRIVERS");
        fresh.writeConfigSys(c.config);
        for (const char* path : c.installed)
            PelvorHarness::writeFile(fresh.onDrive(path), "old", PelvorHarness::olderTime());
        PelvorHarness::writeFile(fresh.drive('E') / "R.RSP", "DRIVE=E:\n");
        RunResult r = fresh.run({ "/x", "/r:E:\\R.RSP" });
        EXPECT_EQ(r.exitCode, 0) << r.output;
        std::vector<std::string> pntdd;
        // The padded name in brackets keeps PNTDD2.SYS and USBPNTDD.SYS out of the result.
        // Collecting all matching lines, instead of looking for one, lets a doubled entry fail the
        // comparison.
        for (const std::string& line : fresh.logLines())
            if (line.find("[   PNTDD.SYS]") != std::string::npos)
                pntdd.push_back(line);
        EXPECT_EQ(pntdd, c.pntddPlan);
    }
}

// Backup numbers have three digits, so 000 to 999 is the whole series. Once it is full the file is
// still replaced, but with no backup and no list line, and the plan calls it NEW although a file
// was there. Its old contents cannot be restored from the list.
TEST_F(Install, AllThousandBackupNamesTakenOverwritesWithoutBackup)
{
    install("E:\\HALVIX\\DLL\\DKSETUP.DLL", "old setup", PelvorHarness::olderTime());
    for (int i = 0; i < 1000; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "E:\\HALVIX\\DLL\\DKSETUP.%03d", i);
        install(name, "backup", PelvorHarness::olderTime());
    }
    RunResult r = remote();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(contents("E:\\HALVIX\\DLL\\DKSETUP.DLL"), "new DKSETUP.DLL\n");
    EXPECT_EQ(contents("E:\\HALVIX\\DLL\\DKSETUP.999"), "backup");
    EXPECT_TRUE(h.listLines(0).empty());
    std::vector<std::string> plan = planLines();
    EXPECT_NE(std::find(plan.begin(), plan.end(), " + NEW [ DKSETUP.DLL] E:\\HALVIX\\DLL\\DKSETUP.DLL"), plan.end());
}

// An older file or one of equal date is replaced under the policies tried here; the policy matters
// once the installed file is newer. No setting acts like "no" and leaves that file alone while the
// run succeeds, "yes" replaces it with a backup, and "quit" ends the run with 1 before anything is
// copied.
TEST_F(Install, NewerInstalledFileUnderEachOverwritePolicy)
{
    struct Case {
        const char* overwrite;
        std::time_t installed;
        int exitCode;
        bool replaced;
        const char* planLine;
    };
    // Two seconds past the payload's time is newer; the last case uses exactly the payload's time
    // to show that "quit" does not stop on an equal date.
    const std::time_t newer = PelvorHarness::payloadTime() + 2;
    const Case cases[] = {
        { "", newer, 0, false, " -   0 [   GEMEL.EXE] E:\\TOOLS\\GEMEL.EXE" },
        { "OVERWRITE = no\n", newer, 0, false, " -   0 [   GEMEL.EXE] E:\\TOOLS\\GEMEL.EXE" },
        { "overwrite = Yes\n", newer, 0, true, " +   0 [   GEMEL.EXE] E:\\TOOLS\\GEMEL.EXE" },
        { "OVERWRITE = quit\n", newer, 1, false, nullptr },
        { "OVERWRITE = quit\n", PelvorHarness::payloadTime(), 0, true, " +   0 [   GEMEL.EXE] E:\\TOOLS\\GEMEL.EXE" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("response: ") + c.overwrite + " installed " + std::to_string(c.installed));
        PelvorHarness fresh;
        PelvorHarness::writeFile(fresh.onDrive("E:\\TOOLS\\GEMEL.EXE"), "installed", c.installed);
        PelvorHarness::writeFile(fresh.drive('E') / "R.RSP", std::string("DRIVE = E:\n") + c.overwrite);
        // Taken after the response file is written, so that the file does not count as a change.
        // The log lies on drive C and so does not disturb the comparison either.
        auto before = PelvorHarness::snapshot(fresh.drive('E'));
        RunResult r = fresh.run({ "/x", "/r:E:\\R.RSP" });
        EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
        EXPECT_EQ(PelvorHarness::readFile(fresh.onDrive("E:\\TOOLS\\GEMEL.EXE")),
            c.replaced ? "new GEMEL.EXE\n" : "installed");
        EXPECT_EQ(fs::exists(fresh.onDrive("E:\\TOOLS\\GEMEL.000")), c.replaced) << "no backup of a file left in place";
        // A case without a plan line is the one that quits: its message is looked for in the
        // output, and drive E must be exactly as before.
        if (c.planLine) {
            auto log = fresh.logLines();
            EXPECT_NE(std::find(log.begin(), log.end(), c.planLine), log.end()) << fresh.readFile(fresh.logFile());
        } else {
            EXPECT_NE(r.output.find("The installed file E:\\TOOLS\\GEMEL.EXE is newer"), std::string::npos) << r.output;
            EXPECT_NE(r.output.find("Cancelled: nothing more was changed."), std::string::npos) << r.output;
            EXPECT_EQ(PelvorHarness::snapshot(fresh.drive('E')), before) << "quit copies nothing";
        }
    }
}

TEST_F(Install, FileInUseIsReplacedAsAModuleKeepingItsOldContents)
{
    install("E:\\DRIVERS\\PNTDD.SYS", "running driver", PelvorHarness::olderTime());
    HeldFile holder(h.prefix(), "E:\\DRIVERS\\PNTDD.SYS");
    // Without the file really held open the run would be an ordinary update and the test would
    // prove nothing, so it stops here.
    ASSERT_TRUE(holder.held());
    RunResult r = remote();
    // The holder reads from its handle when released, after the run. That it still gets the old
    // bytes shows that the open file was moved to its backup name and not written over.
    EXPECT_EQ(holder.release(), "running driver") << "the user of the old file is not disturbed";
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(contents("E:\\DRIVERS\\PNTDD.SYS"), "new PNTDD.SYS\n");
    EXPECT_EQ(contents("E:\\DRIVERS\\PNTDD.000"), "running driver");
    auto log = h.logLines();
    auto at = std::find(log.begin(), log.end(), "   Target:E:\\DRIVERS\\PNTDD.SYS");
    ASSERT_NE(at, log.end());
    ASSERT_LT(at + 2, log.end());
    // In a file's block of the log the backup line follows the target, and the line after that
    // says how the file was replaced, hence the offset of 2.
    EXPECT_EQ(*(at + 2), "   Update locked file");
    EXPECT_EQ(h.listLines(0).at(0), "E:\\DRIVERS\\PNTDD.000 E:\\DRIVERS\\PNTDD.SYS");
}

TEST_F(Install, HostVersionDecidesWhatIsRefused)
{
    struct Case {
        const char* version;
        const char* revision;
        bool refused;
    };
    // The lowest accepted host is 20.40 at revision 9.29. The revision counts only at 20.40
    // itself: 20.30 is refused even at 99.0, while 20.45 passes at 0.0. 21.0 passes although its
    // minor number is below 40, so the major number is compared first.
    const Case cases[] = {
        { "20.40", "9.28", true },
        { "20.40", "9.29", false },
        { "20.30", "99.0", true },
        { "20.45", "0.0", false },
        { "21.0", "0.0", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " revision " + c.revision);
        PelvorHarness fresh;
        fresh.setSystem(c.version, c.revision);
        PelvorHarness::writeFile(fresh.drive('E') / "R.RSP", "DRIVE=E:\n");
        RunResult r = fresh.run({ "/x", "/r:E:\\R.RSP" });
        // Both lines are searched as one string, so the message must directly follow the version
        // that was found.
        std::string refusal = std::string("Halvix version ") + c.version + " revision " + c.revision
            + "\nThis Halvix version is not supported.\n";
        EXPECT_EQ(r.exitCode, c.refused ? 1 : 0) << r.output;
        EXPECT_EQ(r.output.find(refusal) != std::string::npos, c.refused) << r.output;
        EXPECT_EQ(fs::exists(fresh.logFile()), !c.refused) << "a refused run writes no log";
    }
}

TEST_F(Install, TwoRunsAppendTwoLogsAndNumberTheirLists)
{
    install("E:\\HALVIX\\DLL\\DKSETUP.DLL", "old setup", PelvorHarness::olderTime());
    ASSERT_EQ(remote().exitCode, 0);
    ASSERT_EQ(remote().exitCode, 0);
    std::vector<std::string> starts;
    auto log = h.logLines();
    // Each header line marks the start of one run's log. The next line is cut to 28 characters,
    // the length of "Installer v1.0.0 build date:", which leaves out the date itself; a header at
    // the very end gives an empty string instead of reading past the log.
    for (std::size_t i = 0; i < log.size(); ++i)
        if (log[i] == "Pelvor installation logfile.")
            starts.push_back(i + 1 < log.size() ? log[i + 1].substr(0, 28) : "");
    EXPECT_EQ(starts, (std::vector<std::string> { "Installer v1.0.0 build date:", "Installer v1.0.0 build date:" }));
    EXPECT_EQ(log.front(), "Pelvor installation logfile.");
    EXPECT_EQ(h.listLines(0), std::vector<std::string> { "E:\\HALVIX\\DLL\\DKSETUP.000 E:\\HALVIX\\DLL\\DKSETUP.DLL" });
    // The second run finds every file of the first at the payload's date,
    // which replaces it: seven backups, the DLL's the second of its series.
    auto second = h.listLines(1);
    EXPECT_EQ(second.size(), 7u);
    EXPECT_NE(std::find(second.begin(), second.end(), "E:\\HALVIX\\DLL\\DKSETUP.001 E:\\HALVIX\\DLL\\DKSETUP.DLL"),
        second.end());
}

// Each case breaks one thing that set-up needs and expects exit code 1, the given message, no
// closing success line and an unchanged drive E. So a failure found during set-up must leave
// neither a new file nor a started list behind.
TEST_F(Install, FailuresReportAndChangeNothing)
{
    struct Case {
        const char* what;
        std::function<void(PelvorHarness&)> prepare;
        std::vector<std::string> args;
        std::string shown;
        // False for the two cases that end before there is a log to write to: the missing message
        // file and the log that cannot be opened.
        bool inLog;
    };
    const std::string response = "/r:E:\\R.RSP";
    const Case cases[] = {
        { "message file missing",
            [](PelvorHarness& f) {
                // The program is copied alone into a directory of its own, away from its message
                // file, and run from there.
                fs::create_directories(f.root() / "bin");
                fs::copy_file(f.binary(), f.root() / "bin" / "pelvor");
                f.useBinary(f.root() / "bin" / "pelvor");
            },
            { "/x", response }, "Message file: pelvor.msg not found!\n", false },
        { "log cannot be opened", [](PelvorHarness& f) { fs::remove_all(f.drive('C') / "HALVIX"); }, { "/x", response },
            "Cannot open the log file C:\\HALVIX\\pelvor.log RC=", false },
        { "response file missing", [](PelvorHarness&) {}, { "/x", "/r:E:\\NONE.RSP" }, "Cannot open E:\\NONE.RSP.\n",
            true },
        { "overwrite not yes, no or quit",
            [](PelvorHarness& f) { PelvorHarness::writeFile(f.drive('E') / "R.RSP", "DRIVE=E:\nOVERWRITE = maybe\n"); },
            { "/x", response }, "Error: OVERWRITE = ? (yes|no|quit)\n", true },
        { "lower-case drive option", [](PelvorHarness&) {}, { "/d:e:" }, "Error: DRIVE = ?(c:|d:|..)\n", true },
        { "response drive without colon",
            [](PelvorHarness& f) { PelvorHarness::writeFile(f.drive('E') / "R.RSP", "DRIVE = E\n"); },
            { "/x", response }, "Error: DRIVE = ?(c:|d:|..)\n", true },
        { "list file cannot be created", [](PelvorHarness& f) { fs::remove_all(f.drive('E') / "HALVIX"); },
            { "/x", response }, "Cannot create E:\\HALVIX\\pelvlst.000.\n", true },
        { "payload file missing", [](PelvorHarness& f) { fs::remove(f.payload() / "GEMEL.EXE"); }, { "/x", response },
            "GEMEL.EXE cannot be opened.\n", true },
        { "boot configuration file missing", [](PelvorHarness& f) { fs::remove(f.drive('E') / "CONFIG.SYS"); },
            { "/x", response }, "Cannot open E:\\CONFIG.SYS.\n", true },
        { "default target cannot be created",
            [](PelvorHarness& f) { fs::remove_all(f.drive('E') / "HALVIX" / "BOOT"); }, { "/x", response },
            "Cannot create E:\\HALVIX\\BOOT\\PNTDD2.SYS.\n", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PelvorHarness fresh;
        // Written before prepare, so that a case can replace it with a faulty response file.
        PelvorHarness::writeFile(fresh.drive('E') / "R.RSP", "DRIVE = E:\n");
        c.prepare(fresh);
        // The snapshot has to follow prepare, which itself removes or writes files on drive E in
        // several cases.
        auto before = PelvorHarness::snapshot(fresh.drive('E'));
        RunResult r = fresh.run(c.args);
        EXPECT_EQ(r.exitCode, 1) << r.output;
        EXPECT_NE(r.output.find(c.shown), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("Pelvor has finished."), std::string::npos) << r.output;
        EXPECT_EQ(PelvorHarness::snapshot(fresh.drive('E')), before);
        if (c.inLog) {
            std::string log = PelvorHarness::readFile(fresh.logFile());
            EXPECT_NE(log.find(c.shown), std::string::npos) << log;
        }
    }
}

TEST_F(Install, FailedCopyIsReportedAndTheRunFails)
{
    install("E:\\DRIVERS\\PNTDD.SYS", "old driver", PelvorHarness::olderTime());
    PelvorHarness::writeFile(h.drive('E') / "R.RSP", "DRIVE = E:\n");
    // The harness is called directly because remote() takes no environment. "DosCopy:1" makes the
    // first copy call fail, which happens after the old driver was moved to PNTDD.000, so the
    // program has to move it back.
    RunResult r = h.run({ "/x", "/r:E:\\R.RSP" }, "", { { "HALVIX_FAULT", "DosCopy:1" } });
    EXPECT_EQ(r.exitCode, 1);
    for (const char* line : { "Error: DosCopy RC=5\n", "Cannot copy or replace E:\\DRIVERS\\PNTDD.SYS.\n",
             "The installation did not complete; see the log file.\n" })
        EXPECT_NE(r.output.find(line), std::string::npos) << line << " in\n" << r.output;
    EXPECT_EQ(contents("E:\\DRIVERS\\PNTDD.SYS"), "old driver") << "the moved file is put back";
    EXPECT_FALSE(fs::exists(h.onDrive("E:\\DRIVERS\\PNTDD.000")));
    // The line goes to the list before the move; a restore passes over it,
    // since its backup was never made.
    EXPECT_EQ(h.listLines(0), std::vector<std::string> { "E:\\DRIVERS\\PNTDD.000 E:\\DRIVERS\\PNTDD.SYS" });
}

TEST_F(Install, ResponseFileWhosePathHoldsABlank)
{
    // As a user types it in a shell: the shell takes the quotes, the host
    // gives the blank back quoted in the program's command line.
    fs::create_directories(h.drive('E') / "my files");
    // The path is passed as a single argument; if it were split at the blank, the program would
    // look for E:\my and fail to open its response file.
    PelvorHarness::writeFile(h.drive('E') / "my files" / "A.RSP", "DRIVE = E:\n");
    RunResult r = h.run({ "/x", "/r:E:\\my files\\A.RSP" });
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(fs::exists(h.drive('E') / "HALVIX" / "GEMEL.EXE")) << r.output;
}

// Under a file-size limit a copy that would pass it fails as on a full disk:
// reported with the return code, the run ends with 1, not by a signal.
TEST_F(Install, AFileSizeLimitIsReportedAsAFullDisk)
{
    h.writeConfigSys("REM nothing of the package yet\r\n");
    // 64 KiB is eight times the limit of 16 * 512 = 8192 bytes set below, so this copy must fail.
    // It keeps the payload's date.
    PelvorHarness::writeFile(h.payload() / "PNTDD.SYS", std::string(64 * 1024, 'x'), PelvorHarness::payloadTime());
    // 16 blocks of 512 bytes: the log and the small files fit, the driver
    // does not.
    fs::path limited = h.root() / "limited-pelvor";
    // The limit is set in a shell that then replaces itself with the program, so it applies to
    // that process and a signal would be seen as the program's own. Exit code 99 tells a limit
    // that could not be set from the expected failure with 1.
    PelvorHarness::writeFile(
        limited, "#!/bin/sh\nulimit -f 16 || exit 99\nexec '" + h.binary().string() + "' \"$@\"\n");
    fs::permissions(limited, fs::perms::owner_all);
    h.useBinary(limited);
    RunResult r = remote();
    // By default a process that writes past its file-size limit is killed by SIGXFSZ; a signal of
    // 0 shows that the write came back as an error instead.
    EXPECT_EQ(r.signal, 0) << r.output;
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("RC=112"), std::string::npos) << r.output;
    // The copy goes through a temporary file: the new target is whole or absent.
    EXPECT_FALSE(fs::exists(h.onDrive("E:\\HALVIX\\BOOT\\PNTDD.SYS")));
}

// The host keeps descriptors of the files it has used for their share
// locks; under a low descriptor limit it lets them go instead of failing
// an open. An update of every payload file, each with backups beside it,
// uses more of them than the limit allows.
TEST_F(Install, AnUpdateWorksUnderALowDescriptorLimit)
{
    h.writeConfigSys("REM nothing of the package yet\r\n");
    const char* targets[] = { "E:\\HALVIX\\BOOT\\PNTDD.SYS", "E:\\HALVIX\\BOOT\\PNTDD2.SYS",
        "E:\\HALVIX\\BOOT\\USBPNTDD.SYS", "E:\\HALVIX\\DLL\\DKSETUP.DLL", "E:\\HALVIX\\DLL\\DKSETRES.DLL",
        "E:\\HALVIX\\HELP\\PELVOR.HLP", "E:\\HALVIX\\GEMEL.EXE" };
    for (const char* target : targets) {
        std::string base(target);
        // Cuts the extension but keeps the dot: "PNTDD.SYS" becomes "PNTDD.", and the loop adds
        // 000 to 007. One digit after "00" is enough because n stays below 8.
        base.resize(base.size() - 3);
        for (int n = 0; n < 8; ++n)
            install(base + "00" + std::to_string(n), "backup", PelvorHarness::olderTime());
        install(target, "old", PelvorHarness::olderTime());
    }
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers' runtime needs descriptors of its own (a check of a
    // type's vtable makes a pipe to test the memory): a few more than the
    // install itself.
    h.limitDescriptors(20);
#else
    // Seven targets with eight backups each make 63 files, far more than 16 descriptors, so
    // keeping one for each file could not work.
    h.limitDescriptors(16);
#endif
    RunResult r = remote();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    for (const char* target : targets) {
        std::string name(target);
        name = name.substr(name.rfind('\\') + 1);
        EXPECT_EQ(contents(target), "new " + name + "\n") << target;
    }
    // One line for each target shows that no backup was skipped under the limit.
    EXPECT_EQ(h.listLines(0).size(), std::size(targets));
}

} // namespace
} // namespace pelvor::test
