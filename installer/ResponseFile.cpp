/*
 * Feeds a response file and its INCLUDE files to one ResponseText parser. For each INCLUDE it
 * admits, the parser calls the first lambda, which reads that file and parses it with the same
 * reader before the including file goes on. Keys therefore apply in reading order, and the file
 * count covers the whole nesting.
 */
#include "installer/ResponseFile.h"

#include "installer/HostTextFile.h"
#include "installer/ResponseText.h"
#include "installer/Session.h"
#include "installer/TextUtil.h"

namespace pelvor {

bool ResponseFile::readResponseFile(const std::string& name, std::span<const KeySpec> keys)
{
    auto readFile = [this](const std::string& file, std::string& text) {
        if (HostTextFile::read(file, text) == NO_ERROR)
            return true;
        m_session.messages.report(MessageNumber::CannotOpen, file.c_str());
        return false;
    };
    ResponseText reader(
        keys,
        [&](const std::string& included, ResponseText& self, int depth) {
            std::string text;
            if (readFile(included, text))
                self.parse(text, depth);
        },
        [this](const std::string& included) {
            m_session.messages.report(MessageNumber::HostCallFailed,
                format("INCLUDE = %s (nested deeper than %d or more than %d files)", included.c_str(),
                    ResponseText::MaxDepth, ResponseText::MaxFiles)
                    .c_str());
        });
    std::string text;
    if (!readFile(name, text))
        return false;
    // The top file counts towards MaxFiles as well, which leaves 63 for INCLUDE lines. At depth 0
    // with nothing counted yet it cannot be refused.
    reader.admitFile(name, 0);
    reader.parse(text, 0);
    return true;
}

} // namespace pelvor
