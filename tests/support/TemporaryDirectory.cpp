#include "tests/support/TemporaryDirectory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

namespace hx::test {

TemporaryDirectory::TemporaryDirectory(const std::string& stem)
    : m_owner(::getpid())
{
    std::string pattern = (std::filesystem::temp_directory_path() / (stem + "-XXXXXX")).string();
    // mkdtemp makes the directory 0700 already; the chmod keeps that true
    // whatever the umask or the file system does.
    if (!::mkdtemp(pattern.data()) || ::chmod(pattern.c_str(), 0700) != 0) {
        std::perror("temporary directory");
        std::abort();
    }
    m_path = pattern;
}

TemporaryDirectory::~TemporaryDirectory()
{
    if (::getpid() != m_owner)
        return;
    std::error_code ec;
    // A test may have taken permissions away inside to provoke failures.
    for (auto it = std::filesystem::recursive_directory_iterator(m_path, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec))
            std::filesystem::permissions(
                it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    }
    std::filesystem::remove_all(m_path, ec);
}

void writeFile(const std::filesystem::path& path, const std::string& text)
{
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace hx::test
