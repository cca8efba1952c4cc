// velmar's device options (/Cn, /Dn, /Q), as the serial mouse reads them
// from the command line: arguments are the input split at NUL bytes. Any
// arguments leave a port number and a diagnostics level of one digit and
// a quiet flag of 0 or 1.
#include "FuzzSupport.h"

#include "input/SerialMouse.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::usePrivatePrefix();
    // Each ignored argument prints a line; the run need not see them.
    FUZZ_CHECK(std::freopen("/dev/null", "w", stdout) != nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> words { "velmar" };
    std::string word;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            words.push_back(word);
            word.clear();
        } else {
            word += static_cast<char>(data[i]);
        }
    }
    words.push_back(word);
    std::vector<const char*> argv;
    for (const std::string& w : words)
        argv.push_back(w.c_str());
    argv.push_back(nullptr);

    SerialMouse mouse(argv.data());
    FUZZ_CHECK(mouse.comPort >= 0 && mouse.comPort <= 9);
    FUZZ_CHECK(mouse.debugLevel >= 0 && mouse.debugLevel <= 9);
    FUZZ_CHECK(mouse.quiet == 0 || mouse.quiet == 1);
    return 0;
}
