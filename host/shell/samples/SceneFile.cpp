/*
 * Turns the text of a scene into the applications to start, and each line it cannot read into a
 * warning. parseScene cuts the text at newlines, passes over blank and '#' lines and gives the
 * others to parseLine, which takes the fields from left to right through one Fields object. A bad
 * line costs only itself: its reason is kept with the line number and reading goes on. Only an
 * application beyond the limit ends the reading early. formatSceneWarning later makes one
 * printable line of a warning.
 */
#include <halvix/graphics.h>

#include <halvix/host/WarningText.h>
#include <halvix/host/SceneFile.h>

#include <array>
#include <charconv>
#include <limits>
#include <optional>

namespace hx {

namespace {

// Coordinates stay within what a 16-bit message half can carry, so that a
// scene never places a window where the pointer messages cannot reach it.
constexpr LONG kCoordMin = -32768;
constexpr LONG kCoordMax = 32767;
// Counted in bytes; a longer title is cut to this length, not refused.
constexpr std::size_t kTitleMax = 255;

struct ColorName {
    std::string_view name;
    LONG color;
};

constexpr std::array<ColorName, 18> kColors { {
    { "background", CLR_BACKGROUND },
    { "blue", CLR_BLUE },
    { "red", CLR_RED },
    { "pink", CLR_PINK },
    { "green", CLR_GREEN },
    { "cyan", CLR_CYAN },
    { "yellow", CLR_YELLOW },
    { "neutral", CLR_NEUTRAL },
    { "darkgray", CLR_DARKGRAY },
    { "darkblue", CLR_DARKBLUE },
    { "darkred", CLR_DARKRED },
    { "darkpink", CLR_DARKPINK },
    { "darkgreen", CLR_DARKGREEN },
    { "darkcyan", CLR_DARKCYAN },
    { "brown", CLR_BROWN },
    { "palegray", CLR_PALEGRAY },
    { "white", CLR_WHITE },
    { "black", CLR_BLACK },
} };

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

// Splits one line into fields on the fly; the rest of the line after the
// fixed fields is the title, taken whole.
class Fields {
public:
    explicit Fields(std::string_view line)
        : m_rest(line)
    {
    }

    // The field is a view into the line, so the scene's text has to outlive it. No value means
    // that only blanks were left.
    std::optional<std::string_view> next()
    {
        skipBlanks();
        if (m_rest.empty())
            return std::nullopt;
        std::size_t end = 0;
        while (end < m_rest.size() && !isBlank(m_rest[end]))
            ++end;
        std::string_view field = m_rest.substr(0, end);
        m_rest.remove_prefix(end);
        return field;
    }

    // Blanks inside the title stay and those around it go. Nothing left gives an empty title,
    // which parseLine accepts.
    std::string_view rest()
    {
        skipBlanks();
        std::string_view r = m_rest;
        while (!r.empty() && isBlank(r.back()))
            r.remove_suffix(1);
        return r;
    }

private:
    void skipBlanks()
    {
        while (!m_rest.empty() && isBlank(m_rest.front()))
            m_rest.remove_prefix(1);
    }

