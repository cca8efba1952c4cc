#include "installer/LineSplitter.h"

#include "installer/TextUtil.h"

namespace pelvor {

bool LineSplitter::next(std::string& line)
{
    line.clear();
    if (m_pos >= m_text.size())
        return false;
    while (m_pos < m_text.size() && line.size() < MaxPiece) {
        char c = m_text[m_pos];
        if (c == '\r' && m_pos + 1 < m_text.size() && m_text[m_pos + 1] == '\n') {
            ++m_pos;
            continue;
        }
        line.push_back(c);
        ++m_pos;
        if (c == '\n')
            break;
    }
    line.resize(cString(line).size());
    return true;
}

} // namespace pelvor
