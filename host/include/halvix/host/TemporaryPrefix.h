// For tests: a fresh prefix in a temporary directory for the whole test
// program. Create it before anything touches the host (the prefix of a
// process is fixed on first use), e.g. as a static object of the test file
// or at the top of main; child processes started afterwards inherit it
// through HALVIX_PREFIX. Beeps do not wait (HALVIX_BEEP_DELAY=0).
#pragma once

#include <halvix/host/Prefix.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace hx {

class TemporaryPrefix {
public:
    TemporaryPrefix()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "halvix-test-XXXXXX").string();
        if (char* made = ::mkdtemp(pattern.data()))
            m_root = made;
        ::setenv("HALVIX_PREFIX", m_root.c_str(), 1);
        ::setenv("HALVIX_BEEP_DELAY", "0", 1);
    }
    ~TemporaryPrefix()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }
    TemporaryPrefix(const TemporaryPrefix&) = delete;
    TemporaryPrefix& operator=(const TemporaryPrefix&) = delete;

    const std::filesystem::path& root() const { return m_root; }

    // Replaces system.ini and makes the process read it again.
    static void writeSystemIni(const std::string& text)
    {
        Prefix& prefix = Prefix::current();
        std::ofstream(prefix.systemIni(), std::ios::binary | std::ios::trunc) << text;
        prefix.reload();
    }

private:
    std::filesystem::path m_root;
};

} // namespace hx
