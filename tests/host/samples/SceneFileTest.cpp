/*
 * Tests the scene text parser directly through hx::parseScene, then the warnings that
 * hx::Scene::startText writes to standard error. The parser tests run over tables: each row is
 * parsed afresh, and the items, warnings and line numbers that come back are compared. The
 * startText tests give only lines that cannot be started, so the scene stays empty and the
 * captured text holds just the warnings. The prefix is a namespace-level object, made before any
 * test body runs.
 */
#include "tests/support/TemporaryPrefix.h"
#include <halvix/host/WarningText.h>
#include <halvix/graphics.h>
#include <halvix/host/Scene.h>
#include <halvix/host/SceneFile.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// The program's own prefix: the screen size of a scene comes from it.
const hx::test::TemporaryPrefix prefix("hx-scene");

using hx::SceneKind;

// Expected result of one line. A kind without a colour leaves color at 0, and a line without a
// title gives an empty one.
struct GoodLine {
    const char* text;
    SceneKind kind;
    LONG x, y, cx, cy, color;
    const char* title;
};

TEST(SceneFile, ReadsEveryKindOfLine)
{
    // The rows also cover the separators: tabs serve as well as spaces, a trailing carriage return
    // is dropped, and the title loses its outer blanks, so "  Edge " becomes "Edge". "max" stands
    // for a width or a height, and a colour may be a name or a number.
    const GoodLine rows[] = {
        { "viewer 10 20 300 200 My Viewer", SceneKind::Viewer, 10, 20, 300, 200, 0, "My Viewer" },
        { "split 0 0 400 300", SceneKind::Split, 0, 0, 400, 300, 0, "" },
        { "frame 0 0 max 100 blue", SceneKind::Frame, 0, 0, hx::SCENE_SIZE_SCREEN, 100, CLR_BLUE, "" },
        { "frame 5 6 7 max 12 Dark green", SceneKind::Frame, 5, 6, 7, hx::SCENE_SIZE_SCREEN, 12, "Dark green" },
        { "frame -50 -60 70 80 white  Edge ", SceneKind::Frame, -50, -60, 70, 80, CLR_WHITE, "Edge" },
        { "\tviewer\t+1 2 3 4\tTabbed title\r", SceneKind::Viewer, 1, 2, 3, 4, 0, "Tabbed title" },
    };
    for (const GoodLine& row : rows) {
        SCOPED_TRACE(row.text);
        hx::SceneParse parse = hx::parseScene(row.text);
        // The message indexes warnings[0], which is sound because it is evaluated only when the
        // list is not empty.
        ASSERT_TRUE(parse.warnings.empty()) << parse.warnings[0].reason;
        ASSERT_EQ(parse.items.size(), 1u);
        const hx::SceneItem& item = parse.items[0];
        EXPECT_EQ(item.kind, row.kind);
        EXPECT_EQ(item.x, row.x);
        EXPECT_EQ(item.y, row.y);
        EXPECT_EQ(item.cx, row.cx);
        EXPECT_EQ(item.cy, row.cy);
        EXPECT_EQ(item.color, row.color);
        EXPECT_EQ(item.title, row.title);
    }
}

TEST(SceneFile, SkipsEachBadLineWithOneWarningNamingIt)
{
    struct BadLine {
        const char* text;
        const char* reason;
    };
    // The ranges differ by field: X may be negative, as in the table above, but CX may be neither
    // 0 nor negative. 40000 would fit a LONG and is still refused, and "max" is no position.
    // Colour 12 is accepted above while 16 is not.
    const BadLine rows[] = {
        { "window 1 2 3 4", "unknown application \"window\"" },
        { "viewer 1 2 3", "missing CY" },
        { "viewer", "missing X" },
        { "viewer 1 2 0 4", "bad number \"0\" for CX" },
        { "viewer 1 2 -3 4", "bad number \"-3\" for CX" },
        { "viewer 1 2 3x 4", "bad number \"3x\" for CX" },
        { "viewer 40000 2 3 4", "bad number \"40000\" for X" },
        { "viewer 99999999999999999999 2 3 4", "bad number \"99999999999999999999\" for X" },
        { "viewer max 2 3 4", "bad number \"max\" for X" },
        { "frame 1 2 3 4", "missing COLOR" },
        { "frame 1 2 3 4 mauve", "bad colour \"mauve\"" },
        { "frame 1 2 3 4 16", "bad colour \"16\"" },
        { "viewer 1 2 3 4 bell\a", "control character in title" },
        { "viewer + 2 3 4", "bad number \"+\" for X" },
    };
    for (const BadLine& row : rows) {
        SCOPED_TRACE(row.text);
        std::string text = std::string("# a comment\n\nframe 0 0 10 10 red\n") + row.text + "\nviewer 0 0 50 50\n";
        hx::SceneParse parse = hx::parseScene(text);
        ASSERT_EQ(parse.warnings.size(), 1u);
        EXPECT_EQ(parse.warnings[0].line, 4);
        EXPECT_EQ(parse.warnings[0].reason, row.reason);
        ASSERT_EQ(parse.items.size(), 2u); // the good lines around it stay
        EXPECT_EQ(parse.items[0].kind, SceneKind::Frame);
        EXPECT_EQ(parse.items[1].kind, SceneKind::Viewer);
    }
}

