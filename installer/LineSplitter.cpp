#include "installer/LineSplitter.h"

#include "installer/TextUtil.h"

namespace pelvor {

bool LineSplitter::next(std::string& line)
{
    line.clear();
    if (m_pos >= m_text.size())
        return false;
    std::size_t lf = m_text.find('\n', m_pos);
    std::size_t rawEnd = lf == std::string_view::npos ? m_text.size() : lf + 1;
    std::string_view raw = m_text.substr(m_pos, rawEnd - m_pos);
    // A CR LF reads as LF; it can only stand at the end of a line.
    bool crlf = raw.size() >= 2 && raw[raw.size() - 2] == '\r' && raw.back() == '\n';
    std::size_t logical = raw.size() - (crlf ? 1 : 0);
    if (logical <= MaxPiece) {
        line.assign(crlf ? raw.substr(0, raw.size() - 2) : raw);
        if (crlf)
            line.push_back('\n');
        m_pos = rawEnd;
    } else {
        line.assign(raw.substr(0, MaxPiece));
        m_pos += MaxPiece;
    }
    line.resize(cString(line).size());
    return true;
}

} // namespace pelvor
