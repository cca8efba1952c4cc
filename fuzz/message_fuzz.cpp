// The message file: the parser over its bytes, then the retrieval of every
// message it holds through DosGetMessage from a file of those bytes, into a
// buffer that may be too small, with and without insertions.
#include "FuzzSupport.h"

#include "host/messages/MessageFile.h"

#include <halvix/errors.h>
#include <halvix/messages.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::string g_file;

void writeFile(std::string_view bytes)
{
    // Truncating drops the tail of a longer earlier input, and the stream closes on return, so the
    // bytes are in the file before DosGetMessage opens it.
    std::ofstream out(g_file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The numbers of the first lines that look like messages.
std::vector<ULONG> someNumbers(std::string_view text)
{
    // These two are tried whatever the text holds, which leaves room for two numbers found in it.
    std::vector<ULONG> numbers { 0, 121 };
    while (!text.empty() && numbers.size() < 4) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Without a last newline, end + 1 would wrap to 0 and the loop would never finish.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ULONG n = 0;
        std::size_t i = 0;
        // Nine digits at most keep n within 32 bits; a tenth digit stands where '=' must be, so
        // that line is skipped. "12=ab" gives 12.
        for (; i < line.size() && i < 9 && line[i] >= '0' && line[i] <= '9'; ++i)
            n = n * 10 + static_cast<ULONG>(line[i] - '0');
        if (i > 0 && i < line.size() && line[i] == '=')
            numbers.push_back(n);
    }
    return numbers;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::usePrivatePrefix();
    // Not in the prefix: a prefix that holds a file of ours before the host
    // made it one is refused as a directory of something else.
    std::string dir = (std::filesystem::temp_directory_path() / "hx-fuzz-msg-XXXXXX").string();
    if (!::mkdtemp(dir.data())) {
        std::perror("mkdtemp");
        std::abort();
    }
    static const std::filesystem::path scratch = dir;
    std::atexit([] { std::filesystem::remove_all(scratch); });
    g_file = dir + "/fuzz.msg";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const hx::MessageFile parsed = hx::MessageFile::parse(text);
    writeFile(text);

    // Some insertions hold percent signs themselves, and one is empty.
    PCSZ insertions[9] = { "one", "%1", "three", "", "five", "%%", "seven", "eight", "nine" };
    for (ULONG number : someNumbers(text)) {
        const std::string* message = parsed.find(number);
        bool missing = false;
        if (message) {
            std::string all = hx::MessageFile::insert(*message, insertions, 9, &missing);
            FUZZ_CHECK(!missing);
        }
        for (ULONG count : { 1u, 9u }) {
            char buf[48];
            // Larger than buf, so a call that leaves the length unset fails the check below.
            ULONG length = 12345;
            APIRET rc = DosGetMessage(insertions, count, buf, sizeof buf, number, g_file.c_str(), &length);
            FUZZ_CHECK(rc == NO_ERROR || rc == ERROR_MR_MID_NOT_FOUND || rc == ERROR_MR_MSG_TOO_LONG
                || rc == ERROR_MR_INV_IVCOUNT);
            FUZZ_CHECK(length <= sizeof buf);
            // Parser and DosGetMessage must agree on which numbers exist, even when the call fails
            // for another reason.
            FUZZ_CHECK((rc == ERROR_MR_MID_NOT_FOUND) == (message == nullptr));
            // Only the call with nine insertions matches what insert is given; the check above
            // rules out a null message here.
            if (rc == NO_ERROR && count == 9)
                FUZZ_CHECK(std::string_view(buf, length) == hx::MessageFile::insert(*message, insertions, 9, &missing));
        }
    }
    return 0;
}
