/*
 * Turns event text into PointerEvent values, from a list of words or from a whole script.
 * parsePointerScript splits its text into lines and hands each line's words to parsePointerWords,
 * where a WordReader walks them once from left to right. Parsing is all or nothing: the first bad
 * word yields nullopt and an optional message, and events already read are dropped. The factory
 * functions at the end fill in just the field their kind uses.
 */
#include <halvix/host/PointerEvent.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <sstream>

namespace hx {

namespace {

// The lambda takes unsigned char because std::tolower is undefined for the negative values a plain
// char can hold.
std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Accepts a word only if the whole of it is a number within lo to hi: "12x" stops short of the end
// and fails, and so does "+5", since from_chars knows no plus sign. *out is left alone on failure.
bool toInt(const std::string& s, int lo, int hi, int* out)
{
    int v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || v < lo || v > hi)
        return false;
    *out = v;
    return true;
}

BYTE scrollCode(const std::string& word)
{
    static const std::pair<const char*, BYTE> names[] = { { "up", DRIVER_SCROLL_UP }, { "down", DRIVER_SCROLL_DOWN },
        { "left", DRIVER_SCROLL_LEFT }, { "right", DRIVER_SCROLL_RIGHT } };
    for (const auto& [name, code] : names)
        if (word == name)
            return code;
    return DRIVER_SCROLL_NONE;
}

// Keeps a reference to the word list, not a copy, so the list must outlive the reader.
class WordReader {
public:
    WordReader(const std::vector<std::string>& words, bool allowWait, std::string* error)
        : m_words(words)
        , m_allowWait(allowWait)
        , m_error(error)
    {
    }

    std::optional<std::vector<PointerEvent>> run()
    {
        std::vector<PointerEvent> events;
        while (m_pos < m_words.size()) {
            auto event = next();
            if (!event)
                return std::nullopt;
            events.push_back(*event);
        }
        return events;
    }

private:
    std::optional<PointerEvent> fail(const std::string& message)
    {
        if (m_error)
            *m_error = message;
        return std::nullopt;
    }

    // The bounds test comes first, so a missing argument fails without indexing past the end. A
    // rejected word is consumed too, which does not matter because the failure ends the run.
    bool argument(int lo, int hi, int* out) { return m_pos < m_words.size() && toInt(m_words[m_pos++], lo, hi, out); }

    std::optional<PointerEvent> next()
    {
        std::string word = lower(m_words[m_pos++]);
        if (word == "move") {
            int right = 0, down = 0;
            if (!argument(-32768, 32767, &right) || !argument(-32768, 32767, &down))
                return fail("move needs two numbers from -32768 to 32767");
            return PointerEvent::motion(right, down);
        }
        if (word == "press" || word == "release" || word == "click") {
            int number = 0;
            if (!argument(1, 2, &number))
                return fail(word + " needs button 1 or 2");
            return word == "press"  ? PointerEvent::press(number)
                : word == "release" ? PointerEvent::release(number)
                                    : PointerEvent::click(number);
        }
        if (word == "chord")
            return PointerEvent::chord();
        if (word == "scroll") {
            // A missing direction and an unknown one both end up as DRIVER_SCROLL_NONE and share
            // one message.
            BYTE code = m_pos < m_words.size() ? scrollCode(lower(m_words[m_pos++])) : DRIVER_SCROLL_NONE;
            if (code == DRIVER_SCROLL_NONE)
                return fail("scroll needs up, down, left or right");
            return PointerEvent::wheel(code);
        }
        // Where waits are not allowed, "wait" falls through and is reported as an unknown event
        // word.
        if (word == "wait" && m_allowWait) {
            int milliseconds = 0;
            if (!argument(0, 3600000, &milliseconds))
                return fail("wait needs milliseconds from 0 to 3600000");
            return PointerEvent::pause(milliseconds);
        }
        return fail("unknown event word \"" + word + "\"");
    }

    const std::vector<std::string>& m_words;
    bool m_allowWait;
    std::string* m_error;
    std::size_t m_pos = 0;
};

} // namespace

PointerEvent PointerEvent::motion(int right, int down)
{
    PointerEvent e(Kind::Move);
    e.dx = right;
    e.dy = down;
    return e;
}

PointerEvent PointerEvent::buttonEvent(Kind k, int number)
{
    PointerEvent e(k);
    e.button = number;
    return e;
}

PointerEvent PointerEvent::wheel(BYTE code)
{
    PointerEvent e(Kind::Scroll);
    e.scroll = code;
    return e;
}

PointerEvent PointerEvent::pause(int milliseconds)
{
    PointerEvent e(Kind::Wait);
    e.ms = milliseconds;
    return e;
}

// An empty word list is a success with no events, not an error.
std::optional<std::vector<PointerEvent>> parsePointerWords(
    const std::vector<std::string>& words, bool allowWait, std::string* error)
{
    return WordReader(words, allowWait, error).run();
}

std::optional<std::vector<PointerEvent>> parsePointerScript(const std::string& text, std::string* error)
{
    std::vector<PointerEvent> events;
    std::istringstream in(text);
    std::string line;
    // Blank and comment lines are counted too, so the number in a message matches the text.
    for (int number = 1; std::getline(in, line); ++number) {
        std::istringstream fields(line);
        std::vector<std::string> words;
        for (std::string w; fields >> w;)
            words.push_back(w);
        // Extraction never yields an empty word, so words[0][0] exists. A '#' opens a comment only
        // as the line's first character after blanks: "move 1 2 # x" fails on the word "#".
        if (words.empty() || words[0][0] == '#')
            continue;
        std::string message;
        // Each line is parsed on its own, so an event cannot have its arguments on the next line.
        auto parsed = parsePointerWords(words, true, &message);
        if (!parsed) {
            if (error)
                *error = "line " + std::to_string(number) + ": " + message;
            return std::nullopt;
        }
        events.insert(events.end(), parsed->begin(), parsed->end());
    }
    return events;
}

} // namespace hx
