// "--help" and "--version" anywhere on the command line of velmar, pelvor
// and halvix answer on standard output and end with 0 before anything else
// happens: the prefix named is not even made, so no server started, nothing
// was installed and no setting changed. Near misses keep their old meaning.
#include "ProgramRun.h"

#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

namespace fs = std::filesystem;

const char* const Velmar = "server/main/velmar";
const char* const Pelvor = "installer/main/pelvor";
const char* const Halvix = "tools/halvix";

std::string describe(const std::vector<std::string>& args)
{
    std::string text;
    for (const auto& a : args)
        text += (text.empty() ? "" : " ") + a;
    return text;
}

TEST(StandardOptions, HelpAndVersionWinBeforeAnyOtherArgumentTakesEffect)
{
    // What the whole standard output must be: a text that begins with
    // `start` and holds `holds` further on (the usages are long, so no
    // pattern runs over all of them), or a version's one line.
    struct Answer {
        std::string start, holds;
        bool oneLine = false;
    };
    auto usage = [](const char* name) { return Answer { std::string("Usage: ") + name + " ", "--version" }; };
    auto version = [](const char* name) { return Answer { std::string(name) + " (velmar-pelvor) ", "", true }; };
    // Each row: the command line, and its standard output.
    const std::vector<std::pair<std::vector<std::string>, Answer>> cases = {
        { { Velmar, "--help" }, usage("velmar") },
        { { Velmar, "-h", "/C1", "--help" }, usage("velmar") },
        { { Velmar, "-i", "--version" }, version("velmar") },
        { { Velmar, "--version", "--help" }, version("velmar") },
        { { Pelvor, "--help" }, usage("pelvor") },
        { { Pelvor, "/x", "--help" }, usage("pelvor") },
        { { Pelvor, "/a:d", "/x", "--version" }, version("pelvor") },
        { { Halvix, "--version" }, version("halvix") },
        { { Halvix, "--help", "prf" }, Answer { "usage: halvix COMMAND", "prefix init" } },
        { { { Halvix, "prf", "set", "Velmar", "Func", "M", "--help" } }, Answer { "usage:\n  halvix prf ", "" } },
    };
    for (const auto& [args, answer] : cases) {
        SCOPED_TRACE(describe(args));
        hx::test::TemporaryDirectory dir("hx-options");
        fs::path prefix = dir.path() / "prefix";
        ProgramResult r = runProgram(args, { "HALVIX_PREFIX=" + prefix.string() }, dir.path());
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out.rfind(answer.start, 0), 0u) << r.out;
        if (answer.oneLine)
            EXPECT_TRUE(std::regex_match(r.out, std::regex(R"(\S+ \(velmar-pelvor\) [0-9]+\.[0-9]+\.[0-9]+\n)")))
                << r.out;
        else
            EXPECT_NE(r.out.find(answer.holds, answer.start.size()), std::string::npos) << r.out;
        EXPECT_EQ(r.err, "");
        EXPECT_FALSE(fs::exists(prefix)) << "the program went on to use its prefix";
    }
}

TEST(StandardOptions, OtherSpellingsKeepTheirMeaning)
{
    struct Case {
        std::vector<std::string> args;
        int exitCode;
    };
    const Case cases[] = {
        // -q is a stop command whatever follows; with no server it ends with 0.
        { { Velmar, "-q", "--Help" }, 0 },
        { { Velmar, "-q", "-help" }, 0 },
        // An unknown pelvor option is passed over: the run goes on and fails
        // for want of the payload in its (empty) current directory.
        { { Pelvor, "/x", "--helpme" }, 1 },
        { { Halvix, "prefix", "--version=1" }, 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(describe(c.args));
        hx::test::TemporaryDirectory dir("hx-options");
        fs::path prefix = dir.path() / "prefix";
        ProgramResult r = runProgram(c.args, { "HALVIX_PREFIX=" + prefix.string(), "HALVIX_BEEP_DELAY=0" }, dir.path());
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
        EXPECT_EQ(r.out.find("sage:"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("(velmar-pelvor)"), std::string::npos) << r.out;
        EXPECT_TRUE(fs::is_directory(prefix / "drives")) << "the program did not run on its prefix";
    }
}

} // namespace
