/*
 * Matches names against find patterns. matches() tries the whole pattern with glob() and, for
 * names without a dot, once more without a final ".*".
 */
#include "Wildcard.h"

namespace hx {

namespace {

char fold(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

} // namespace

bool Wildcard::hasWildcards(std::string_view pattern)
{
    return pattern.find_first_of("*?") != std::string_view::npos;
}

bool Wildcard::glob(std::string_view pattern, std::string_view name)
{
    // Iterative match with one backtrack point: linear in practice, and no
    // recursion depth that a long pattern could exhaust.
    size_t p = 0, n = 0;
    size_t starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || fold(pattern[p]) == fold(name[n]))) {
            ++p;
            ++n;
        } else if (starP != std::string_view::npos) {
            // Let the last '*' take one more character and try again: "*B" on "ABAB" fails at 'A',
            // matches the first 'B', then backtracks to end on the last one.
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

bool Wildcard::matches(std::string_view pattern, std::string_view name)
{
    if (glob(pattern, name))
        return true;
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" && name.find('.') == std::string_view::npos)
        return glob(pattern.substr(0, pattern.size() - 2), name);
    return false;
}

} // namespace hx
