// What a prefix holds on disk besides its runtime directory. Every prefix
// gets the minimal layout (drives/C and a system.ini); a prefix that did not
// exist before gets a small complete Halvix system, as a first run makes
// it: the \HALVIX tree and a CONFIG.SYS on drive C, a system.ini that shows
// every key with its default, and an empty user profile. "halvix prefix
// init" completes an existing prefix the same way.
//
// Nothing that exists is ever replaced: each file appears whole under its
// name or not at all, so two processes starting on one new prefix at once
// cannot write over each other. Everything is made through the prefix
// directory the caller holds open, following no link, and private to the
// user (0700 directories, 0600 files) whatever the umask.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace hx {

class PrefixContent {
public:
    // directoryFd: the prefix directory (Prefix::directoryFd), borrowed.
    explicit PrefixContent(int directoryFd);

    // drives/C and, when there is none, the minimal system.ini.
    void makeMinimal() const;
    // Whatever of a new prefix's content is missing; the names made,
    // relative to the prefix.
    std::vector<std::string> complete() const;
    // Adds to an existing system.ini the keys a new one shows and it lacks,
    // commented out with their comments, keeping every line it has; the
    // number of keys added.
    int completeSystemIni() const;

    static const char* systemIniText();
    static const char* configSysText();
    static const char* minimalSystemIniText();

private:
    bool makeDirectory(const std::string& relative) const;
    bool makeFile(const std::string& relative, const std::string& text) const;

    int m_rootFd;
};

} // namespace hx
