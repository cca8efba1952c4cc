// A second process for the file tests, driven through its standard input:
//   files_helper open <host path> <open mode, hex>
//       opens the existing file, prints "rc=<code>", then for each line
//       "read" prints "data=<contents from the start>"; "exit" or the end
//       of input closes and ends.
//   files_helper race <host path> <open mode, hex>
//       for each line "open <ns>" waits until CLOCK_MONOTONIC reaches ns,
//       opens the existing file and prints "rc=<code>"; "close" closes it
//       and prints "closed"; "exit" or the end of input ends.
//   files_helper copy <source> <target>
//       DosCopy with DCPY_EXISTING; prints "rc=<code>".
#include <halvix/files.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <string>

namespace {

int holdOpen(const char* path, ULONG mode)
{
    HFILE hf = 0;
    ULONG action = 0;
    APIRET rc = DosOpen(path, &hf, &action, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS, mode, nullptr);
    std::cout << "rc=" << rc << std::endl;
    std::string line;
    while (std::getline(std::cin, line) && line != "exit") {
        if (line == "read" && rc == NO_ERROR) {
            char buf[4096];
            ULONG n = 0;
            ULONG pos = 0;
            DosSetFilePtr(hf, 0, FILE_BEGIN, &pos);
            APIRET readRc = DosRead(hf, buf, sizeof buf, &n);
            std::cout << "data=" << (readRc == NO_ERROR ? std::string(buf, n) : "rc " + std::to_string(readRc))
                      << std::endl;
        }
    }
    if (rc == NO_ERROR)
        DosClose(hf);
    return 0;
}

// Many opens at one agreed moment: two helpers racing for one file.
int raceOpens(const char* path, ULONG mode)
{
    HFILE hf = 0;
    bool open = false;
    std::string line;
    while (std::getline(std::cin, line) && line != "exit") {
        if (line.rfind("open ", 0) == 0) {
            long long const at = std::atoll(line.c_str() + 5);
            timespec now {};
            do
                ::clock_gettime(CLOCK_MONOTONIC, &now);
            while (now.tv_sec * 1000000000LL + now.tv_nsec < at);
            ULONG action = 0;
            APIRET rc = DosOpen(path, &hf, &action, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS, mode, nullptr);
            open = rc == NO_ERROR;
            std::cout << "rc=" << rc << std::endl;
        } else if (line == "close") {
            if (open)
                DosClose(hf);
            open = false;
            std::cout << "closed" << std::endl;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "open") == 0)
        return holdOpen(argv[2], static_cast<ULONG>(std::strtoul(argv[3], nullptr, 16)));
    if (argc == 4 && std::strcmp(argv[1], "race") == 0)
        return raceOpens(argv[2], static_cast<ULONG>(std::strtoul(argv[3], nullptr, 16)));
    if (argc == 4 && std::strcmp(argv[1], "copy") == 0) {
        APIRET rc = DosCopy(argv[2], argv[3], DCPY_EXISTING);
        std::cout << "rc=" << rc << std::endl;
        return 0;
    }
    std::fprintf(stderr, "usage: files_helper open PATH MODE | copy SOURCE TARGET\n");
    return 2;
}