    std::string_view m_rest;
};

// Both bounds are inclusive, and the whole field has to be the number: "12x" stops from_chars
// before last and is refused.
std::optional<LONG> parseLong(std::string_view field, LONG lo, LONG hi)
{
    long long value = 0;
    const char* first = field.data();
    const char* last = field.data() + field.size();
    // from_chars takes a minus sign but no plus. A "+" alone leaves first equal to last and fails
    // below.
    if (first != last && *first == '+')
        ++first;
    // The range is checked on the long long, so the cast to LONG comes only after the value is
    // known to lie between lo and hi.
    auto [ptr, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || ptr != last || first == last || value < lo || value > hi)
        return std::nullopt;
    return static_cast<LONG>(value);
}

// Names are matched exactly, in lower case; anything else has to be a number from 0 to 15.
std::optional<LONG> parseColor(std::string_view field)
{
    for (const ColorName& c : kColors) {
        if (c.name == field)
            return c.color;
    }
    return parseLong(field, 0, 15);
}

std::optional<SceneKind> parseKind(std::string_view field)
{
    if (field == "viewer")
        return SceneKind::Viewer;
    if (field == "split")
        return SceneKind::Split;
    if (field == "frame")
        return SceneKind::Frame;
    return std::nullopt;
}

// Control characters become '?', so a field cannot break up the warning it is quoted in. The cast
// keeps bytes from 0x80 up from counting as negative and being replaced too.
std::string quoted(std::string_view field)
{
    std::string out = "\"";
    for (char c : field)
        out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '?' : c;
    return out + "\"";
}

// Parses one non-comment line; the reason of the failure otherwise.
std::optional<SceneItem> parseLine(std::string_view line, std::string& reason)
{
    Fields fields(line);
    SceneItem item;
    // The caller must pass a line with at least one field, as parseScene has checked; on a blank
    // line this would dereference an empty optional.
    std::string_view kindField = *fields.next();
    std::optional<SceneKind> kind = parseKind(kindField);
    if (!kind) {
        reason = "unknown application " + quoted(kindField);
        return std::nullopt;
    }
    item.kind = *kind;

    constexpr std::array<const char*, 4> names { "X", "Y", "CX", "CY" };
    // In the same order as names, because one index picks the target and the name for the warning.
    std::array<LONG*, 4> targets { &item.x, &item.y, &item.cx, &item.cy };
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::optional<std::string_view> field = fields.next();
        if (!field) {
            reason = std::string("missing ") + names[i];
            return std::nullopt;
        }
        std::optional<LONG> value;
        // Sizes have to be at least 1 or the word "max", while positions may be negative. "viewer
        // -10 5 max 200" gives x -10, y 5, cx SCENE_SIZE_SCREEN and cy 200.
        if (i >= 2)
            value = (*field == "max") ? std::optional<LONG>(SCENE_SIZE_SCREEN) : parseLong(*field, 1, kCoordMax);
        else
            value = parseLong(*field, kCoordMin, kCoordMax);
        if (!value) {
            reason = "bad number " + quoted(*field) + " for " + names[i];
            return std::nullopt;
        }
        *targets[i] = *value;
    }

    // Only a frame has a colour field. For the other kinds the same word already belongs to the
    // title: "viewer 0 0 300 200 red" is titled "red".
    if (item.kind == SceneKind::Frame) {
        std::optional<std::string_view> field = fields.next();
        std::optional<LONG> color = field ? parseColor(*field) : std::nullopt;
        if (!color) {
            reason = field ? "bad colour " + quoted(*field) : std::string("missing COLOR");
            return std::nullopt;
        }
        item.color = *color;
    }

    std::string_view title = fields.rest();
    for (char c : title) {
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t') {
            reason = "control character in title";
            return std::nullopt;
        }
    }
    item.title = std::string(title.substr(0, kTitleMax));
    return item;
}

} // namespace

SceneParse parseScene(std::string_view text)
{
    SceneParse result;
    int lineNumber = 0;
    while (!text.empty()) {
        // The last line may lack its newline: substr then takes all that is left, and the whole
        // size is removed instead of end + 1.
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++lineNumber;

        // The probe works on its own view, so parseLine still starts at the front of the line. A
        // '#' counts only at the start of the first field; later in the line it is ordinary text.
        Fields probe(line);
        std::optional<std::string_view> first = probe.next();
        if (!first || first->front() == '#')
            continue;
        std::string reason;
        if (std::optional<SceneItem> item = parseLine(line, reason)) {
            // Tested only after a line has parsed, so comments and bad lines behind the last
            // allowed application do not count as going over the limit.
            if (result.items.size() == SCENE_MAX_APPLICATIONS) {
                result.stoppedAt = lineNumber;
                break;
            }
            // parseLine does not know its line; the number is needed later for messages about this
            // application.
            item->line = lineNumber;
            result.items.push_back(std::move(*item));
        } else
            result.warnings.push_back({ lineNumber, std::move(reason) });
    }
    return result;
}

// The reason can quote bytes of the scene itself, so it goes through printableText just as the
// source does.
std::string formatSceneWarning(std::string_view source, const SceneWarning& warning)
{
    return std::string(programName()) + ": scene " + printableText(source) + ":" + std::to_string(warning.line) + ": "
        + printableText(warning.reason) + "; line skipped";
}

} // namespace hx
