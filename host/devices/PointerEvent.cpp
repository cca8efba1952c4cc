/*
 * Turns event words, from a word list or from a script text, into PointerEvent values. WordReader
 * walks the words with one position that every reading step advances, and the first bad word ends
 * the parse with a message and no events at all. A script is split into lines, each of which goes
 * through the same word parser with wait allowed.
 */
#include <halvix/host/PointerEvent.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <sstream>

namespace hx {

namespace {

std::string lower(std::string s)
{
    // Taken as unsigned char because std::tolower is undefined for negative values other than EOF.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

bool toInt(const std::string& s, int lo, int hi, int* out)
{
    int v = 0;
    // The whole word has to be a number: "5x", "+5" and an empty word fail, as does a value too
    // large for int. On failure *out is left alone.
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || v < lo || v > hi)
        return false;
    *out = v;
    return true;
}

// The codes are the ones EvdevTranslator sends for a real wheel, 1 for up to 4 for right; 0 means
// no such direction.
int scrollCode(const std::string& word)
{
    static const char* const names[] = { "up", "down", "left", "right" };
    for (int i = 0; i < 4; ++i)
        if (word == names[i])
            return i + 1;
    return 0;
}

// Keeps a reference to the words, so they have to outlive the reader.
class WordReader {
public:
    WordReader(const std::vector<std::string>& words, bool allowWait, std::string* error)
        : m_words(words)
        , m_allowWait(allowWait)
        , m_error(error)
    {
    }

    // An empty word list is no error and gives an empty event list.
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

    // Uses up a word only if one is left, so "move 5" at the end fails on the second number
    // without reading past the list.
    bool argument(int lo, int hi, int* out) { return m_pos < m_words.size() && toInt(m_words[m_pos++], lo, hi, out); }

    // run calls this only while a word is left, so the first access needs no check.
    std::optional<PointerEvent> next()
    {
        std::string word = lower(m_words[m_pos++]);
        PointerEvent e;
        if (word == "move") {
            e.kind = PointerEvent::Kind::Move;
            if (!argument(-32768, 32767, &e.a) || !argument(-32768, 32767, &e.b))
                return fail("move needs two numbers from -32768 to 32767");
        } else if (word == "press" || word == "release" || word == "click") {
            e.kind = word == "press" ? PointerEvent::Kind::Press
                : word == "release"  ? PointerEvent::Kind::Release
                                     : PointerEvent::Kind::Click;
            if (!argument(1, 2, &e.a))
                return fail(word + " needs button 1 or 2");
        } else if (word == "chord") {
            e.kind = PointerEvent::Kind::Chord;
        } else if (word == "scroll") {
            e.kind = PointerEvent::Kind::Scroll;
            e.a = m_pos < m_words.size() ? scrollCode(lower(m_words[m_pos++])) : 0;
            if (e.a == 0)
                return fail("scroll needs up, down, left or right");
        } else if (word == "wait" && m_allowWait) {
            // Where waiting is not allowed, the word falls through to the unknown word error.
            e.kind = PointerEvent::Kind::Wait;
            if (!argument(0, 3600000, &e.a))
                return fail("wait needs milliseconds from 0 to 3600000");
        } else {
            return fail("unknown event word \"" + word + "\"");
        }
        return e;
    }

    const std::vector<std::string>& m_words;
    bool m_allowWait;
    std::string* m_error;
    std::size_t m_pos = 0;
};

} // namespace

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
    // Blank and comment lines are counted too, so the number in an error message matches the text.
    // An event cannot continue on the next line, because each line is parsed by itself.
    for (int number = 1; std::getline(in, line); ++number) {
        std::istringstream fields(line);
        std::vector<std::string> words;
        for (std::string w; fields >> w;)
            words.push_back(w);
        // Only a line whose first word starts with # is a comment; a # after an event is read as a
        // word and fails.
        if (words.empty() || words[0][0] == '#')
            continue;
        std::string message;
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
