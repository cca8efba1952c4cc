// For tests: the lines of a text file (what a helper process logged).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace hx::test {

// Without their line ends; empty when the file cannot be read.
std::vector<std::string> fileLines(const std::filesystem::path& path);

} // namespace hx::test
