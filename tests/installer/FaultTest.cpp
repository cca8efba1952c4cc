// Nothing is lost when a host call fails: every file call that a remote
// install makes fails in turn, each in a fresh copy of the drive; after each
// run every original file is at its place or under a backup name that a
// list file records, and a restore from those lists brings every original
// back byte for byte.
#include "PelvorHarness.h"

#include <gtest/gtest.h>

#include <sstream>

namespace pelvor::test {
namespace {

// The drive: files to update (one of them with a backup series begun), one
// newer file left in place, new files, and a boot configuration to scan.
void prepare(PelvorHarness& h)
{
    h.writeConfigSys("DEVICE=E:\\DRIVERS\\PNTDD.SYS /P\r\nSET PATH=E:\\TOOLS;E:\\HALVIX\r\n");
    const std::time_t old = PelvorHarness::olderTime();
    PelvorHarness::writeFile(h.onDrive("E:\\DRIVERS\\PNTDD.SYS"), std::string("driver\0v1", 9), old);
    PelvorHarness::writeFile(h.onDrive("E:\\DRIVERS\\PNTDD.000"), "older backup", old);
    PelvorHarness::writeFile(h.onDrive("E:\\HALVIX\\DLL\\DKSETUP.DLL"), "setup v1", old);
    PelvorHarness::writeFile(h.onDrive("E:\\HALVIX\\DLL\\DKPAIRPG.DLL"), "page v1", old);
    PelvorHarness::writeFile(h.onDrive("E:\\TOOLS\\GEMEL.EXE"), "tool v1", old);
    PelvorHarness::writeFile(h.onDrive("E:\\TOOLS\\PELVOR.HLP"), "newer help", PelvorHarness::newerTime());
    PelvorHarness::writeFile(h.drive('E') / "R.RSP", "DRIVE = E:\nOVERWRITE = no\n");
}

const std::vector<std::string> installArgs { "/x", "/r:E:\\R.RSP" };

struct Call {
    std::string name;
    unsigned nth;
};

// Every call of a run, as the fault log lists them ("DosCopy 2").
std::vector<Call> callsOfARun()
{
    PelvorHarness h;
    prepare(h);
    fs::path log = h.root() / "calls.log";
    RunResult r = h.run(installArgs, "", { { "HALVIX_FAULT_LOG", log.string() } });
    EXPECT_EQ(r.exitCode, 0) << r.output;
    std::vector<Call> calls;
    std::istringstream in(PelvorHarness::readFile(log));
    Call call;
    while (in >> call.name >> call.nth)
        calls.push_back(call);
    return calls;
}

// backup -> target of every line of every list file on E:.
std::map<std::string, std::string> listedBackups(const PelvorHarness& h, std::vector<std::string>& lists)
{
    std::map<std::string, std::string> backups;
    for (int n = 0; n < 1000; ++n) {
        std::vector<std::string> lines = h.listLines(n);
        char name[32];
        std::snprintf(name, sizeof name, "E:\\HALVIX\\pelvlst.%03d", n);
        if (!fs::exists(h.onDrive(name)))
            break;
        lists.push_back(name);
        for (const std::string& line : lines) {
            std::size_t blank = line.find(' ');
            backups[line.substr(blank + 1)] = line.substr(0, blank);
        }
    }
    return backups;
}

std::string hostPath(const std::string& relative)
{
    std::string path = "E:\\" + relative;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

TEST(Fault, EveryFailingCallLosesNothingAndTheListRestoresEverything)
{
    const std::vector<Call> calls = callsOfARun();
    ASSERT_FALSE(calls.empty()) << "the fault log names no call";
    bool sawCopy = false;
    for (const Call& call : calls)
        sawCopy = sawCopy || call.name == "DosCopy";
    EXPECT_TRUE(sawCopy);

    for (const Call& call : calls) {
        const std::string fault = call.name + ":" + std::to_string(call.nth);
        SCOPED_TRACE(fault);
        PelvorHarness h;
        prepare(h);
        const auto originals = PelvorHarness::snapshot(h.drive('E'));
        RunResult r = h.run(installArgs, "", { { "HALVIX_FAULT", fault } });
        ASSERT_TRUE(r.exitCode == 0 || r.exitCode == 1) << r.output;

        std::vector<std::string> lists;
        const auto backups = listedBackups(h, lists);
        for (const auto& [relative, bytes] : originals) {
            const std::string target = hostPath(relative);
            SCOPED_TRACE(target);
            fs::path at = h.drive('E') / relative;
            if (fs::exists(at) && PelvorHarness::readFile(at) == bytes)
                continue;
            auto listed = backups.find(target);
            ASSERT_NE(listed, backups.end()) << "neither at its place nor under a listed backup\n" << r.output;
            EXPECT_EQ(PelvorHarness::readFile(h.onDrive(listed->second)), bytes);
        }

        for (auto list = lists.rbegin(); list != lists.rend(); ++list) {
            RunResult restored = h.run({ "/x", "/a:d", "/r:E:\\R.RSP", "/s:" + *list });
            EXPECT_EQ(restored.exitCode, 0) << restored.output;
        }
        for (const auto& [relative, bytes] : originals) {
            SCOPED_TRACE(relative);
            EXPECT_EQ(PelvorHarness::readFile(h.drive('E') / relative), bytes);
        }
    }
}

} // namespace
} // namespace pelvor::test
