// The drive of the fault and kill tests and the checks they share: after a
// run that failed or was killed at any call, every original file is at its
// place or under a backup that a list file names, and restoring from the
// lists brings every original back byte for byte.
#pragma once

#include "PelvorHarness.h"

#include <csignal>
#include <map>
#include <string>
#include <vector>

namespace pelvor::test {

// Files to update (one with a backup series begun, one in use), one newer
// file left in place, new files, a boot configuration to scan, and a
// response file.
void prepareFaultDrive(PelvorHarness& h);

inline const std::vector<std::string> RemoteInstall { "/x", "/r:E:\\R.RSP" };
inline const std::vector<std::string> RestoreFirstList { "/x", "/a:d", "/r:E:\\R.RSP", "/s:E:\\HALVIX\\pelvlst.000" };

struct HostCall {
    std::string name;
    unsigned nth = 0;
    std::string entry() const { return name + ":" + std::to_string(nth); }
};

// How a run is stopped at one call: the call fails, or the process is
// killed there.
struct StopMode {
    const char* variable;
    int signal;
};
inline const StopMode StopModes[] = { { "HALVIX_FAULT", 0 }, { "HALVIX_KILL_AT", SIGKILL } };

// Held open by another process during every run of these tests, as a
// running program holds its library: it is replaced as a module.
inline constexpr const char* FileInUse = "E:\\HALVIX\\DLL\\DKSETUP.DLL";

// A run of pelvor while FileInUse is held open.
RunResult runWithFileInUse(
    const PelvorHarness& h, const std::vector<std::string>& args, const std::map<std::string, std::string>& env);

// Every host file call that a run makes, as HALVIX_FAULT_LOG lists them.
std::vector<HostCall> callsOfARun(const PelvorHarness& h, const std::vector<std::string>& args);

// backup -> target of every line of the list files E:\HALVIX\pelvlst.NNN;
// the names of those lists, oldest first.
std::map<std::string, std::string> listedBackups(const PelvorHarness& h, std::vector<std::string>& lists);

// Every original (relative path -> bytes) is at its place or under a
// listed backup.
void expectNothingLost(
    const PelvorHarness& h, const std::map<std::string, std::string>& originals, const std::string& output);

// After a run that failed (not one that was killed) every original name
// still holds a file, its original bytes or those of the new file that
// replaced it: a copy that failed after the installed file went to its
// backup name moved it back.
void expectEveryPlaceStillHeld(
    const PelvorHarness& h, const std::map<std::string, std::string>& originals, const std::string& output);

// Restores from every list, newest first, and compares every original.
void expectRestoreBringsBack(
    const PelvorHarness& h, const std::vector<std::string>& lists, const std::map<std::string, std::string>& originals);

// A remote install stopped at each of its file calls in turn, each in a
// fresh copy of the drive: nothing is lost, and the lists restore it all.
void expectInstallStoppedAtAnyCallLosesNothing(const StopMode& mode);

// A restore (after a complete install) stopped at each of its file calls in
// turn: nothing is lost, and the restore run again brings it all back.
void expectRestoreStoppedAtAnyCallLosesNothing(const StopMode& mode);

} // namespace pelvor::test
