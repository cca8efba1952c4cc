// Test helper: holds a host file open for reading with a deny-none share
// mode, as a running program holds its module, until its standard input
// ends; then prints what it reads from the held handle.
#include <halvix/files.h>

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    HFILE handle = 0;
    ULONG action = 0;
    APIRET rc = DosOpen(argv[1], &handle, &action, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS,
        OPEN_SHARE_DENYNONE | OPEN_ACCESS_READONLY, nullptr);
    if (rc != NO_ERROR) {
        std::printf("error %u\n", static_cast<unsigned>(rc));
        return 1;
    }
    std::printf("held\n");
    std::fflush(stdout);
    char byte = 0;
    while (::read(0, &byte, 1) > 0) { }
    char buffer[4096];
    ULONG got = 0;
    DosRead(handle, buffer, sizeof buffer, &got);
    std::fwrite(buffer, 1, got, stdout);
    DosClose(handle);
    return 0;
}
