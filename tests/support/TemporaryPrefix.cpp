#include "tests/support/TemporaryPrefix.h"

#include <halvix/host/Prefix.h>

#include <stdlib.h>

#include <fstream>

namespace hx::test {

namespace {

// Set in the environment of the test process that made the prefix, so that
// the program started again (death tests) finds it.
constexpr const char* kOwnerVariable = "HX_TEST_PREFIX";

} // namespace

TemporaryPrefix::TemporaryPrefix(const std::string& stem, const std::string& systemIni, Trace trace)
{
    const char* inherited = ::getenv(kOwnerVariable);
    std::error_code ec;
    if (inherited && std::filesystem::is_directory(inherited, ec)) {
        m_root = inherited;
    } else {
        m_owned = std::make_unique<TemporaryDirectory>(stem);
        m_root = m_owned->path();
        if (!systemIni.empty())
            writeFile(m_root / "system.ini", systemIni);
        // A prefix's mark: the tests put files of their own in it before
        // any program has made it, and a directory with files but nothing
        // of a prefix is refused.
        std::filesystem::create_directory(m_root / "drives");
        ::setenv(kOwnerVariable, m_root.c_str(), 1);
    }
    ::setenv("HALVIX_PREFIX", m_root.c_str(), 1);
    ::setenv("HALVIX_BEEP_DELAY", "0", 1);
    ::unsetenv("HALVIX_SCENE");
    if (trace == Trace::InPrefix)
        ::setenv("HALVIX_TRACE", tracePath().c_str(), 1);
    else
        ::unsetenv("HALVIX_TRACE");
}

TemporaryPrefix::~TemporaryPrefix()
{
    // An inherited prefix leaves the variable alone.
    if (m_owned)
        ::unsetenv(kOwnerVariable);
}

std::string TemporaryPrefix::traceText() const
{
    return readFile(tracePath());
}

void TemporaryPrefix::writeSystemIni(const std::string& text)
{
    Prefix& prefix = Prefix::current();
    // The stream is a temporary, closed at the end of this statement, so reload() reads the whole
    // text.
    std::ofstream(prefix.systemIni(), std::ios::binary | std::ios::trunc) << text;
    prefix.reload();
}

} // namespace hx::test
