#include "ProcessInfo.h"

#include <unistd.h>

#include <fstream>
#include <iterator>

extern char** environ;

namespace hx {

namespace {

std::vector<std::string> linuxArguments()
{
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    size_t start = 0;
    while (start < raw.size()) {
        size_t end = raw.find('\0', start);
        if (end == std::string::npos)
            end = raw.size();
        args.push_back(raw.substr(start, end - start));
        start = end + 1;
    }
    return args;
}

std::string environmentBlock()
{
    std::string block;
    for (char** e = environ; e && *e; ++e) {
        block += *e;
        block += '\0';
    }
    block += '\0';
    return block;
}

// A Linux argument becomes one word of the host's command line. Only the
// blanks are quoted, so that an option such as /r:D:\my files\a.rsp still
// begins with its name for a program that matches names at a word's start;
// an argument that carries quotes of its own was quoted for the host
// already and goes as it is.
std::string quoteArgument(const std::string& arg)
{
    if (arg.empty())
        return "\"\"";
    if (arg.find('"') != std::string::npos)
        return arg;
    std::string word;
    for (size_t i = 0; i < arg.size();) {
        size_t blanks = arg.find_first_of(" \t", i);
        if (blanks == std::string::npos) {
            word += arg.substr(i);
            break;
        }
        size_t after = arg.find_first_not_of(" \t", blanks);
        if (after == std::string::npos)
            after = arg.size();
        word += arg.substr(i, blanks - i) + '"' + arg.substr(blanks, after - blanks) + '"';
        i = after;
    }
    return word;
}

} // namespace

std::string ProcessInfo::hostCommandLine(const std::vector<std::string>& args)
{
    std::string line = args.empty() ? std::string() : args.front();
    line += '\0';
    for (size_t i = 1; i < args.size(); ++i) {
        if (i > 1)
            line += ' ';
        line += quoteArgument(args[i]);
    }
    line += '\0';
    return line;
}

ProcessInfo& ProcessInfo::instance()
{
    static ProcessInfo* info = new ProcessInfo;
    return *info;
}

ProcessInfo::ProcessInfo()
    : m_commandLine(hostCommandLine(linuxArguments()))
    , m_environment(environmentBlock())
{
    m_pib.pib_ulpid = static_cast<ULONG>(::getpid());
    m_pib.pib_ulppid = static_cast<ULONG>(::getppid());
    m_pib.pib_pchcmd = m_commandLine.c_str();
    m_pib.pib_pchenv = m_environment.c_str();
    // A windowed program; the host does not tell the kinds apart.
    m_pib.pib_ultype = 3;
}

} // namespace hx
