#include "installer/Key.h"

namespace pelvor {

namespace {

bool isLetter(int code, std::string_view letters, std::size_t first)
{
    for (std::size_t i = first; i < first + 2 && i < letters.size(); ++i) {
        if (static_cast<unsigned char>(letters[i]) == code)
            return true;
    }
    return false;
}

} // namespace

std::optional<Answer> answerFor(const Key& key, std::string_view letters)
{
    constexpr int Esc = 27;
    // Standard input that has ended can never give another key: waiting for
    // one would beep for ever.
    if (key.endOfInput)
        return Answer::Quit;
    if (!key.extended) {
        if (isLetter(key.code, letters, 2))
            return Answer::No;
        if (isLetter(key.code, letters, 4) || key.code == Esc)
            return Answer::Quit;
    }
    if (isLetter(key.code, letters, 0))
        return Answer::Yes;
    return std::nullopt;
}

} // namespace pelvor
