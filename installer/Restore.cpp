/*
 * Finds the list file to restore from and puts the backups it names back over their targets.
 * lastListFile() leaves its result in the session's restoreListName; restoreFromList() takes a
 * name, asks for confirmation unless the install is remote, and then works through the list in
 * order. A missing backup is reported and passed over, while a failed replacement ends the run
 * through the list without undoing earlier lines here.
 */
#include "installer/Restore.h"

#include "installer/FileChecks.h"
#include "installer/FileReplacer.h"
#include "installer/HostTextFile.h"
#include "installer/LineSplitter.h"
#include "installer/ListLine.h"
#include "installer/Session.h"
#include "installer/TextUtil.h"

#include <cstdio>

namespace pelvor {

bool Restore::lastListFile()
{
    std::string& name = m_session.state.restoreListName;
    name = m_session.state.listFileName;
    std::size_t ext = extensionPos(name);
    // Cutting back to the extension first makes each number replace the one before it. The name is
    // a reference, so every try changes the session's state.
    auto number = [&](unsigned i) {
        name.resize(ext);
        name += format(".%03u", i);
    };
    // With .000 and .001 present, 2 is the first number missing and the name goes back to .001; a
    // .005 beyond the gap is not looked at.
    for (unsigned i = 0; i < 1000; ++i) {
        number(i);
        if (FileChecks::fileExists(name))
            continue;
        if (i == 0)
            return false;
        number(i - 1);
        return true;
    }
    return false;
}

bool Restore::restoreFromList(const std::string& name)
{
    std::string text;
    if (HostTextFile::read(name, text) != NO_ERROR) {
        m_session.messages.report(MessageNumber::CannotOpen, name.c_str());
        return false;
    }
    if (!m_session.state.remoteInstall) {
        m_session.messages.printAsIs(MessageNumber::AboutToCopy);
        m_session.messages.printAsIs(MessageNumber::GoAhead);
        // printAsIs() adds no line end, so the question could otherwise still wait in a buffer
        // while ask() reads the answer.
        Console::flush();
        // No and Quit both cancel, before any target has been touched.
        if (m_session.ask() != Answer::Yes) {
            m_session.messages.report(MessageNumber::Cancelled);
            return false;
        }
    }
    LineSplitter lines(text);
    std::string line;
    FileReplacer replacer(m_session);
    while (lines.next(line)) {
        std::optional<ListLine> parsed = parseListLine(line);
        if (!parsed)
            continue;
        m_session.log.print("copy %s %s\n", parsed->backup.c_str(), parsed->target.c_str());
        std::printf("%s\n", parsed->target.c_str());
        // An installation that ended between writing a line and making its
        // backup (or whose move to the backup name failed) left the
        // installed file in place: there is nothing to put back.
        if (!FileChecks::fileExists(parsed->backup)) {
            m_session.messages.report(MessageNumber::CannotOpen, parsed->backup.c_str());
            continue;
        }
        if (!replacer.replaceFile(parsed->target, parsed->backup, nullptr))
            return false;
    }
    return true;
}

} // namespace pelvor
