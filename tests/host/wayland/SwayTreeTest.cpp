// sway's tree read into views: which nodes are views, their frames with the
// title bar, their class names, and the order they stack in.
#include "host/wayland/SwayTree.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using hx::wayland::JsonValue;
using hx::wayland::SwayTree;
using hx::wayland::SwayView;

// A node of sway's tree; views are the nodes with a pid.
std::string view(
    int id, const char* type, const char* appId, int x, int y, int w, int h, int title, const char* extra = "")
{
    // The app id goes in as raw JSON, so callers pass either null or a name with its own quotes,
    // and anything in extra must begin with a comma. The rect starts below the title bar, whose
    // height is given only in deco_rect. The pid is always 1000 plus the id, which lets the tests
    // check it without another column.
    return "{\"id\": " + std::to_string(id) + ", \"type\": \"" + type + "\", \"app_id\": " + appId
        + ", \"pid\": " + std::to_string(1000 + id) + ", \"visible\": true, \"fullscreen_mode\": 0"
        + ", \"shell\": \"xdg_shell\", \"rect\": {\"x\": " + std::to_string(x) + ", \"y\": " + std::to_string(y)
        + ", \"width\": " + std::to_string(w) + ", \"height\": " + std::to_string(h)
        + "}, \"deco_rect\": {\"x\": 0, \"y\": 0, \"width\": " + std::to_string(w)
        + ", \"height\": " + std::to_string(title) + "}, \"nodes\": [], \"floating_nodes\": []" + extra + "}";
}

// A workspace has no pid, so it is not a view itself; it keeps tiled and floating children in
// separate lists.
std::string workspace(int id, const std::string& tiled, const std::string& floating)
{
    return "{\"id\": " + std::to_string(id) + ", \"type\": \"workspace\", \"name\": \"" + std::to_string(id)
        + "\", \"nodes\": [" + tiled + "], \"floating_nodes\": [" + floating + "]}";
}

std::string root(const std::string& outputs)
{
    return "{\"id\": 1, \"type\": \"root\", \"name\": \"root\", \"nodes\": [" + outputs + "]}";
}

// On bad text or a refused tree this records a failure and returns an empty list, so callers must
// check the size before they index into it.
std::vector<SwayView> viewsOf(const std::string& text)
{
    auto doc = JsonValue::parse(text);
    EXPECT_TRUE(doc) << text;
    auto views = doc ? SwayTree::views(*doc) : std::nullopt;
    EXPECT_TRUE(views);
    return views ? *views : std::vector<SwayView> {};
}

