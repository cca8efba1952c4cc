// Gives a test program a prefix of its own, made before the first host call
// reads it, with the trace in a file of the prefix.
#pragma once

#include "tests/support/TemporaryPrefix.h"

#include <filesystem>
#include <string>

namespace testprefix {

inline hx::test::TemporaryPrefix& prefix()
{
    static hx::test::TemporaryPrefix made("hx-scene", {}, hx::test::TemporaryPrefix::Trace::InPrefix);
    return made;
}

inline const std::filesystem::path& root()
{
    return prefix().root();
}

// Call before any host call, e.g. from a static initialiser of the test.
inline void install()
{
    prefix();
}

inline std::string traceText()
{
    return prefix().traceText();
}

} // namespace testprefix
