/*
 * Scans configuration text for DEVICE= paths and SET values, and completes paths that lack a
 * drive. The searches copy what they find, so results do not depend on the text staying alive.
 */
#include "installer/ConfigText.h"

#include "installer/LineSplitter.h"
#include "installer/TextUtil.h"

namespace pelvor {

bool forEachDevicePath(
    std::string_view text, std::string_view name, const std::function<bool(const std::string& path)>& found)
{
    // The line is upper-cased before the search, so name must be upper-case to match; the path
    // passed on is upper-case too.
    std::string pattern = "\\" + std::string(name);
    LineSplitter lines(text);
    std::string piece;
    std::string line;
    while (lines.next(piece)) {
        std::string_view rest = std::string_view(piece).substr(skipBlanks(piece));
        // Most lines are no DEVICE= line: they are passed over before being
        // copied and upper-cased.
        if (!startsWithNoCase(rest, "DEVICE"))
            continue;
        line.assign(rest);
        toUpperAscii(line);
        if (!line.starts_with("DEVICE") || line.find(pattern) == std::string::npos)
            continue;
        std::size_t pos = skipBlanks(line, 6);
        if (pos >= line.size() || line[pos] != '=')
            continue;
        pos = skipBlanks(line, pos + 1);
        // In DEVICE=C:\X.SYS /Q the path ends before the blank. With no blank, npos - pos exceeds
        // what is left and substr stops at the line's end.
        std::string path = line.substr(pos, line.find(' ', pos) - pos);
        if (!found(path))
            return false;
    }
    return true;
}

bool findSetValue(std::string& value, std::string_view text, std::string_view variable, std::size_t maxValue)
{
    text = cString(text);
    std::size_t pos = text.find("SET");
    while (pos != std::string_view::npos) {
        pos = skipBlanks(text, pos + 3);
        if (text.substr(pos).starts_with(variable)) {
            std::size_t at = skipBlanks(text, pos + variable.size());
            // The "=" must follow directly or after blanks, so looking for PATH passes over SET
            // PATHX=.
            if (at < text.size() && text[at] == '=') {
                at = skipBlanks(text, at + 1);
                std::size_t end = text.find_first_of("\r\n", at);
                value.assign(text.substr(at, std::min(end, text.size()) - at).substr(0, maxValue));
                return true;
            }
        }
        // pos is already past the last "SET", so the search moves on.
        pos = text.find("SET", pos);
    }
    return false;
}

std::string onDrive(std::string path, char drive)
{
    if (path.size() >= 2 && path[1] == ':')
        return path;
    // On drive D, "OS\X.SYS" becomes "D:\OS\X.SYS"; a path with a drive was returned unchanged
    // above.
    if (path.empty() || path[0] != '\\')
        path.insert(0, "\\");
    path.insert(0, 1, ':');
    path.insert(0, 1, drive);
    return path;
}

} // namespace pelvor
