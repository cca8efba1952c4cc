/*
 * Locates the data directory at run time: first by a fixed relative step from the running
 * executable, then at a source path set at build time. An empty path means neither was found.
 */
#include <halvix/host/DataDirectory.h>

namespace hx {

namespace fs = std::filesystem;

fs::path programDirectory()
{
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : exe.parent_path();
}

fs::path dataDirectory()
{
    std::error_code ec;
    fs::path program = programDirectory();
    if (!program.empty()) {
        // Normalising folds ".." steps in the text alone, without asking the file system.
        fs::path installed = (program / HX_DATA_FROM_PROGRAM).lexically_normal();
        if (fs::is_directory(installed, ec))
            return installed;
    }
    // A program that was never installed runs beside its sources.
    fs::path source = HX_SOURCE_DATA_DIR;
    if (fs::is_directory(source / "examples", ec))
        return source;
    return {};
}

} // namespace hx
