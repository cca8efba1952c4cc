/*
 * Reads a trace line by line and keeps the posts whose four hexadecimal fields parse and whose
 * message is the one asked for.
 */
#include "tests/support/TracedPosts.h"

#include <fstream>
#include <sstream>

namespace hx::test {

namespace {

bool hexField(std::istringstream& in, ULONG* out)
{
    std::string text;
    if (!(in >> text) || text.rfind("0x", 0) != 0)
        return false;
    try {
        std::size_t used = 0;
        unsigned long value = std::stoul(text.substr(2), &used, 16);
        *out = static_cast<ULONG>(value);
        // Every digit must be used, so 0x1g fails after one of two characters. The range test
        // counts where unsigned long has 64 bits: 0x100000000 is refused there, not cut to 0.
        return used == text.size() - 2 && value <= 0xFFFFFFFFul;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

std::vector<TracedPost> tracedPosts(const std::filesystem::path& trace, ULONG msg)
{
    std::vector<TracedPost> posts;
    std::ifstream file(trace);
    for (std::string line; std::getline(file, line);) {
        std::istringstream in(line);
        TracedPost p;
        std::string thread, event;
        if (!(in >> p.ms >> p.pid >> thread >> event) || event != "post")
            continue;
        if (hexField(in, &p.hwnd) && hexField(in, &p.msg) && hexField(in, &p.mp1) && hexField(in, &p.mp2)
            && p.msg == msg)
            posts.push_back(p);
    }
    return posts;
}

} // namespace hx::test
