// Outside text quoted in a warning line. Files the host reads (the user
// profile, system.ini, scenes) may hold anything, and echoing their bytes
// raw would let a corrupt or hostile file garble the terminal or drive it
// with escape sequences.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace hx {

// The name of the program the user ran (velmar, pelvor, halvix, a test),
// with which every warning and error line of the host begins: the user
// sees which of the programs said it.
const char* programName();

// The text with every byte outside printable ASCII (control characters,
// DEL, and bytes of 0x80 and above) written as \xNN.
std::string printableText(std::string_view text);

// Warnings of one reading of one file: the first few are shown, then one
// line says how many more were passed over.
class WarningBudget {
public:
    static constexpr std::size_t Shown = 5;

    // True while the next warning is to be shown; counts it either way.
    bool take() { return ++m_count <= Shown; }
    std::size_t passedOver() const { return m_count > Shown ? m_count - Shown : 0; }

private:
    std::size_t m_count = 0;
};

} // namespace hx
