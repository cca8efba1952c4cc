/*
 * Turns the text of a message file into a map from number to message and fills insertions into a
 * message taken from it. load() reads all the bytes and hands them to parse(), which cuts them
 * into lines, drops what splitLine() refuses and stores the rest with the escapes already
 * resolved. find() then only looks up, and insert() builds a new string without touching the map.
 * Escapes are thus settled once at load, percent signs at each use.
 */
#include "MessageFile.h"

#include <fstream>
#include <iterator>

namespace hx {

namespace {

std::string unescape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // A backslash that ends the text has nothing to pair with and stays.
        if (c != '\\' || i + 1 == text.size()) {
            out += c;
            continue;
        }
        char next = text[++i];
        switch (next) {
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case '\\':
            out += '\\';
            break;
        default:
            // Not an escape: both characters stand as written.
            out += c;
            out += next;
            break;
        }
    }
    return out;
}

// "NNNN=text": the number and the text, or false for a line that is not one.
bool splitLine(std::string_view line, ULONG* number, std::string_view* text)
{
    size_t eq = line.find('=');
    // Nine digits at most keep n at 999999999 or less, which fits in 32 bits; "0012=Hi" gives 12
    // and "Hi".
    if (eq == 0 || eq == std::string_view::npos || eq > 9)
        return false;
    ULONG n = 0;
    for (size_t i = 0; i < eq; ++i) {
        if (line[i] < '0' || line[i] > '9')
            return false;
        n = n * 10 + static_cast<ULONG>(line[i] - '0');
    }
    *number = n;
    *text = line.substr(eq + 1);
    return true;
}

} // namespace

MessageFile MessageFile::parse(std::string_view text)
{
    MessageFile file;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // A file written with CR LF line ends reads the same.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line.front() == '#')
            continue;
        ULONG number = 0;
        std::string_view body;
        // A number given twice keeps its last text.
        if (splitLine(line, &number, &body))
            file.m_texts[number] = unescape(body);
    }
    return file;
}

std::optional<MessageFile> MessageFile::load(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    // The extra parentheses keep this from being read as a function declaration.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return parse(text);
}

const std::string* MessageFile::find(ULONG number) const
{
    auto it = m_texts.find(number);
    // The pointer leads into the map, so it is good only while this MessageFile lives.
    return it == m_texts.end() ? nullptr : &it->second;
}

std::string MessageFile::insert(
    const std::string& text, const char* const* insertions, ULONG count, bool* missingInsertion)
{
    std::string out;
    *missingInsertion = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        char next = i + 1 < text.size() ? text[i + 1] : '\0';
        // A percent sign before any other character, or at the end, is plain text: "5% off" stays
        // as it is.
        if (c != '%' || !(next == '%' || (next >= '1' && next <= '9'))) {
            out += c;
            continue;
        }
        ++i;
        if (next == '%') {
            out += '%';
            continue;
        }
        // "%3" gives index 2. What is inserted is not scanned again, so a "%1" inside an insertion
        // stays as written.
        ULONG index = static_cast<ULONG>(next - '1');
        if (index < count && insertions[index])
            out += insertions[index];
        else
            *missingInsertion = true;
    }
    return out;
}

} // namespace hx
