#include "CommandInterpreter.h"

#include <halvix/host/Descriptor.h>

#include "ChildProcess.h"

#include <halvix/host/SystemValues.h>

#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <sstream>

namespace hx {

namespace {

std::string trimmed(const std::string& s)
{
    size_t first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    size_t last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

} // namespace

std::string CommandInterpreter::versionText(bool revision)
{
    // No warning of a bad value goes into the output: a program that reads
    // it has the command's standard error on the same pipe.
    VersionPair version = SystemValues::version(SystemValues::Warn::No);
    std::string text
        = "\r\nThe Halvix Version is " + std::to_string(version.high) + "." + std::to_string(version.low) + "\r\n";
    if (revision) {
        // The revision is the last number of the output: callers take it
        // from the end.
        VersionPair r = SystemValues::revision(SystemValues::Warn::No);
        text += "Revision " + std::to_string(r.high) + "." + std::to_string(r.low) + "\r\n";
    }
    return text;
}

int CommandInterpreter::runBuiltinVer(const std::string& arguments)
{
    bool revision = false;
    std::istringstream words(arguments);
    std::string word;
    // The words are checked before anything is printed, so a wrong one yields the error text alone
    // and status 1. Case and repetition do not matter: "/R /r" equals "/r".
    while (words >> word) {
        if (strcasecmp(word.c_str(), "/r") != 0) {
            hx::writeAll(2, "The syntax of the command is incorrect.\r\n");
            return 1;
        }
        revision = true;
    }
    return hx::writeAll(1, versionText(revision)) ? 0 : 1;
}

int CommandInterpreter::run(const std::string& commandLine)
{
    // What the caller printed before must come first.
    std::fflush(stdout);
    std::fflush(stderr);
    std::string line = trimmed(commandLine);
    // For "ver /r" end is 3, giving the verb "ver" and the arguments " /r". Without a blank end is
    // npos, and substr() takes the whole line.
    size_t end = line.find_first_of(" \t");
    std::string verb = line.substr(0, end);
    if (strcasecmp(verb.c_str(), "ver") == 0)
        return runBuiltinVer(end == std::string::npos ? std::string() : line.substr(end));
    // The shell gets the line untrimmed, as the caller gave it.
    return ChildProcess::run({ "/bin/sh", "-c", commandLine });
}

} // namespace hx