TEST(SwayTree, ViewsStackFullscreenFirstThenFloatingTopDownThenTiled)
{
    // Workspace 4: a tiled foot beside a split holding a terminal and an
    // XWayland view; two floating views, the later one on top, one of them
    // a floating split with a view in it. A fullscreen view on the second
    // output. The scratchpad's view is no view on the screen.
    std::string xview = view(9, "con", "null", 512, 27, 512, 741, 27,
        ", \"window_properties\": {\"class\": \"XTerm\", \"instance\": \"xterm\"}");
    // The shell decides the prefix of the class name: this view becomes x11: with the class from
    // its window_properties, not the instance.
    xview.replace(xview.find("xdg_shell"), 9, "xwayland");
    // The split has no pid, so it gives no view of its own, but its children do. View 10 has
    // neither an app id nor window properties and falls back to the name wayland:window.
    std::string split = "{\"id\": 8, \"type\": \"con\", \"nodes\": [" + view(10, "con", "null", 512, 27, 10, 10, 0)
        + "," + xview + "], \"floating_nodes\": []}";
    // The container floats while the view in it is a plain con. View 12 therefore stacks among the
    // floating ones, yet is expected with floating false.
    std::string floatingSplit = "{\"id\": 11, \"type\": \"floating_con\", \"nodes\": ["
        + view(12, "con", "\"inner\"", 300, 300, 100, 100, 0) + "], \"floating_nodes\": []}";
    std::string output1 = "{\"id\": 3, \"type\": \"output\", \"name\": \"HEADLESS-1\", \"nodes\": ["
        + workspace(4, view(6, "con", "\"foot\"", 0, 27, 512, 741, 27) + "," + split,
            view(5, "floating_con", "\"ff\"", 160, 134, 704, 502, 27) + "," + floatingSplit)
        + "]}";
    std::string full = view(20, "con", "\"video\"", 1024, 0, 800, 600, 0);
    // The pattern is exactly 20 characters long, so the replacement changes the 0 to 1 and leaves
    // the rest of the JSON intact.
    full.replace(full.find("\"fullscreen_mode\": 0"), 20, "\"fullscreen_mode\": 1");
    std::string output2
        = "{\"id\": 13, \"type\": \"output\", \"name\": \"HEADLESS-2\", \"nodes\": [" + workspace(14, full, "") + "]}";
    // The view here has a pid and says it is visible, so only its place under the __i3 output can
    // keep it out of the result.
    std::string scratch = "{\"id\": 2147483647, \"type\": \"output\", \"name\": \"__i3\", \"nodes\": ["
        + workspace(15, "", view(16, "floating_con", "\"hidden\"", 0, 0, 10, 10, 0)) + "]}";

    // The fullscreen view is on the last output and still has to come out first, which a plain
    // walk in tree order would not give.
    std::vector<SwayView> v = viewsOf(root(scratch + "," + output1 + "," + output2));
    struct Row {
        std::int64_t id;
        const char* className;
        int x, y, width, height;
        bool floating, fullscreen;
    };
    // Frames include the title bar: view 5 has its rect at y 134 with height 502 and a bar of 27,
    // which makes y 107 and height 529. Floating nodes come in reverse of their listing, so 12,
    // listed after 5, stands before it. Tiled ones keep the order of the tree.
    const Row expected[] = {
        { 20, "wayland:video", 1024, 0, 800, 600, false, true },
        { 12, "wayland:inner", 300, 300, 100, 100, false, false },
        { 5, "wayland:ff", 160, 107, 704, 529, true, false },
        { 6, "wayland:foot", 0, 0, 512, 768, false, false },
        { 10, "wayland:window", 512, 27, 10, 10, false, false },
        { 9, "x11:XTerm", 512, 0, 512, 768, false, false },
    };
    // Must stop the test when the counts differ, since the loop indexes expected by the positions
    // of v.
    ASSERT_EQ(v.size(), std::size(expected));
    for (std::size_t i = 0; i < v.size(); ++i) {
        const Row& e = expected[i];
        SCOPED_TRACE("row " + std::to_string(i) + ", view " + std::to_string(e.id));
        EXPECT_EQ(v[i].id, e.id);
        EXPECT_EQ(v[i].className, e.className);
        EXPECT_EQ(v[i].x, e.x);
        EXPECT_EQ(v[i].y, e.y);
        EXPECT_EQ(v[i].width, e.width);
        EXPECT_EQ(v[i].height, e.height);
        EXPECT_EQ(v[i].floating, e.floating);
        EXPECT_EQ(v[i].fullscreen, e.fullscreen);
        EXPECT_EQ(v[i].pid, 1000 + e.id);
        EXPECT_TRUE(v[i].visible);
    }
}

TEST(SwayTree, AViewOnAHiddenWorkspaceIsNotVisible)
{
    // A view on a hidden workspace stays in the list, and only its visible flag tells it apart.
    std::string hidden = view(7, "floating_con", "\"ff\"", 10, 10, 100, 100, 0);
    hidden.replace(hidden.find("\"visible\": true"), 15, "\"visible\": false");
    std::vector<SwayView> v = viewsOf(root(
        "{\"id\": 3, \"type\": \"output\", \"name\": \"HEADLESS-1\", \"nodes\": [" + workspace(4, "", hidden) + "]}"));
    ASSERT_EQ(v.size(), 1u);
    EXPECT_FALSE(v[0].visible);
}

TEST(SwayTree, AReplyThatIsNoTreeGivesNoViews)
{
    // Each of these is valid JSON, so it gets past the parser; the refusal has to come from the
    // tree reader, which finds no root node.
    const char* const rows[] = { "[]", "{\"type\": \"output\"}", "{\"success\": false}", "null" };
    for (const char* text : rows) {
        auto doc = JsonValue::parse(text);
        ASSERT_TRUE(doc) << text;
        EXPECT_FALSE(SwayTree::views(*doc)) << text;
    }
    // A root without outputs is still a tree: the answer is an empty list, which is not the same
    // as no answer.
    auto empty = JsonValue::parse(root(""));
    ASSERT_TRUE(empty);
    auto none = SwayTree::views(*empty);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
}

} // namespace
