// The installer's parsers, driven over byte buffers and lines.
#include "installer/Arguments.h"
#include "installer/ConfigText.h"
#include "installer/HostVersion.h"
#include "installer/Key.h"
#include "installer/LineSplitter.h"
#include "installer/ListLine.h"
#include "installer/Payload.h"
#include "installer/ResponseText.h"
#include "installer/RunState.h"

#include <gtest/gtest.h>

#include <map>

namespace pelvor {
namespace {

// A tab does not split: `/q` stays in the second token behind it. The quotes stay in the token too
// and are gone only from the value that applyArguments stores, as the `/r` row of the option table
// shows. Runs of blanks, leading and trailing ones included, give no empty tokens.
TEST(Arguments, TokensKeepQuotesAndSplitOnlyAtBlanksOutsideThem)
{
    EXPECT_EQ(tokenizeArguments("  /x   /r:\"D:\\my files\\a.rsp\"\t/q "),
        (std::vector<std::string> { "/x", "/r:\"D:\\my files\\a.rsp\"\t/q" }));
    EXPECT_TRUE(tokenizeArguments("   ").empty());
}

TEST(Arguments, OptionTable)
{
    struct Case {
        const char* args;
        int remote, restore, install;
        const char *response, *list, *drive;
    };
    // `/xyz` counts as `/X`, and `/q` changes none of the checked fields. Two `/a` options add up,
    // `/a:i /A:D` setting both restore and install, while of two `/d` options the last one stays.
    // Values keep their case, so `/d:c:` gives "c:", unlike the values of a response file.
    const Case cases[] = {
        { "", 0, 0, 0, "pelvor.rsp", "", "" },
        { "/X", 1, 0, 0, "pelvor.rsp", "", "" },
        { "/xyz /q", 1, 0, 0, "pelvor.rsp", "", "" },
        { "/a:i /A:D", 0, 1, 1, "pelvor.rsp", "", "" },
        { "/r:\"D:\\my files\\a.rsp\"", 0, 0, 0, "D:\\my files\\a.rsp", "", "" },
        { "/s:E:\\HALVIX\\pelvlst.002 /d:E:", 0, 0, 0, "pelvor.rsp", "E:\\HALVIX\\pelvlst.002", "E:" },
        { "/d:c: /d:E:", 0, 0, 0, "pelvor.rsp", "", "E:" },
        { "/d:c:", 0, 0, 0, "pelvor.rsp", "", "c:" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        // A fresh state for each row, so a field that no option names must show its default,
        // "pelvor.rsp" for the response file and empty text for the others.
        RunState state;
        // The table leads to the fields of `state`: applyArguments gets nothing else to write to,
        // and the results are read from `state` afterwards.
        auto table = state.optionTable();
        applyArguments(c.args, table);
        EXPECT_EQ(state.remoteInstall, c.remote);
        EXPECT_EQ(state.restore, c.restore);
        EXPECT_EQ(state.install, c.install);
        EXPECT_EQ(state.responseFileName, c.response);
        EXPECT_EQ(state.restoreListName, c.list);
        EXPECT_EQ(state.driveText, c.drive);
    }
}

TEST(Arguments, OverlongValuesAreCutToTheirFields)
{
    RunState state;
    auto table = state.optionTable();
    // The tail beyond the field is dropped without stopping the parse: 2000 characters become 511,
    // and the `/d` after them is still read and cut from 300 to 127.
    applyArguments("/r:" + std::string(2000, 'a') + " /d:" + std::string(300, 'E'), table);
    EXPECT_EQ(state.responseFileName, std::string(511, 'a'));
    EXPECT_EQ(state.driveText, std::string(127, 'E'));
}

// Response files in memory, INCLUDE resolved by name among them.
struct ResponseFixture {
    // The keys must be upper case, since the reader turns values to upper case before it asks for
    // a file: `include = inner.rsp` looks for "INNER.RSP".
    std::map<std::string, std::string> files;
    // Names that were asked for and are not in `files`, in the order of asking.
    std::vector<std::string> missing;
    // Names passed to the reader's second callback, which reports the bound on included files.
    std::vector<std::string> limits;
    RunState state;

    void read(const std::string& text)
    {
        auto keys = state.keyTable();
        // An included text is parsed by the same reader, so it sets the same keys, and what the
        // reader counts covers all the files together. The depth is handed back just as the reader
        // gave it.
        ResponseText reader(
            keys,
            [this](const std::string& name, ResponseText& self, int depth) {
                auto it = files.find(name);
                if (it == files.end())
                    missing.push_back(name);
                else
                    self.parse(it->second, depth);
            },
            [this](const std::string& name) { limits.push_back(name); });
        reader.parse(text, 0);
    }
};

TEST(ResponseText, KeyLines)
{
    using namespace std::string_literals;
    struct Case {
        std::string text;
        const char* drive;
        const char* overwrite;
    };
    // Only the word next to the equals sign is the key: `DRIVE OVERWRITE = no` sets OVERWRITE and
    // leaves DRIVE empty, and a line without the sign sets nothing. Values turn to upper case and
    // lose blanks at their end, and a later line replaces an earlier one. The reader does not
    // judge values, so "MAYBE" is stored. The `s` suffix keeps the NUL within the text; what
    // follows the NUL on that line is ignored.
    const Case cases[] = {
        { "drive = e:\noverwrite\t=\tyes  \n", "E:", "YES" },
        { "  * DRIVE = D:\nDRIVE=F:\r\n", "F:", "" },
        { "DRIVE E:\n", "", "" },
        { "DRIVE OVERWRITE = no\n", "", "NO" },
        { "DRIVE = D:\nDRIVE = G:", "G:", "" },
        { "OVERWRITE=maybe\n\n\n", "", "MAYBE" },
        { "DRIVEX = H:\n", "", "" },
        { "DRIVE = A:\0DRIVE = B:\n"s, "A:", "" },
        { "DRIVE=\n", "", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ResponseFixture f;
        f.read(c.text);
        EXPECT_EQ(f.state.driveText, c.drive);
        EXPECT_EQ(f.state.overwriteText, c.overwrite);
    }
}

TEST(ResponseText, LongLineIsReadInPiecesEachALine)
{
    ResponseFixture f;
    // The 4086 blanks and the 9 characters of `DRIVE = X` fill a piece of 4095 exactly. The rest,
    // `DRIVE = E:`, is then read as a line of its own and replaces the X.
    std::string line = std::string(4095 - 9, ' ') + "DRIVE = X" + "DRIVE = E:\n";
    f.read(line);
    EXPECT_EQ(f.state.driveText, "E:");
}

TEST(ResponseText, IncludeIsReadInPlaceAndAMissingOneDoesNotStopTheFile)
{
    ResponseFixture f;
    f.files["INNER.RSP"] = "drive = d:\noverwrite = no\n";
    // The order shows where the include is read: its D: replaces the C: set before it, and its NO
    // gives way to the QUIT that follows. `INCLUDE X.RSP` lacks the equals sign and asks for no
    // file, so GONE.RSP alone is missing.
    f.read("DRIVE = C:\ninclude = inner.rsp  \nINCLUDE=GONE.RSP\nOVERWRITE = QUIT\nINCLUDE X.RSP\n");
    EXPECT_EQ(f.state.driveText, "D:");
    EXPECT_EQ(f.state.overwriteText, "QUIT");
    EXPECT_EQ(f.missing, std::vector<std::string> { "GONE.RSP" });
}

TEST(ResponseText, SelfIncludeStopsAtTheBoundWithOneReportAndTheRestIsRead)
{
    ResponseFixture f;
    // Each level includes itself twice: without a bound on the files read
    // in all this would be 2^17 reads.
    f.files["SELF.RSP"] = "INCLUDE = SELF.RSP\nINCLUDE = SELF.RSP\nOVERWRITE = YES\n";
    f.read("INCLUDE = SELF.RSP\nDRIVE = E:\n");
    // The bound is reported once, not for each INCLUDE that is passed over. DRIVE follows the
    // include in the outer text and OVERWRITE follows both includes in the inner one, so their
    // values show that reading goes on after the bound.
    EXPECT_EQ(f.limits.size(), 1u);
    EXPECT_EQ(f.state.driveText, "E:");
    EXPECT_EQ(f.state.overwriteText, "YES");
}

TEST(HostVersion, RevisionFromVerOutput)
{
    struct Case {
        const char* output;
        std::uint32_t revision;
    };
    // A text of a single line gives 0 even when it holds 20.45, so the version is not mistaken for
    // a revision. A number without a point fills the low half alone, as "Revision 31" gives 0.31.
    // Where a line holds several numbers the last one counts: "Rev 1-2 and 3.4 end" gives 3.4.
    const Case cases[] = {
        { "\r\nThe Halvix Version is 20.45\r\nRevision 9.29\r\n", packRevision(9, 29) },
        { "\r\n\r\nThe Halvix Version is 20.40\nRevision 12.7", packRevision(12, 7) },
        { "The Halvix Version is 20.45\r\n", 0 },
        { "The Halvix Version is 20.45", 0 },
        { "", 0 },
        { "line\nRevision 31", packRevision(0, 31) },
        { "line\nno digits", 0 },
        { "line\n9x", packRevision(0, 9) },
        { "line 7.7\nRev 1-2 and 3.4 end", packRevision(3, 4) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        EXPECT_EQ(parseRevision(c.output), c.revision);
    }
}

TEST(HostVersion, Refusal)
{
    struct Case {
        std::uint32_t major, minor, revision;
        bool refused;
    };
    // At 20.40 the revision decides, and 9.29 is the first that passes; 8.99 fails because the
    // major part outweighs the minor. A revision of 0, which parseRevision returns when it finds
    // none, is refused there but passes at 20.45. 20.30 is refused even at revision 99.0, yet
    // 19.10 passes, so this is not a plain test for older versions.
    const Case cases[] = {
        { 20, 40, packRevision(9, 28), true },
        { 20, 40, packRevision(9, 29), false },
        { 20, 40, packRevision(8, 99), true },
        { 20, 40, 0, true },
        { 20, 30, packRevision(99, 0), true },
        { 20, 45, 0, false },
        { 21, 0, 0, false },
        { 19, 10, 0, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.major << "." << c.minor << " rev " << (c.revision >> 16) << "."
                                        << (c.revision & 0xFFFF));
        EXPECT_EQ(isVersionRefused(c.major, c.minor, c.revision), c.refused);
    }
}

TEST(ConfigText, DeviceLines)
{
    // Three of these seven lines match. The others fail for the REM in front, a name without a
    // directory, DEVICEHIGH without an equals sign, and PNTDD2.SYS, which is a different name.
    const std::string config = "REM DEVICE=E:\\OLD\\PNTDD.SYS\n"
                               "device = e:\\halvix\\boot\\pntdd.sys\n"
                               "DEVICE=E:\\DRIVERS\\PNTDD.SYS /P\r\n"
                               "DEVICE=PNTDD.SYS\n"
                               "DEVICEHIGH E:\\X\\PNTDD.SYS\n"
                               "DEVICE=E:\\X\\PNTDD2.SYS\n"
                               "\t DEVICE=\tE:\\LAST\\PNTDD.SYS";
    std::vector<std::string> found;
    EXPECT_TRUE(forEachDevicePath(config, "PNTDD.SYS", [&](const std::string& path) {
        found.push_back(path);
        return true;
    }));
    // Paths come back in upper case and end at a blank, which drops the `/P`. A path that ends its
    // line with a bare line feed still carries that line feed, so a caller has to expect it.
    EXPECT_EQ(found,
        (std::vector<std::string> {
            "E:\\HALVIX\\BOOT\\PNTDD.SYS\n", "E:\\DRIVERS\\PNTDD.SYS", "E:\\LAST\\PNTDD.SYS" }));

    int calls = 0;
    // The callback steers the search: true goes on, false stops it and becomes the result. Here
    // the first call returns 1 < 2 and the second 2 < 2, so the third path is not visited.
    EXPECT_FALSE(forEachDevicePath(config, "PNTDD.SYS", [&](const std::string&) { return ++calls < 2; }));
    EXPECT_EQ(calls, 2);
}

TEST(ConfigText, SetValue)
{
    struct Case {
        const char* text;
        bool found;
        const char* value;
    };
    // SET is found anywhere in the text, even behind REM or within OFFSET, and the first match
    // wins. The name has to match whole: neither PATHX nor LIBPATH is PATH. `SET PATH=` is found
    // with an empty value, so only the returned flag tells it from a missing setting.
    const Case cases[] = {
        { "SET PATH=E:\\BIN;E:\\HALVIX\r\nSET X=1\n", true, "E:\\BIN;E:\\HALVIX" },
        { "REM SET PATH=E:\\OLD\nSET PATH=E:\\NEW\n", true, "E:\\OLD" },
        { "SET PATHX=1\nSET  PATH \t= \tE:\\A;", true, "E:\\A;" },
        { "OFFSET PATH=E:\\W\n", true, "E:\\W" },
        { "SET LIBPATH=E:\\L\n", false, "" },
        { "SET PATH E:\\L\n", false, "" },
        { "SET PATH=", true, "" },
        { "", false, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string value;
        EXPECT_EQ(findSetValue(value, c.text, "PATH"), c.found);
        EXPECT_EQ(value, c.value);
    }
    std::string value;
    // The last argument limits the length of the value; a longer one is cut and still counts as
    // found.
    EXPECT_TRUE(findSetValue(value, "SET PATH=" + std::string(5000, 'D'), "PATH", 4095));
    EXPECT_EQ(value.size(), 4095u);
    // The search ends at a NUL. The length of 12 is given because the string would otherwise end
    // at the NUL itself and the test would prove nothing.
    EXPECT_FALSE(findSetValue(value, std::string("X\0SET PATH=A", 12), "PATH"));
}

TEST(ConfigText, PathsWithoutDriveLieOnTheConfigurationDrive)
{
    EXPECT_EQ(onDrive("C:\\X\\PNTDD.SYS", 'E'), "C:\\X\\PNTDD.SYS");
    EXPECT_EQ(onDrive("\\X\\PNTDD.SYS", 'E'), "E:\\X\\PNTDD.SYS");
    // A path without a leading backslash is also taken from the root of the drive, not from a
    // current directory.
    EXPECT_EQ(onDrive("X\\PNTDD.SYS", 'E'), "E:\\X\\PNTDD.SYS");
}

TEST(ListLine, Forms)
{
    struct Case {
        const char* line;
        bool valid;
        const char *backup, *target;
    };
    // The last colon divides the line: the target begins at the letter before it, so blanks within
    // either path do no harm. The backup needs at least four characters: "ABCD" passes, while
    // "ABC" and "A.0" make the line invalid.
    const Case cases[] = {
        { "E:\\HALVIX\\BOOT\\PNTDD.000 E:\\HALVIX\\BOOT\\PNTDD.SYS\n", true, "E:\\HALVIX\\BOOT\\PNTDD.000",
            "E:\\HALVIX\\BOOT\\PNTDD.SYS" },
        { "E:\\MY DIR\\A.001 E:\\MY DIR\\A.DLL", true, "E:\\MY DIR\\A.001", "E:\\MY DIR\\A.DLL" },
        // As an editor may leave a line edited by hand.
        { " E:\\A.001  E:\\A.DLL \t\n", true, "E:\\A.001", "E:\\A.DLL" },
        { "no colon here\n", false, "", "" },
        { "A.0 E:\\A\n", false, "", "" },
        { "ABCD F:\\X\n", true, "ABCD", "F:\\X" },
        { "ABC F:\\X\n", false, "", "" },
        { "", false, "", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        auto parsed = parseListLine(c.line);
        ASSERT_EQ(parsed.has_value(), c.valid);
        if (parsed) {
            EXPECT_EQ(parsed->backup, c.backup);
            EXPECT_EQ(parsed->target, c.target);
        }
    }
}

TEST(LineSplitter, PiecesAndLineEnds)
{
    // CR LF becomes a line feed, but a CR alone stays in its line. The 4097 characters before the
    // third line feed come as a piece of 4095 and then "yz". A NUL drops the rest of its line
    // together with the line end, so "p" comes without one.
    std::string text = "a\r\nb\rc\n" + std::string(4095, 'x') + "yz\n" + std::string("p\0q\n", 4) + "end";
    LineSplitter lines(text);
    std::vector<std::string> got;
    std::string line;
    while (lines.next(line))
        got.push_back(line);
    EXPECT_EQ(got, (std::vector<std::string> { "a\n", "b\rc\n", std::string(4095, 'x'), "yz\n", "p", "end" }));

    // A CR LF that ends a line of 4094 characters still fits its piece.
    const std::string edgeText = std::string(4094, 'e') + "\r\nnext";
    LineSplitter edge(edgeText);
    ASSERT_TRUE(edge.next(line));
    EXPECT_EQ(line, std::string(4094, 'e') + "\n");
    ASSERT_TRUE(edge.next(line));
    EXPECT_EQ(line, "next");
    EXPECT_FALSE(edge.next(line));
}

TEST(Payload, BackupNames)
{
    // The number replaces the extension, padded to three digits, and is appended where the name
    // has no extension: 12 gives README.012.
    EXPECT_EQ(backupPath("E:\\HALVIX\\BOOT\\PNTDD.SYS", 0), "E:\\HALVIX\\BOOT\\PNTDD.000");
    EXPECT_EQ(backupPath("E:\\HALVIX\\DLL\\DKSETUP.DLL", 999), "E:\\HALVIX\\DLL\\DKSETUP.999");
    EXPECT_EQ(backupPath("E:\\HALVIX\\README", 12), "E:\\HALVIX\\README.012");
}

// The table as the package defines it, flags as the numbers the search
// acts on: the named flags of the installer must add up to these.
TEST(Payload, TableRowsInOrder)
{
    struct Row {
        const char* name;
        const char* target;
        std::uint16_t flags;
    };
    const Row rows[] = {
        { "PNTDD.SYS", "?:\\HALVIX\\BOOT\\PNTDD.SYS", 0x0103 },
        { "PNTDD2.SYS", "?:\\HALVIX\\BOOT\\PNTDD2.SYS", 0x0103 },
        { "USBPNTDD.SYS", "?:\\HALVIX\\BOOT\\USBPNTDD.SYS", 0x0103 },
        { "DKSETUP.DLL", "?:\\HALVIX\\DLL\\DKSETUP.DLL", 0x0108 },
        { "DKSETRES.DLL", "?:\\HALVIX\\DLL\\DKSETRES.DLL", 0x0108 },
        { "DKPAIRPG.DLL", "?:\\HALVIX\\DLL\\DKPAIRPG.DLL", 0x0008 },
        { "DKPAIRRS.DLL", "?:\\HALVIX\\DLL\\DKPAIRRS.DLL", 0x0008 },
        { "PELVOR.HLP", "?:\\HALVIX\\HELP\\PELVOR.HLP", 0x0204 },
        { "GEMEL.EXE", "?:\\HALVIX\\GEMEL.EXE", 0x0204 },
    };
    const PayloadTable table = makePayloadTable();
    // This has to be an ASSERT, since with more table entries than rows the loop would read past
    // the end of `rows`.
    ASSERT_EQ(table.size(), std::size(rows));
    for (std::size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(table[i].name, rows[i].name);
        EXPECT_EQ(table[i].target, rows[i].target);
        EXPECT_EQ(table[i].flags, rows[i].flags);
        EXPECT_EQ(table[i].date.year, 2002);
        EXPECT_EQ(table[i].date.month, 3);
        EXPECT_EQ(table[i].date.day, 15);
        EXPECT_EQ(table[i].date.hours, 12);
        EXPECT_EQ(table[i].skip, 0);
    }
}

TEST(Payload, DateDecision)
{
    const FileDate table { 15, 3, 2002, 12, 0, 0 };
    struct Case {
        const char* what;
        FileDate installed;
        bool replaces;
    };
    // An installed file stays only when it is newer, so an equal date replaces it. The rows "a
    // year newer" and "a day older" differ in opposite directions in their larger and smaller
    // fields, which catches a comparison that weighs the fields in the wrong order. An all-zero
    // date is older than the table's and is replaced.
    const Case cases[] = {
        { "same date", table, true },
        { "two seconds newer", { 15, 3, 2002, 12, 0, 2 }, false },
        { "a minute older", { 15, 3, 2002, 11, 59, 58 }, true },
        { "a year newer, earlier in its year", { 1, 1, 2003, 0, 0, 0 }, false },
        { "a day older, later in the day", { 14, 3, 2002, 23, 59, 58 }, true },
        { "unreadable (zero)", {}, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(payloadReplaces(table, c.installed), c.replaces);
    }
    // The packed year counts from 1980, so 22 is 2002, and the packed seconds count in twos, so 29
    // is 58.
    FileDate unpacked = FileDate::fromPacked(
        static_cast<std::uint16_t>((22 << 9) | (3 << 5) | 15), static_cast<std::uint16_t>((12 << 11) | (34 << 5) | 29));
    EXPECT_EQ(unpacked.day, 15);
    EXPECT_EQ(unpacked.month, 3);
    EXPECT_EQ(unpacked.year, 2002);
    EXPECT_EQ(unpacked.hours, 12);
    EXPECT_EQ(unpacked.minutes, 34);
    EXPECT_EQ(unpacked.seconds, 58);
}

TEST(Key, Answers)
{
    struct Case {
        Key key;
        std::optional<Answer> answer;
    };
    // 27 is the Escape code and quits although it is not among the letters passed in. With the
    // extended mark `y` still means Yes, but `n` and 27 give no answer. End of input quits, so a
    // caller that asks until it has an answer does not wait forever.
    const Case cases[] = {
        { { 'y' }, Answer::Yes },
        { { 'Y' }, Answer::Yes },
        { { 'n' }, Answer::No },
        { { 'N' }, Answer::No },
        { { 'q' }, Answer::Quit },
        { { 'Q' }, Answer::Quit },
        { { 27 }, Answer::Quit },
        { { 'x' }, std::nullopt },
        { { 'y', true }, Answer::Yes },
        { { 'n', true }, std::nullopt },
        { { 27, true }, std::nullopt },
        { { 0, false, true }, Answer::Quit },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.key.code << " extended " << c.key.extended << " end "
                                        << c.key.endOfInput);
        EXPECT_EQ(answerFor(c.key, "YyNnQq"), c.answer);
    }
}

} // namespace
} // namespace pelvor
