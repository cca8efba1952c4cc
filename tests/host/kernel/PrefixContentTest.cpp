/*
 * Tests what is written into a prefix directory, both when it is made and when an existing one is
 * completed. Constructing hx::Prefix on a missing path gives the full content, on an existing
 * directory the minimal layout; PrefixContent::complete then adds what is absent and returns the
 * names it made. The keys of system.ini are checked through shownKeys, against the reads found in
 * the host's sources and against what SystemIniCompletion adds to older files.
 */
#include <halvix/host/Descriptor.h>
#include <halvix/host/Prefix.h>
#include <halvix/host/PrefixContent.h>

#include "host/kernel/IniFile.h"
#include "host/kernel/SystemIniCompletion.h"

#include "PrefixDirFixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;

using PrefixContentTest = PrefixDirFixture;

const char* const NewPrefixDirectories[]
    = { "drives/C/HALVIX", "drives/C/HALVIX/BOOT", "drives/C/HALVIX/DLL", "drives/C/HALVIX/HELP" };

// The keys of system.ini by section, as the file shows them: "Key" for a
// key in force, ";Key" for one shown commented out.
std::map<std::string, std::set<std::string>> shownKeys(const std::string& text)
{
    std::map<std::string, std::set<std::string>> keys;
    std::istringstream lines(text);
    std::string line, section;
    static const std::regex header(R"(^\[(\w+)\]$)");
    // A key may hold no space, semicolon or equals sign, which keeps prose out: ";Trace=/tmp/t"
    // gives ";Trace", while "; set X=1" does not match because of the space after the semicolon.
    static const std::regex entry(R"(^(;?)([^=; ]+)=.*$)");
    std::smatch m;
    while (std::getline(lines, line)) {
        if (std::regex_match(line, m, header))
            section = m[1];
        else if (std::regex_match(line, m, entry))
            keys[section].insert(m[1].str() + m[2].str());
    }
    return keys;
}

