// A fresh host prefix in a temporary directory for a whole test program.
// Make it before anything touches the host (the prefix of a process is
// fixed on first use): as a static object of the test file, an inline
// variable of a fixture header shared by several files, or at the top of
// main. Child processes started afterwards inherit it through
// HALVIX_PREFIX, and a test program started again as a death-test child
// takes its parent's prefix instead of making one. Beeps do not wait, no
// scene of the caller's environment is started, and the trace goes to a
// file of the prefix when asked for.
#pragma once

#include "tests/support/TemporaryDirectory.h"

#include <filesystem>
#include <memory>
#include <string>

namespace hx::test {

class TemporaryPrefix {
public:
    // The host's trace: off, or into tracePath().
    enum class Trace { Off, InPrefix };

    // The directory is named <stem>-XXXXXX; systemIni, when not empty, is
    // written as its system.ini.
    explicit TemporaryPrefix(
        const std::string& stem = "hx-test", const std::string& systemIni = {}, Trace trace = Trace::Off);
    ~TemporaryPrefix();
    TemporaryPrefix(const TemporaryPrefix&) = delete;
    TemporaryPrefix& operator=(const TemporaryPrefix&) = delete;

    const std::filesystem::path& root() const { return m_root; }
    std::filesystem::path tracePath() const { return m_root / "trace.log"; }
    std::string traceText() const;

    // Replaces system.ini of the process's prefix and makes the process
    // read it again.
    static void writeSystemIni(const std::string& text);

private:
    // Null when the prefix was inherited from the parent test process,
    // which also removes it.
    std::unique_ptr<TemporaryDirectory> m_owned;
    std::filesystem::path m_root;
};

} // namespace hx::test