TEST(SceneFile, SurvivesTextThatIsNoSceneAtAll)
{
    // Explicit lengths keep the NUL bytes, which a plain C string would end at. The 20 takes in
    // the NUL before "nul" and the literal's own terminator.
    const std::string rows[] = {
        std::string("\0\0\0", 3),
        std::string("viewer 1 2 3 4 \0nul", 20),
        std::string(10000, 'x'),
        "#only a comment",
        "\n\n\r\n   \t\n",
        "frame 1 2 3 4 red " + std::string(1000, 'T'),
    };
    for (const std::string& text : rows) {
        SCOPED_TRACE(text.substr(0, 40));
        hx::SceneParse parse = hx::parseScene(text);
        // Either outcome passes, an item or a warning; what must hold is the title's limit of 255
        // and a reason without NUL bytes.
        for (const hx::SceneItem& item : parse.items)
            EXPECT_LE(item.title.size(), 255u);
        for (const hx::SceneWarning& warning : parse.warnings)
            EXPECT_EQ(warning.reason.find('\0'), std::string::npos);
    }
}

TEST(SceneFile, BadLinesOfAStartedSceneGoToStandardErrorOneLineEach)
{
    testing::internal::CaptureStderr();
    std::unique_ptr<hx::Scene> scene
        = hx::Scene::startText("# nothing to run\nwindow 1 2 3 4\nviewer 1\n", "test.scene");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(scene->size(), 0u);
    // The whole text is compared, so any further output on standard error fails the test too.
    EXPECT_EQ(err,
        std::string(hx::programName()) + ": scene test.scene:2: unknown application \"window\"; line skipped\n"
            + hx::programName() + ": scene test.scene:3: missing Y; line skipped\n");
}

// A file of garbage: its raw bytes do not reach the terminal, and beyond
// the first few bad lines one more line counts the rest.
TEST(SceneFile, WarningsQuoteRawBytesAndCountTheLinesBeyondTheFirstFew)
{
    std::string text;
    for (int i = 0; i < 20; ++i)
        text += "\x1B[31mwindow\x07 1 2 3 4\n";
    testing::internal::CaptureStderr();
    std::unique_ptr<hx::Scene> scene = hx::Scene::startText(text, "bad\x1B.scene");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(scene->size(), 0u);
    // Five bad lines are reported one by one and a sixth line counts the rest: 20 - 5 = 15.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 6) << err;
    // Read as unsigned char, so that bytes from 0x80 up fail the range check instead of turning
    // negative.
    for (unsigned char c : err) {
        EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << "raw byte " << int(c);
    }
    // The two places differ: the scene's name shows the escape byte as \x1B, while the quoted word
    // has a question mark for each control byte.
    EXPECT_NE(
        err.find(std::string(hx::programName()) + ": scene bad\\x1B.scene:1: unknown application \"?[31mwindow?\""),
        std::string::npos)
        << err;
    EXPECT_NE(err.find(std::string(hx::programName()) + ": scene bad\\x1B.scene: 15 more bad lines skipped\n"),
        std::string::npos)
        << err;
}

} // namespace

// Each application is a thread of its own: a scene stops at the bound,
// with the line where it stops, and keeps the applications before it.
TEST(SceneFile, AScenePastTheBoundStopsAtTheLineBeyondIt)
{
    std::string text = "# a large scene\n";
    // The remainder keeps X between 0 and 499 however large the bound is, so that no line is
    // refused for its number.
    for (std::size_t i = 0; i < hx::SCENE_MAX_APPLICATIONS + 5; ++i)
        text += "frame " + std::to_string(i % 500) + " 0 10 10 red t" + std::to_string(i) + "\n";
    hx::SceneParse parse = hx::parseScene(text);
    ASSERT_EQ(parse.items.size(), hx::SCENE_MAX_APPLICATIONS);
    EXPECT_EQ(parse.items.back().title, "t" + std::to_string(hx::SCENE_MAX_APPLICATIONS - 1));
    EXPECT_EQ(parse.items.back().line, static_cast<int>(hx::SCENE_MAX_APPLICATIONS) + 1);
    EXPECT_EQ(parse.stoppedAt, static_cast<int>(hx::SCENE_MAX_APPLICATIONS) + 2);
    EXPECT_TRUE(parse.warnings.empty());

    hx::SceneParse small = hx::parseScene("frame 1 2 3 4 red a\n\nframe 1 2 3 4 red b\n");
    ASSERT_EQ(small.items.size(), 2u);
    EXPECT_EQ(small.items[1].line, 3);
    // 0 means that the text was read to its end; real line numbers start at 1.
    EXPECT_EQ(small.stoppedAt, 0);
}
