// The screen service's request line, sent to this process's own service
// as another process would: only "screenshot" gets the screen, anything
// else a closed connection without an answer, and the service stays up.
#include "FuzzSocket.h"

#include "host/graphics/ScreenService.h"

#include <halvix/host/Screenshot.h>

#include <unistd.h>

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::usePrivatePrefix();
    hx::startScreenService();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string path = hx::gfx::ScreenService::socketPath(::getpid()).string();
    const std::string answer = fuzz::askService(path, data, size);
    const std::string request(reinterpret_cast<const char*>(data), size);
    const char* expected = hx::gfx::ScreenService::kRequest;
    if (request.rfind(expected, 0) == 0)
        FUZZ_CHECK(answer.rfind("OK ", 0) == 0 || answer.rfind("ERR ", 0) == 0);
    else
        FUZZ_CHECK(answer.empty());
    return 0;
}
