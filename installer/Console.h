// The installer's console: standard output, and the keyboard for its one
// kind of question.
#pragma once

#include "installer/Key.h"
#include "installer/KeyReader.h"

#include <string_view>

namespace pelvor {

class Console {
public:
    explicit Console(int inputFd = 0)
        : m_keys(inputFd)
    {
    }

    static void print(std::string_view text);
    static void flush();

    // Beeps and reads keys until one answers; the key is echoed with a line
    // end. The caller has printed the question and flushed the console.
    Answer askYesNoQuit(std::string_view letters);

private:
    KeyReader m_keys;
};

} // namespace pelvor
