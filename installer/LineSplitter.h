// Reads a text the way the installer's line reader does: a CR LF line end
// reads as LF, and a line longer than 4095 characters comes in pieces, each
// handled as a line of its own. A piece is seen up to its first NUL, as a
// C string would be.
#pragma once

#include <string>
#include <string_view>

namespace pelvor {

class LineSplitter {
public:
    static constexpr std::size_t MaxPiece = 4095;

    explicit LineSplitter(std::string_view text)
        : m_text(text)
    {
    }

    // The next piece, with its LF when it has one; false at the end.
    bool next(std::string& line);

private:
    std::string_view m_text;
    std::size_t m_pos = 0;
};

} // namespace pelvor
