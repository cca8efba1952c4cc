// A fresh directory under the temporary directory, reachable by this user
// only (mode 0700), removed with everything in it when the object goes.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace hx::test {

class TemporaryDirectory {
public:
    // The directory is named <stem>-XXXXXX; a directory that cannot be made
    // ends the test program, as nothing after it could be trusted.
    explicit TemporaryDirectory(const std::string& stem = "hx-test");
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
    // A forked child that ends through exit() must not take the directory
    // from its parent.
    pid_t m_owner;
};

// Whole-file helpers for the fixtures: a file written with its directories
// made, and a file's bytes ("" when it cannot be read).
void writeFile(const std::filesystem::path& path, const std::string& text);
std::string readFile(const std::filesystem::path& path);

} // namespace hx::test
