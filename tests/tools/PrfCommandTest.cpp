// halvix prf on the user profile and on named profile files.
#include "HalvixRun.h"

#include <halvix/profile.h>

#include <algorithm>
#include <thread>

namespace {

// Counts newlines, so a last line without one is not counted: "a\nb" gives 1.
int lineCount(const std::string& text)
{
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// Each step is a separate child on the shared test prefix, so what one step stores is what later
// ones find, and the rows must keep their order. Status 1 stands for a name that is not there, 2
// for a command line that is incomplete or unknown.
TEST(PrfCommand, ASessionOfSetGetListAndDelete)
{
    struct Step {
        std::vector<std::string> args;
        int exitCode;
        const char* out;
    };
    // For example, two sets make "list Notes" print Source then Func, in the order written;
    // deleting Source leaves Func, and a second delete of Source then ends with 1.
    const Step steps[] = {
        { { "prf", "set", "Notes", "Source", "B" }, 0, "" },
        { { "prf", "set", "Notes", "Func", "two words" }, 0, "" },
        { { "prf", "set", "Other", "k", "v" }, 0, "" },
        { { "prf", "get", "Notes", "Func" }, 0, "two words\n" },
        { { "prf", "list" }, 0, "Notes\nOther\n" },
        { { "prf", "list", "Notes" }, 0, "Source\nFunc\n" },
        { { "prf", "delete", "Notes", "Source" }, 0, "" },
        { { "prf", "list", "Notes" }, 0, "Func\n" },
        { { "prf", "delete", "Other" }, 0, "" },
        { { "prf", "list" }, 0, "Notes\n" },
        { { "prf", "get", "Notes", "Source" }, 1, "" },
        { { "prf", "delete", "Notes", "Source" }, 1, "" },
        { { "prf", "delete", "Other" }, 1, "" },
        { { "prf", "list", "Other" }, 1, "" },
        { { "prf" }, 2, "" },
        { { "prf", "get", "Notes" }, 2, "" },
        { { "prf", "set", "Notes", "k" }, 2, "" },
        { { "prf", "frobnicate" }, 2, "" },
        { { "prf", "list", "--file" }, 2, "" },
        // After "--" every word is taken as it stands.
        { { "prf", "set", "Dashes", "Note", "--", "--version" }, 0, "" },
        { { "prf", "get", "Dashes", "Note" }, 0, "--version\n" },
        { { "prf", "set", "Dashes", "File", "--", "--file" }, 0, "" },
        { { "prf", "--", "get", "Dashes", "File" }, 0, "--file\n" },
        { { "prf", "set", "Dashes", "Help", "--", "--help" }, 0, "" },
        { { "prf", "get", "Dashes", "Help" }, 0, "--help\n" },
        { { "prf", "delete", "Dashes" }, 0, "" },
    };
    for (auto const& step : steps) {
        std::string shown;
        for (auto const& arg : step.args)
            shown += arg + " ";
        SCOPED_TRACE(shown);
        HalvixResult const result = runHalvix(step.args);
        EXPECT_EQ(result.exitCode, step.exitCode) << result.err;
        EXPECT_EQ(result.out, step.out);
        EXPECT_EQ(lineCount(result.err), step.exitCode == 0 ? 0 : 1) << result.err;
    }
    // The tool wrote the prefix's user profile, where this process reads it.
    char value[32];
    // Notes/Func is still there, as the steps deleted only Source from Notes. The empty default
    // makes a missing key fail the comparison.
    PrfQueryProfileString(HINI_USERPROFILE, "Notes", "Func", "", value, sizeof value);
    EXPECT_STREQ(value, "two words");
}

// A value of velmar's settings is stored as given; when velmar would read
// it as something else, one line on standard error says what, as velmar's
// own settings code reads it. Other applications and profile files are
// not velmar's.
TEST(PrfCommand, AVelmarValueVelmarReadsOtherwiseIsNamed)
{
    struct Row {
        std::vector<std::string> args;
        // Only the middle of the expected line; the check below adds "halvix prf: " before it and
        // " (stored as given)" after it.
        const char* warning; // "" for none
    };
    // Rows that warn stand beside rows that do not: Func "SM" is read as "S" while "M" passes, and
    // ScrollSens "abc" is read as 100 while "250" passes. A misspelt key such as Fucn is reported
    // as unread, not as a changed value.
    const Row rows[] = {
        { { "Func", "Q" }, "velmar reads Func \"Q\" as \"N\"" },
        { { "Func", "SM" }, "velmar reads Func \"SM\" as \"S\"" },
        { { "Func", "M" }, "" },
        { { "Source", "Z" }, "velmar reads Source \"Z\" as \"N\"" },
        { { "Source", "S" }, "" },
        { { "ScrollSens", "abc" }, "velmar reads ScrollSens \"abc\" as \"100\"" },
        { { "ScrollSens", "250" }, "" },
        { { "TwoEnabled", "7" }, "velmar reads TwoEnabled \"7\" as \"0\"" },
        { { "PtsLeft", "l" }, "velmar reads PtsLeft \"l\" as \"R\"" },
        { { "Speed", "-1" }, "" },
        { { "SX_JKCUR", "5F 69" }, "" },
        { { "Fucn", "S" }, "velmar reads no key \"Fucn\"" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args[0] + "=" + row.args[1]);
        HalvixResult const r = runHalvix({ "prf", "set", "Velmar", row.args[0], row.args[1] });
        EXPECT_EQ(r.exitCode, 0) << r.err;
        if (*row.warning)
            EXPECT_EQ(r.err, std::string("halvix prf: ") + row.warning + " (stored as given)\n");
        else
            EXPECT_EQ(r.err, "");
        // Checked whether or not there was a warning: "SM" comes back as "SM", though velmar takes
        // it as "S".
        EXPECT_EQ(runHalvix({ "prf", "get", "Velmar", row.args[0] }).out, row.args[1] + "\n") << "stored as given";
    }
    HalvixResult const other = runHalvix({ "prf", "set", "Notes", "Func", "Q" });
    EXPECT_EQ(other.err, "") << "not velmar's application";
    // The prefix is shared by the tests of this program, and the session test's plain list expects
    // just its own applications, so both are removed here.
    runHalvix({ "prf", "delete", "Velmar" });
    runHalvix({ "prf", "delete", "Notes" });
}

// Before any "--", "--help" asks for the prf command's own help.
TEST(PrfCommand, HelpIsTheCommandsOwn)
{
    // The second form lacks its key, which would otherwise be a usage error with status 2; the
    // help request comes first.
    for (const std::vector<std::string>& asked : std::vector<std::vector<std::string>> {
             { "prf", "--help" }, { "prf", "get", "A", "--help" }, { "help", "prf" } }) {
        HalvixResult const help = runHalvix(asked);
        EXPECT_EQ(help.exitCode, 0) << asked.back();
        EXPECT_TRUE(help.out.starts_with("usage:\n  halvix prf [--file PATH] list [APP]")) << help.out;
        EXPECT_EQ(help.out.find("halvix mouse"), std::string::npos) << "not the global usage: " << help.out;
    }
}

TEST(PrfCommand, FileOptionTakesHostAndLinuxPaths)
{
    std::filesystem::path const linuxFile = testPrefix() / "other.ini";
    HalvixResult set = runHalvix({ "prf", "--file", linuxFile.string(), "set", "A", "k", "v" });
    EXPECT_EQ(set.exitCode, 0) << set.err;
    EXPECT_EQ(slurp(linuxFile), "[A]\nk=v\n");
    HalvixResult get = runHalvix({ "prf", "get", "A", "k", "--file=" + linuxFile.string() });
    EXPECT_EQ(get.out, "v\n");

    // The drive letter selects a directory under the prefix's drives, so this path is
    // drives/C/SETUP.INI there.
    HalvixResult host = runHalvix({ "prf", "--file", "C:\\SETUP.INI", "set", "B", "x", "1" });
    EXPECT_EQ(host.exitCode, 0) << host.err;
    EXPECT_EQ(slurp(testPrefix() / "drives" / "C" / "SETUP.INI"), "[B]\nx=1\n");

    // The directory "no" was never made, so there is no such profile and the tool ends with 1.
    HalvixResult missing = runHalvix({ "prf", "--file", (testPrefix() / "no" / "x.ini").string(), "list" });
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(lineCount(missing.err), 1) << missing.err;
}

TEST(PrfCommand, DataValuesShowTheirBytes)
{
    std::filesystem::path const file = testPrefix() / "data.ini";
    HINI const hini = PrfOpenProfile(0, file.c_str());
    ASSERT_NE(hini, 0u);
    // The length is passed as 4 because the value holds zero bytes, and a string length would stop
    // after the 05. The tool prints such a value as hex bytes in angle brackets.
    ASSERT_TRUE(PrfWriteProfileData(hini, "A", "n", "\x05\x00\x00\x00", 4));
    PrfCloseProfile(hini);
    HalvixResult const result = runHalvix({ "prf", "--file", file.string(), "get", "A", "n" });
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "<05 00 00 00>\n");
}

} // namespace

namespace {

// Two threads each run fifteen tools one after another, so two children can be changing the same
// profile at a time. If each read the file and wrote it back without regard to the other, a key
// set in between would vanish from the final list.
TEST(PrfCommand, TwoToolsWritingAtOnceLoseNoKey)
{
    constexpr int Keys = 15;
    auto writer = [](const char* prefix) {
        for (int i = 0; i < Keys; ++i)
            runHalvix({ "prf", "set", "Race", prefix + std::to_string(i), "v" });
    };
    std::thread first(writer, "a");
    std::thread second(writer, "b");
    first.join();
    second.join();
    HalvixResult const listed = runHalvix({ "prf", "list", "Race" });
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    for (const char* prefix : { "a", "b" }) {
        for (int i = 0; i < Keys; ++i) {
            std::string const key = prefix + std::to_string(i);
            // The newline keeps "a1" from being found in "a10".
            EXPECT_NE(listed.out.find(key + "\n"), std::string::npos) << key << " survived";
        }
    }
}

} // namespace
