/*
 * Keeps the list of floated X devices as a small text file that is read and rewritten whole. add
 * and remove both load the entries, change them in memory and hand them to save, which deletes the
 * file once the list is empty. Displays are compared as plain strings there, so callers must pass
 * the same spelling to both; serverOf yields a common one.
 */
#include "FloatedX11Devices.h"

#include <halvix/host/Descriptor.h>
#include <halvix/host/Prefix.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <sstream>

namespace hx {

namespace {

constexpr const char* FileName = "x11-floated";

// Opened without following a link, inside the checked runtime directory;
// -1 when it is missing or not ours.
int openRecord(int flags)
{
    std::filesystem::path path = Prefix::current().runtimePath(FileName);
    if (path.empty())
        return -1;
    int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    // Callers see only -1 for a refused file, so the descriptor has to be closed here.
    if (!Prefix::runtimeFileIsOurs(fd, path)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

std::string FloatedX11Devices::serverOf(const std::string& display)
{
    std::string s = display;
    std::size_t colon = s.rfind(':');
    if (colon == std::string::npos)
        return s;
    // The search starts at the colon so that dots in a host name survive: "a.b:1.0" becomes
    // "a.b:1".
    std::size_t dot = s.find('.', colon);
    if (dot != std::string::npos)
        s.erase(dot);
    // Erasing four characters leaves the colon: "unix:1" becomes ":1".
    if (s.rfind("unix:", 0) == 0)
        s.erase(0, 4);
    return s;
}

std::vector<FloatedX11Devices::Entry> FloatedX11Devices::load()
{
    std::vector<Entry> entries;
    Descriptor fd(openRecord(O_RDONLY));
    if (!fd.ok())
        return entries;
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd.get(), buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        Entry e;
        // A line with a missing or non-numeric field, or an id below 1, is skipped. The next save
        // writes only what was loaded, so it also drops such lines from the file.
        if (fields >> e.display >> e.id >> e.master && e.id > 0)
            entries.push_back(e);
    }
    return entries;
}

bool FloatedX11Devices::save(const std::vector<Entry>& entries)
{
    // Nothing floated: a clean end leaves nothing of ours in run/.
    if (entries.empty()) {
        std::filesystem::path path = Prefix::current().runtimePath(FileName);
        // A file that is already gone counts as success.
        return !path.empty() && (::unlink(path.c_str()) == 0 || errno == ENOENT);
    }
    Descriptor fd(openRecord(O_WRONLY | O_CREAT | O_TRUNC));
    if (!fd.ok())
        return false;
    std::string text;
    for (const Entry& e : entries)
        text += e.display + ' ' + std::to_string(e.id) + ' ' + std::to_string(e.master) + '\n';
    return writeAll(fd.get(), text);
}

void FloatedX11Devices::add(const Entry& entry)
{
    std::vector<Entry> entries = load();
    // An older line for the same device is replaced, so the newest master is the one kept.
    std::erase_if(entries, [&](const Entry& e) { return e.display == entry.display && e.id == entry.id; });
    entries.push_back(entry);
    if (!save(entries))
        std::fprintf(
            stderr, "MOUSE$: cannot record the floated X input device %d in the runtime directory\n", entry.id);
}

void FloatedX11Devices::remove(const std::string& display, int id)
{
    std::vector<Entry> entries = load();
    std::size_t before = entries.size();
    std::erase_if(entries, [&](const Entry& e) { return e.display == display && e.id == id; });
    // Without a match the file is left untouched; removing the last entry makes save delete it.
    if (entries.size() != before)
        save(entries);
}

} // namespace hx
