/*
 * Splits the argument text at blanks outside quotes and hands each token's remainder to the
 * matching option row.
 */
#include "installer/Arguments.h"

#include "installer/TextUtil.h"

namespace pelvor {

std::vector<std::string> tokenizeArguments(std::string_view argText)
{
    std::vector<std::string> tokens;
    std::size_t pos = 0;
    while (pos < argText.size()) {
        while (pos < argText.size() && argText[pos] == ' ')
            ++pos;
        if (pos >= argText.size())
            break;
        std::string token;
        bool quoted = false;
        while (pos < argText.size() && (quoted || argText[pos] != ' ')) {
            // Quotes only switch the state and are kept: /S:"a b" stays one token. An unclosed
            // quote runs to the end.
            if (argText[pos] == '"')
                quoted = !quoted;
            token.push_back(argText[pos++]);
        }
        tokens.push_back(std::move(token));
    }
    return tokens;
}

void applyArguments(std::string_view argText, std::span<const KeySpec> table)
{
    for (const std::string& token : tokenizeArguments(argText)) {
        for (const KeySpec& row : table) {
            // The first match wins, so a name that begins another must stand after it in the
            // table.
            if (!startsWithNoCase(token, row.name))
                continue;
            std::string value = token.substr(row.name.size());
            removeChar(value, '"');
            row.apply(value);
            break;
        }
    }
}

} // namespace pelvor
