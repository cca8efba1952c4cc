#include "LiveProcess.h"

#include <signal.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <string>

namespace halvix {

bool processIsAlive(pid_t pid)
{
    if (pid <= 0 || (::kill(pid, 0) != 0 && errno != EPERM))
        return false;
    // The state is the field after the command name, which is in
    // parentheses and may hold anything, so it is found from the last ')'.
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t close = text.rfind(')');
    if (close == std::string::npos || close + 2 >= text.size())
        return true;
    char const state = text[close + 2];
    return state != 'Z' && state != 'X';
}

} // namespace halvix
