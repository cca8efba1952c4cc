/*
 * Flattens sway's JSON tree into one list of views, topmost first. collect() walks the outputs
 * depth first and sorts the views into three groups, which views() then joins: fullscreen,
 * floating from the top down, tiled in tree order.
 */
#include "SwayTree.h"

#include <algorithm>

namespace hx::wayland {

namespace {

// sway keeps the scratchpad's workspace on this pseudo-output.
constexpr const char* kScratchOutput = "__i3";

struct Collected {
    std::vector<SwayView> fullscreen;
    std::vector<SwayView> floating; // bottom to top
    std::vector<SwayView> tiled;
};

// Clamped before narrowing: 5000000000 becomes 1073741824 instead of wrapping.
int intOf(const JsonValue& v)
{
    return int(std::clamp<std::int64_t>(v.asInt(), -(1 << 30), 1 << 30));
}

std::string classOf(const JsonValue& node)
{
    if (node["shell"].asString() == "xwayland") {
        const std::string& cls = node["window_properties"]["class"].asString();
        return "x11:" + (cls.empty() ? std::string("window") : cls);
    }
    const std::string& appId = node["app_id"].asString();
    return "wayland:" + (appId.empty() ? std::string("window") : appId);
}

SwayView viewOf(const JsonValue& node)
{
    const JsonValue& rect = node["rect"];
    // The title bar lies above rect, so it is added to the view: y 130 and height 400 with a
    // 30-pixel bar become y 100 and height 430.
    int title = std::max(intOf(node["deco_rect"]["height"]), 0);
    SwayView v;
    v.id = node["id"].asInt();
    v.x = intOf(rect["x"]);
    v.y = intOf(rect["y"]) - title;
    v.width = std::max(intOf(rect["width"]), 0);
    v.height = std::max(intOf(rect["height"]), 0) + title;
    v.className = classOf(node);
    v.pid = node["pid"].asInt();
    v.floating = node["type"].asString() == "floating_con";
    v.fullscreen = node["fullscreen_mode"].asInt() != 0;
    v.visible = node["visible"].asBool();
    return v;
}

// Views are the nodes with a pid; a view inside a floating container
// stacks with the floating ones.
void collect(const JsonValue& node, bool inFloating, Collected& out)
{
    if (node.find("pid")) {
        SwayView v = viewOf(node);
        if (v.fullscreen)
            out.fullscreen.push_back(std::move(v));
        else if (inFloating)
            out.floating.push_back(std::move(v));
        else
            out.tiled.push_back(std::move(v));
    }
    for (const JsonValue& child : node["nodes"].items())
        collect(child, inFloating, out);
    // The true is passed down to everything below, so a view nested in a floating container is
    // grouped there although its own `floating` mark, set from its type, may be false.
    for (const JsonValue& child : node["floating_nodes"].items())
        collect(child, true, out);
}

} // namespace

std::optional<std::vector<SwayView>> SwayTree::views(const JsonValue& root)
{
    if (root.type() != JsonValue::Type::Object || root["type"].asString() != "root")
        return std::nullopt;
    Collected c;
    // The name is checked on the root's children only, so scratchpad windows are left out with
    // their whole output.
    for (const JsonValue& output : root["nodes"].items())
        if (output["name"].asString() != kScratchOutput)
            collect(output, false, c);
    std::vector<SwayView> out = std::move(c.fullscreen);
    // Collected bottom to top, so A, B goes out as B, A.
    out.insert(out.end(), c.floating.rbegin(), c.floating.rend());
    out.insert(out.end(), c.tiled.begin(), c.tiled.end());
    return out;
}

} // namespace hx::wayland