TEST_F(PrefixContentTest, ANewPrefixIsASmallCompleteSystem)
{
    hx::Prefix prefix(root());
    struct stat st { };
    ASSERT_EQ(::stat(root().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "a new prefix is private";
    for (const char* dir : NewPrefixDirectories)
        EXPECT_TRUE(fs::is_directory(root() / dir)) << dir;
    EXPECT_EQ(readFile(root() / "system.ini"), hx::PrefixContent::systemIniText());
    ASSERT_TRUE(fs::is_regular_file(root() / "user.ini"));
    EXPECT_EQ(fs::file_size(root() / "user.ini"), 0u);
    EXPECT_EQ(readFile(root() / "drives/C/CONFIG.SYS"), hx::PrefixContent::configSysText());
    EXPECT_EQ(prefix.setting("System", "BootDrive"), "C");
    // Nothing staged is left behind.
    for (const auto& entry : fs::recursive_directory_iterator(root()))
        EXPECT_EQ(entry.path().filename().string().find(".new-"), std::string::npos) << entry.path();
}

// The installer takes a search path from a "SET" anywhere in CONFIG.SYS,
// remarks included, and driver lines from lines that begin with DEVICE: a
// configuration that loads nothing has neither.
TEST_F(PrefixContentTest, TheNewConfigSysLoadsNothing)
{
    std::string text = hx::PrefixContent::configSysText();
    std::string upper = text;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    // A plain substring search on the upper-cased text, so even "offset" in a remark would fail
    // here.
    EXPECT_EQ(upper.find("SET"), std::string::npos) << text;
    std::istringstream lines(upper);
    std::string line;
    while (std::getline(lines, line)) {
        // For a blank line find_first_not_of gives npos, so the erase empties it and the check for
        // an empty line below accepts it.
        line.erase(0, line.find_first_not_of(" \t"));
        EXPECT_FALSE(line.starts_with("DEVICE")) << line;
        EXPECT_TRUE(line.empty() || line.starts_with("REM")) << line;
    }
}

// Every key the host's families read is shown in a new system.ini, with its
// default in force or commented out. The keys read are found in the sources
// themselves, so that a key added later without a line here is caught.
TEST_F(PrefixContentTest, TheNewSystemIniShowsEveryKeyTheHostReads)
{
    const char* source = std::getenv("HX_SOURCE_DIR");
    ASSERT_NE(source, nullptr) << "run under CTest, which names the source tree";
    auto shown = shownKeys(hx::PrefixContent::systemIniText());
    auto isShown = [&](const std::string& section, const std::string& key) {
        auto it = shown.find(section);
        return it != shown.end() && (it->second.count(key) || it->second.count(";" + key));
    };
    // Matches calls with section and key both as string literals, followed by a comma (a default)
    // or the closing parenthesis. The delimiter "re" is needed because the pattern contains a
    // parenthesis followed by a quote, which would end a plain raw string.
    static const std::regex read(R"re(setting(?:Int)?\(\s*"(\w+)",\s*"(\w+)"\s*[,)])re");
    std::set<std::pair<std::string, std::string>> found;
    for (const char* dir : { "host", "tools" }) {
        for (const auto& entry : fs::recursive_directory_iterator(fs::path(source) / dir)) {
            if (entry.path().extension() != ".cpp")
                continue;
            std::string text = readFile(entry.path());
            for (std::sregex_iterator it(text.begin(), text.end(), read), end; it != end; ++it)
                found.insert({ (*it)[1], (*it)[2] });
        }
    }
    // Without this floor, a pattern that stopped matching would leave little to check and the test
    // would still pass.
    EXPECT_GE(found.size(), 8u) << "the sources' reads were not found";
    // Keys whose names the code builds.
    for (const char* key : { "ScreenWidth", "ScreenHeight", "Version", "Revision" })
        found.insert({ "System", key });
    found.insert({ "Devices", "COM1" });
    for (const auto& [section, key] : found)
        EXPECT_TRUE(isShown(section, key)) << "[" << section << "] " << key;
    // Holds if at least one entry is shown below [Objects], as shownKeys records no empty section.
    EXPECT_TRUE(shown.count("Objects")) << "the desktop objects' section";
}

// Making root() beforehand is enough to count as an existing prefix, even with nothing in it.
// complete() must then fill the gaps without touching what is there.
TEST_F(PrefixContentTest, AnExistingPrefixGetsOnlyTheMinimalLayoutUntilInit)
{
    fs::create_directories(root());
    {
        hx::Prefix prefix(root());
        EXPECT_TRUE(fs::is_directory(root() / "drives/C"));
        EXPECT_EQ(readFile(root() / "system.ini"), hx::PrefixContent::minimalSystemIniText());
    }
    for (const char* missing : { "drives/C/HALVIX", "drives/C/CONFIG.SYS", "user.ini" })
        EXPECT_FALSE(fs::exists(root() / missing)) << missing << " appeared in an existing prefix";

    // What the user made stays as it is.
    const std::string config = "SET PATH=C:\\MINE\n";
    std::ofstream(root() / "drives/C/CONFIG.SYS", std::ios::binary) << config;
    hx::Descriptor dir(::open(root().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    std::vector<std::string> made = hx::PrefixContent(dir.get()).complete();
    std::set<std::string> names(made.begin(), made.end());
    // Neither CONFIG.SYS nor system.ini is reported, because both existed. Directories carry a
    // trailing slash, and the set leaves the order of creation open.
    EXPECT_EQ(names,
        (std::set<std::string> { "drives/C/HALVIX/", "drives/C/HALVIX/BOOT/", "drives/C/HALVIX/DLL/",
            "drives/C/HALVIX/HELP/", "user.ini" }));
    EXPECT_EQ(readFile(root() / "drives/C/CONFIG.SYS"), config);
    EXPECT_EQ(readFile(root() / "system.ini"), hx::PrefixContent::minimalSystemIniText());
    EXPECT_TRUE(hx::PrefixContent(dir.get()).complete().empty()) << "a second init finds everything there";
}

// Eight threads complete the same empty directory through one shared PrefixContent. A name
// reported twice would mean that two threads both took themselves for its maker.
TEST_F(PrefixContentTest, SeveralMakersAtOnceMakeEachFileOnceAndWhole)
{
    fs::create_directories(root());
    hx::Descriptor dir(::open(root().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    hx::PrefixContent content(dir.get());
    // Sized before the threads start: each one writes its own element without a lock, and the
    // references they hold would dangle if the vector grew.
    std::vector<std::vector<std::string>> made(8);
    std::vector<std::thread> threads;
    for (auto& list : made)
        threads.emplace_back([&content, &list] { list = content.complete(); });
    for (auto& t : threads)
        t.join();
    std::map<std::string, int> times;
    for (const auto& list : made)
        for (const std::string& name : list)
            ++times[name];
    // Nine names: drives and drives/C, the four HALVIX directories, and the files system.ini,
    // user.ini and CONFIG.SYS.
    EXPECT_EQ(times.size(), 9u);
    for (const auto& [name, count] : times)
        EXPECT_EQ(count, 1) << name;
    EXPECT_EQ(readFile(root() / "system.ini"), hx::PrefixContent::systemIniText());
    EXPECT_EQ(readFile(root() / "drives/C/CONFIG.SYS"), hx::PrefixContent::configSysText());
}

// An older prefix's system.ini gets the keys it lacks, commented out with
// their comments, and keeps every line as the user wrote it, in order; a
// second init adds nothing.
TEST(SystemIniCompletionTest, InitAddsWhatAnOlderSystemIniLacksAsComments)
{
    struct Case {
        const char* what;
        std::string text;
    };
    // The second text has [system] and bootdrive in lower case and Trace commented out already, so
    // keys must be matched without regard to case. The empty text has no section to add to.
    const Case cases[] = {
        { "the minimal one", hx::PrefixContent::minimalSystemIniText() },
        { "the user's own, sections in another order, a key of its own",
            "; mine\n[Devices]\nSecondPointer=x11:My Trackball\nMyOwn=1\n\n\n[system]\nbootdrive=D\n;Trace=/tmp/t\n" },
        { "an empty one", "" },
    };
    auto const full = shownKeys(hx::PrefixContent::systemIniText());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int added = 0;
        std::string const done = hx::SystemIniCompletion::completed(c.text, &added);
        EXPECT_GT(added, 0);
        // Every key of a new system.ini is shown, none of the added in force.
        auto const now = shownKeys(done);
        // Compares without regard to case, since a user's [system] stands for System. k.front() is
        // valid because the entry pattern demands at least one character in a key.
        auto isShown = [&](const std::string& section, const std::string& bare) {
            for (const auto& [s, keys] : now)
                if (strcasecmp(s.c_str(), section.c_str()) == 0)
                    for (std::string k : keys)
                        if (strcasecmp((k.front() == ';' ? k.substr(1) : k).c_str(), bare.c_str()) == 0)
                            return true;
            return false;
        };
        auto const before = hx::IniFile::parse(c.text);
        auto const after = hx::IniFile::parse(done);
        for (const auto& [section, keys] : full) {
            for (const std::string& key : keys) {
                std::string const bare = key.front() == ';' ? key.substr(1) : key;
                EXPECT_TRUE(isShown(section, bare)) << "[" << section << "] " << bare << "\n" << done;
                // An added key in force would give a value after where there was none before.
                EXPECT_EQ(after.value(section, bare), before.value(section, bare)) << "[" << section << "] " << bare;
            }
        }
        // The user's lines are all there, in their order.
        std::istringstream mine(c.text), ours(done);
        std::string wanted, line;
        while (std::getline(mine, wanted)) {
            bool found = false;
            // ours is read forward and not rewound, so a match must lie after the previous one.
            // Once a line is missing, the stream is used up and those after it fail as well.
            while (!found && std::getline(ours, line))
                found = line == wanted;
            EXPECT_TRUE(found) << "lost or moved: " << wanted << "\n" << done;
        }
        // Starts at -1 so that the 0 expected below must have been written by the call.
        int again = -1;
        EXPECT_EQ(hx::SystemIniCompletion::completed(done, &again), done);
        EXPECT_EQ(again, 0);
    }
    // The added keys go into the section they belong to.
    int added = 0;
    std::string const done = hx::SystemIniCompletion::completed(cases[1].text, &added);
    // For a missing key find gives npos, the largest value: this line then fails, while the next
    // one alone would pass. Together they place ReadWait after the user's last Devices entry and
    // before the next header.
    EXPECT_LT(done.find(";ReadWait=30"), done.find("[system]")) << done;
    EXPECT_GT(done.find(";ReadWait=30"), done.find("MyOwn=1")) << done;
    int none = -1;
    EXPECT_EQ(hx::SystemIniCompletion::completed(hx::PrefixContent::systemIniText(), &none),
        hx::PrefixContent::systemIniText());
    EXPECT_EQ(none, 0);
}

} // namespace
