// The PNG reader of the screenshot client: any file gives an image whose
// pixels match its size, or a refusal; a header that promises a picture
// far larger than any screen is refused instead of allocated.
#include "FuzzSupport.h"

#include <halvix/host/Screenshot.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const int fd = ::memfd_create("png-fuzz", MFD_CLOEXEC);
    FUZZ_CHECK(fd >= 0);
    FUZZ_CHECK(::ftruncate(fd, 0) == 0);
    FUZZ_CHECK(::pwrite(fd, data, size, 0) == static_cast<ssize_t>(size));
    const std::string path = "/proc/self/fd/" + std::to_string(fd);

    hx::ScreenImage image;
    if (hx::readPng(path, image)) {
        FUZZ_CHECK(image.width > 0 && image.height > 0);
        FUZZ_CHECK(image.width <= hx::MaxPngSide && image.height <= hx::MaxPngSide);
        FUZZ_CHECK(image.pixels.size() == static_cast<std::size_t>(image.width) * image.height);
        for (std::uint32_t pixel : image.pixels)
            FUZZ_CHECK(pixel <= 0xFFFFFF);
    }
    return 0;
}
