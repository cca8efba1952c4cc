// profile_writer FILE APP PREFIX COUNT [VALUE_BYTES]: writes the keys
// PREFIX0 .. PREFIX<COUNT-1> of APP one by one, each its own
// read-modify-write of FILE. Exit 0 when every write succeeded.
#include <halvix/profile.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: profile_writer FILE APP PREFIX COUNT [VALUE_BYTES]\n");
        return 2;
    }
    HINI const hini = PrfOpenProfile(0, argv[1]);
    if (!hini) {
        std::fprintf(stderr, "profile_writer: cannot open %s\n", argv[1]);
        return 1;
    }
    int const count = std::atoi(argv[4]);
    std::size_t const valueBytes = argc > 5 ? std::strtoul(argv[5], nullptr, 10) : 8;
    for (int i = 0; i < count; ++i) {
        std::string const key = argv[3] + std::to_string(i);
        std::string const value(valueBytes, static_cast<char>('a' + i % 26));
        if (!PrfWriteProfileString(hini, argv[2], key.c_str(), value.c_str())) {
            std::fprintf(stderr, "profile_writer: write of %s failed\n", key.c_str());
            return 1;
        }
    }
    PrfCloseProfile(hini);
    return 0;
}
