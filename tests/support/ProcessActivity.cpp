/*
 * Reads the text files under /proc and adds up their figures in an Activity. Switches and
 * schedstat times are gathered thread by thread, while the tick-based processor time comes from a
 * single stat file, that of the process or that of the one thread.
 */
#include "tests/support/ProcessActivity.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace hx::test {

namespace {

// A file that cannot be opened gives an empty string, from which the callers below get zeros; a
// thread may end between being listed and being read.
std::string readAll(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

long switchesIn(const std::filesystem::path& statusFile)
{
    std::istringstream status(readAll(statusFile));
    long total = 0;
    for (std::string line; std::getline(status, line);) {
        // The text matches both the voluntary and the nonvoluntary line of the status file, so the
        // total holds the two together.
        if (line.find("ctxt_switches:") != std::string::npos)
            total += std::stol(line.substr(line.find(':') + 1));
    }
    return total;
}

// The first two fields of schedstat: time on a processor and time waiting
// for one, in nanoseconds.
void addSchedstat(const std::filesystem::path& schedstatFile, Activity& sum)
{
    std::istringstream in(readAll(schedstatFile));
    double runNs = 0;
    double waitNs = 0;
    in >> runNs >> waitNs;
    sum.runMs += runNs / 1e6;
    sum.waitMs += waitNs / 1e6;
}

// Fields 14 and 15 of a stat line (utime, stime), counted after the
// command name's closing parenthesis, which may hold blanks itself.
double cpuMsIn(const std::filesystem::path& statFile)
{
    std::string stat = readAll(statFile);
    // The last parenthesis is the right one, since the command name may contain some itself.
    auto close = stat.rfind(')');
    if (close == std::string::npos)
        return 0;
    // Skips the parenthesis and the blank after it, so the first word read is field 3, where the
    // loop starts counting.
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i >= 14)
            ticks += std::stod(field);
    }
    // Ticks become milliseconds: at 100 ticks per second, 250 ticks are 2500 ms.
    return ticks * 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

void addThread(const std::filesystem::path& task, Activity& sum)
{
    sum.wakeUps += switchesIn(task / "status");
    addSchedstat(task / "schedstat", sum);
}

} // namespace

Activity processActivity(pid_t pid)
{
    Activity sum;
    std::filesystem::path proc = "/proc/" + std::to_string(pid);
    // With an error code the iterator does not throw when the process is gone but starts at its
    // end, so the loop is skipped.
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator(proc / "task", ec))
        addThread(task.path(), sum);
    sum.cpuMs = cpuMsIn(proc / "stat");
    return sum;
}

Activity threadActivity(pid_t pid, pid_t tid)
{
    Activity one;
    std::filesystem::path task = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid);
    addThread(task, one);
    one.cpuMs = cpuMsIn(task / "stat");
    return one;
}

} // namespace hx::test
