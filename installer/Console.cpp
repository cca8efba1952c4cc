/*
 * Writes text to standard output and repeats a beep and a key read until the key counts as an
 * answer.
 */
#include "installer/Console.h"

#include <halvix/kernel.h>

#include <cstdio>

namespace pelvor {

void Console::print(std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
}

void Console::flush()
{
    std::fflush(stdout);
}

Answer Console::askYesNoQuit(std::string_view letters)
{
    for (;;) {
        DosBeep(100, 100);
        Key key = m_keys.read();
        std::optional<Answer> answer = answerFor(key, letters);
        if (!answer)
            continue;
        // At the end of input there is no character to echo, only the line end.
        if (key.endOfInput)
            std::printf("\n");
        else
            std::printf("%c\n", static_cast<char>(key.code));
        flush();
        return *answer;
    }
}

} // namespace pelvor
