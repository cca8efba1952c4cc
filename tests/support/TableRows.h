// For the heavy end-to-end tables (each row a fresh compositor and server):
// the rows a run takes. The sanitizer test preset sets HX_TABLE_ROWS=1
// (CMakePresets.json), so that it runs the first row of each such table
// and CI stays within its hour; the tests that use this carry the label
// "table". Unset, every row runs.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <span>

namespace hx::test {

template <typename Row, std::size_t N> std::span<const Row> rowsToRun(const Row (&rows)[N])
{
    const char* limit = std::getenv("HX_TABLE_ROWS");
    long n = limit ? std::strtol(limit, nullptr, 10) : 0;
    return std::span<const Row>(rows, n > 0 ? std::min(N, std::size_t(n)) : N);
}

} // namespace hx::test
