// The start of a program looks over its prefix's system.ini once: a section
// or key that no part of the host reads is most often a mistyped one, which
// would otherwise be passed over without a word. What the host reads is
// what a new prefix's system.ini shows (every key the families read is in
// it, commented out or in force), so that the two cannot drift apart.
#pragma once

#include <string>

namespace hx {

class IniFile;

class SystemIniCheck {
public:
    // One warning line on standard error for each section and each key of
    // ini that no part of the host reads.
    static void warnUnread(const IniFile& ini);
    // Whether the host reads [section] key.
    static bool isRead(const std::string& section, const std::string& key);
    static bool isReadSection(const std::string& section);
};

} // namespace hx
