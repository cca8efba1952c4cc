/*
 * Stops an install or a restore at each of its file calls in turn and checks that no original file
 * is lost. A first, undisturbed run logs its calls; for each logged call a fresh drive is built,
 * its files are recorded, and the run is repeated with that call made to fail or to kill the
 * process. The originals must then be at their places or under listed backups, and restoring from
 * the lists must bring them back. One library is held open during the runs, so that replacing a
 * module in use is covered too.
 */
#include "FaultScenario.h"

#include "HeldFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <sstream>

namespace pelvor::test {

namespace {

// The list files name targets in host form, so DRIVERS/PNTDD.SYS has to become
// E:\DRIVERS\PNTDD.SYS before it can be looked up among them.
std::string hostPath(const std::string& relative)
{
    std::string path = "E:\\" + relative;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

} // namespace

void prepareFaultDrive(PelvorHarness& h)
{
    h.writeConfigSys("DEVICE=E:\\DRIVERS\\PNTDD.SYS /P\r\nSET PATH=E:\\TOOLS;E:\\HALVIX\r\n");
    const std::time_t old = PelvorHarness::olderTime();
    // The length is given because the content has a zero byte inside: 6 + 1 + 2 = 9 bytes. Without
    // it the string would end after the first six.
    PelvorHarness::writeFile(h.onDrive("E:\\DRIVERS\\PNTDD.SYS"), std::string("driver\0v1", 9), old);
    PelvorHarness::writeFile(h.onDrive("E:\\DRIVERS\\PNTDD.000"), "older backup", old);
    PelvorHarness::writeFile(h.onDrive("E:\\HALVIX\\DLL\\DKSETUP.DLL"), "setup v1", old);
    PelvorHarness::writeFile(h.onDrive("E:\\HALVIX\\DLL\\DKPAIRPG.DLL"), "page v1", old);
    PelvorHarness::writeFile(h.onDrive("E:\\TOOLS\\GEMEL.EXE"), "tool v1", old);
    PelvorHarness::writeFile(h.onDrive("E:\\TOOLS\\PELVOR.HLP"), "newer help", PelvorHarness::newerTime());
    PelvorHarness::writeFile(h.drive('E') / "R.RSP", "DRIVE = E:\nOVERWRITE = no\n");
}

RunResult runWithFileInUse(
    const PelvorHarness& h, const std::vector<std::string>& args, const std::map<std::string, std::string>& env)
{
    HeldFile holder(h.prefix(), FileInUse);
    EXPECT_TRUE(holder.held());
    return h.run(args, "", env);
}

std::vector<HostCall> callsOfARun(const PelvorHarness& h, const std::vector<std::string>& args)
{
    fs::path log = h.root() / "calls.log";
    // Removed first, so that a log left over cannot be taken for this run's if the run writes
    // none.
    fs::remove(log);
    RunResult r = runWithFileInUse(h, args, { { "HALVIX_FAULT_LOG", log.string() } });
    EXPECT_EQ(r.exitCode, 0) << r.output;
    std::vector<HostCall> calls;
    std::istringstream in(PelvorHarness::readFile(log));
    HostCall call;
    while (in >> call.name >> call.nth)
        calls.push_back(call);
    fs::remove(log);
    return calls;
}

std::map<std::string, std::string> listedBackups(const PelvorHarness& h, std::vector<std::string>& lists)
{
    std::map<std::string, std::string> backups;
    for (int n = 0; n < 1000; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "E:\\HALVIX\\pelvlst.%03d", n);
        if (!fs::exists(h.onDrive(name)))
            break;
        lists.push_back(name);
        for (const std::string& line : h.listLines(n)) {
            std::size_t blank = line.find(' ');
            // Keyed by target, with the backup as the value; the line is split at its first blank.
            // Lists are read from 000 upward, so when two name the same target the newer one's
            // backup wins.
            backups[line.substr(blank + 1)] = line.substr(0, blank);
        }
    }
    return backups;
}

void expectNothingLost(
    const PelvorHarness& h, const std::map<std::string, std::string>& originals, const std::string& output)
{
    std::vector<std::string> lists;
    const auto backups = listedBackups(h, lists);
    for (const auto& [relative, bytes] : originals) {
        const std::string target = hostPath(relative);
        SCOPED_TRACE(target);
        fs::path at = h.drive('E') / relative;
        // Checked first because a file that the run never touched has no backup. A file with other
        // bytes is treated like a missing one and must be listed.
        if (fs::exists(at) && PelvorHarness::readFile(at) == bytes)
            continue;
        auto listed = backups.find(target);
        ASSERT_NE(listed, backups.end()) << "neither at its place nor under a listed backup\n" << output;
        fs::path backup = h.onDrive(listed->second);
        ASSERT_TRUE(fs::exists(backup)) << "the listed backup " << listed->second << " is missing\n" << output;
        EXPECT_EQ(PelvorHarness::readFile(backup), bytes);
    }
}

void expectEveryPlaceStillHeld(
    const PelvorHarness& h, const std::map<std::string, std::string>& originals, const std::string& output)
{
    for (const auto& [relative, bytes] : originals) {
        SCOPED_TRACE(hostPath(relative));
        fs::path at = h.drive('E') / relative;
        ASSERT_TRUE(fs::exists(at)) << "the original name is empty: the installed file was not moved back\n" << output;
        std::string const now = PelvorHarness::readFile(at);
        // The payload is searched by file name alone: DRIVERS/PNTDD.SYS is compared with PNTDD.SYS
        // in the payload directory. A file that the payload lacks must still have its original
        // bytes.
        fs::path const payload = h.payload() / fs::path(relative).filename();
        bool const replaced = fs::exists(payload) && now == PelvorHarness::readFile(payload);
        EXPECT_TRUE(now == bytes || replaced) << "neither the original bytes nor the new file's\n" << output;
    }
}

void expectRestoreBringsBack(
    const PelvorHarness& h, const std::vector<std::string>& lists, const std::map<std::string, std::string>& originals)
{
    // Newest first, because a later run's backups hold what an earlier run had left, so the oldest
    // must be put back last. With no list, as after a stop before one was written, nothing is
    // restored and the drive must already match.
    for (auto list = lists.rbegin(); list != lists.rend(); ++list) {
        RunResult restored = runWithFileInUse(h, { "/x", "/a:d", "/r:E:\\R.RSP", "/s:" + *list }, {});
        EXPECT_EQ(restored.exitCode, 0) << *list << "\n" << restored.output;
    }
    for (const auto& [relative, bytes] : originals) {
        SCOPED_TRACE(relative);
        EXPECT_EQ(PelvorHarness::readFile(h.drive('E') / relative), bytes);
    }
}

namespace {

// The calls of a run on a drive made ready by setUp.
std::vector<HostCall> callsAfter(const std::function<void(PelvorHarness&)>& setUp, const std::vector<std::string>& args)
{
    PelvorHarness h;
    setUp(h);
    return callsOfARun(h, args);
}

} // namespace

void expectInstallStoppedAtAnyCallLosesNothing(const StopMode& mode)
{
    const std::vector<HostCall> calls = callsAfter(prepareFaultDrive, RemoteInstall);
    ASSERT_FALSE(calls.empty()) << "the fault log names no call";
    // Without these three the loop below could pass without ever stopping a move, a module
    // replacement or a copy.
    for (const char* needed : { "DosMove", "DosReplaceModule", "DosCopy" }) {
        EXPECT_NE(
            std::find_if(calls.begin(), calls.end(), [&](const HostCall& c) { return c.name == needed; }), calls.end())
            << "the install makes no " << needed;
    }

    for (const HostCall& call : calls) {
        SCOPED_TRACE(std::string(mode.variable) + "=" + call.entry());
        PelvorHarness h;
        prepareFaultDrive(h);
        const auto originals = PelvorHarness::snapshot(h.drive('E'));
        RunResult r = runWithFileInUse(h, RemoteInstall, { { mode.variable, call.entry() } });
        // Shows that the kill really took place or, with signal 0, that the failed call did not
        // crash the run.
        ASSERT_EQ(r.signal, mode.signal) << r.output;
        if (mode.signal == 0) {
            ASSERT_TRUE(r.exitCode == 0 || r.exitCode == 1) << r.output;
        }
        expectNothingLost(h, originals, r.output);
        // A killed process cannot move a file back from its backup name, so an empty place is
        // accepted after a kill.
        if (mode.signal == 0)
            expectEveryPlaceStillHeld(h, originals, r.output);
        std::vector<std::string> lists;
        listedBackups(h, lists);
        expectRestoreBringsBack(h, lists, originals);
    }
}

namespace {

// The fault drive after a complete install; its originals as they were
// before it.
std::map<std::string, std::string> installed(PelvorHarness& h)
{
    prepareFaultDrive(h);
    auto originals = PelvorHarness::snapshot(h.drive('E'));
    RunResult r = runWithFileInUse(h, RemoteInstall, {});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return originals;
}

} // namespace

void expectRestoreStoppedAtAnyCallLosesNothing(const StopMode& mode)
{
    const std::vector<HostCall> calls = callsAfter([](PelvorHarness& h) { installed(h); }, RestoreFirstList);
    ASSERT_FALSE(calls.empty()) << "the fault log names no call";

    for (const HostCall& call : calls) {
        SCOPED_TRACE(std::string(mode.variable) + "=" + call.entry());
        PelvorHarness h;
        const auto originals = installed(h);
        RunResult r = runWithFileInUse(h, RestoreFirstList, { { mode.variable, call.entry() } });
        ASSERT_EQ(r.signal, mode.signal) << r.output;
        if (mode.signal == 0) {
            ASSERT_TRUE(r.exitCode == 0 || r.exitCode == 1) << r.output;
        }
        // A restore stopped halfway leaves some originals in place and others under their backups,
        // and this check accepts both.
        expectNothingLost(h, originals, r.output);
        if (mode.signal == 0)
            expectEveryPlaceStillHeld(h, originals, r.output);
        // The same list is restored once more on a drive that may be half restored, so files that
        // are already back must not make the second run fail.
        expectRestoreBringsBack(h, { "E:\\HALVIX\\pelvlst.000" }, originals);
    }
}

} // namespace pelvor::test
