// A prefix of its own for a toolkit test program, made before the first
// host call reads it; the death tests' children take the same one.
#pragma once

#include "tests/support/TemporaryPrefix.h"

namespace litetest {

inline bool install()
{
    static hx::test::TemporaryPrefix prefix("hx-lite", "[System]\nScreenWidth=800\nScreenHeight=600\n");
    return true;
}

} // namespace litetest
