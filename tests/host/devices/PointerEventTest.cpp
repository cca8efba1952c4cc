/*
 * Checks how pointer words and scripts are parsed, by rendering the resulting events back into a
 * compact text and comparing that with a table. render() also marks an event that carries a value
 * in a field its kind does not use, so a stray value fails the comparison as well.
 */
#include <halvix/host/PointerEvent.h>

#include <gtest/gtest.h>
#include <sstream>

using hx::PointerEvent;
using Kind = PointerEvent::Kind;

namespace {

// Splits at any run of white space, so an empty string gives no words at all.
std::vector<std::string> split(const std::string& s)
{
    std::istringstream in(s);
    std::vector<std::string> out;
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

// Each event with the fields of its kind; a field of another kind that is
// not zero shows as "!".
std::string render(const std::vector<PointerEvent>& events)
{
    // Indexed by the numeric value of Kind, so the names must keep the order of that enum.
    static const char* const names[] = { "move", "press", "release", "click", "chord", "scroll", "wait" };
    std::string out;
    for (const PointerEvent& e : events) {
        std::string fields;
        bool stray = false;
        switch (e.kind) {
        case Kind::Move:
            fields = std::to_string(e.dx) + "," + std::to_string(e.dy);
            stray = e.button || e.scroll || e.ms;
            break;
        case Kind::Press:
        case Kind::Release:
        case Kind::Click:
            fields = std::to_string(e.button);
            stray = e.dx || e.dy || e.scroll || e.ms;
            break;
        case Kind::Chord:
            stray = e.dx || e.dy || e.button || e.scroll || e.ms;
            break;
        case Kind::Scroll:
            fields = std::to_string(e.scroll);
            stray = e.dx || e.dy || e.button || e.ms;
            break;
        case Kind::Wait:
            fields = std::to_string(e.ms);
            stray = e.dx || e.dy || e.button || e.scroll;
            break;
        }
        out += std::string(names[static_cast<int>(e.kind)]) + "(" + fields + ")" + (stray ? "!" : "");
    }
    return out;
}

} // namespace

TEST(PointerEventTest, WordsParseIntoEvents)
{
    struct Row {
        const char* words;
        const char* events; // "" when the words are refused
    };
    // Words match in any letter case. Motion must fit 16 signed bits, so -32768 passes and 32768
    // is refused, and button 3 is refused. "wait" is refused here but accepted in the script test
    // below.
    const Row rows[] = {
        { "move 3 -4", "move(3,-4)" },
        { "MOVE 1 2 Click 2 chord", "move(1,2)click(2)chord()" },
        { "press 1 release 1", "press(1)release(1)" },
        { "scroll up scroll down scroll left scroll right", "scroll(1)scroll(2)scroll(3)scroll(4)" },
        { "move 32767 -32768", "move(32767,-32768)" },
        { "move 32768 0", "" },
        { "move 3", "" },
        { "move 3 x", "" },
        { "click 3", "" },
        { "press", "" },
        { "scroll sideways", "" },
        { "wait 10", "" },
        { "jump", "" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.words);
        std::string error;
        auto events = hx::parsePointerWords(split(row.words), false, &error);
        // An empty expectation means refusal, which must come with a message.
        if (*row.events) {
            ASSERT_TRUE(events.has_value()) << error;
            EXPECT_EQ(render(*events), row.events);
        } else {
            EXPECT_FALSE(events.has_value());
            EXPECT_FALSE(error.empty());
        }
    }
}

TEST(PointerEventTest, ScriptSkipsCommentsAndNamesTheBadLine)
{
    std::string error;
    // The comment and the empty line give no events, and the blanks before "click 1" do no harm.
    auto events = hx::parsePointerScript("# demo\n\nwait 50\nmove 5 0\n  click 1\n", &error);
    ASSERT_TRUE(events.has_value()) << error;
    EXPECT_EQ(render(*events), "wait(50)move(5,0)click(1)");

    // The first line is valid, yet the whole script is refused; the message counts lines from 1.
    EXPECT_FALSE(hx::parsePointerScript("move 1 1\nclick 7\n", &error).has_value());
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
}
