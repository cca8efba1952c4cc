#include <halvix/host/PrefixContent.h>

#include <halvix/host/Descriptor.h>

#include "SystemIniCompletion.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace hx {

namespace fs = std::filesystem;

namespace {

// Every key the host families read, with its default; keys without one are
// commented out with an example value.
constexpr const char* SystemIni = R"(; system.ini: the settings of this Halvix host (one prefix directory).
; Every key is shown with its default; lines starting with ';' are comments.
; Remove the ';' of a commented key to use it. Unknown keys are kept.

[System]
; Boot drive letter: the system drive, where pelvor keeps its log.
BootDrive=C
; Host version (major.minor) and revision (high.low), as "ver /r" tells.
Version=20.45
Revision=9.29
; Size of the embedded screen in pixels, 1 to 8192 each.
ScreenWidth=1024
ScreenHeight=768
; A file (Linux path) that host events are appended to; HALVIX_TRACE wins.
;Trace=/tmp/halvix-trace.log
; audible: a beep also rings the terminal's bell.
;Beep=audible
; 0: a beep does not wait for its duration (also HALVIX_BEEP_DELAY=0).
BeepDelay=1
; More directories for message files, ';'-separated, Linux or host paths.
;MessagePath=C:\HALVIX\MSG

[Display]
; Where the windows are: embedded (the host's own desktop, no display
; needed) or another backend of the programs (x11: the display $DISPLAY
; names). HALVIX_DISPLAY wins.
Backend=embedded
; On x11: the wheel clicks a page of scrolling gives another application,
; 1 to 100 (a line is one click).
;WheelClicksPerPage=3

[Graphics]
; The desktop's colour, hexadecimal RRGGBB.
Background=406080

[Desktop]
; Sample applications started on the embedded desktop of every program of
; this prefix: a path relative to the prefix, or to the examples that come
; with the programs. Remove the ';' for the sample desktop:
;Scene=examples/scene/desktop.scene

[Devices]
; The second pointing device behind MOUSE$: feed (events from "halvix
; mouse"), none, script:FILE (timed events), evdev:/dev/input/eventN,
; x11:NAME (an X input device as "xinput list" names it, or x11:id=N).
SecondPointer=feed
; How long, in milliseconds (0 to 200), a read of MOUSE$ with nothing to
; report waits for the device: velmar's reader then does not lose the
; start of a movement after a rest of up to 100 waits. 0 returns at once.
ReadWait=30
; COM1 to COM9: a real port (/dev/ttyS0, /dev/ttyUSB0, ...), mouse (an
; emulated serial mouse fed by "halvix serial"), or mouse:script:FILE.
; A port without a key does not exist.
;COM1=mouse

[Objects]
; Desktop objects: identifier=command line that opens its default view.
; While <DKPAIR_MOUSE> or <DK_MOUSE> is here, velmar without arguments opens
; it instead of running the server. None by default.
;<DKPAIR_MOUSE>=xterm
)";

// Remarks only: the installer takes a search path from anywhere in the
// text, remarks included, and driver lines from lines that begin with the
// word, so neither may appear here.
constexpr const char* ConfigSys = R"(REM CONFIG.SYS of drive C: the boot configuration of this Halvix host.
REM It loads nothing. A driver line, for example (without the REM):
REM   DEVICE=C:\HALVIX\BOOT\PNTDD.SYS
)";

// The same active values as the full text has for these keys, without the remarks and the other
// sections.
constexpr const char* MinimalSystemIni = "; Settings of this Halvix host. Unknown keys are kept.\n"
                                         "[System]\n"
                                         "BootDrive=C\n"
                                         "Version=20.45\n"
                                         "Revision=9.29\n"
                                         "ScreenWidth=1024\n"
                                         "ScreenHeight=768\n";

// Opens the directory that holds a relative path's last component, one
// component at a time and following no link: nothing is made outside the
// prefix, whatever its entries were swapped for. -1 when it cannot.
int openParent(int rootFd, const fs::path& relative)
{
    int dir = ::fcntl(rootFd, F_DUPFD_CLOEXEC, 0);
    for (const fs::path& part : relative.parent_path()) {
        if (dir < 0)
            break;
        int next = ::openat(dir, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(dir);
        dir = next;
    }
    return dir;
}

// The mode we mean, whatever the umask took away.
void setMode(int fd, mode_t mode)
{
    std::string held = "/proc/self/fd/" + std::to_string(fd);
    (void)::chmod(held.c_str(), mode);
}

// Writes a whole file under a name that is not taken yet: the text goes to
// a file without a name (or, where the filesystem has none such, a private
// name) and is linked under the real one, which fails when the name exists.
bool createWhole(int dirFd, const std::string& name, const std::string& text)
{
    Descriptor fd(::openat(dirFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (fd.ok()) {
        if (::fchmod(fd.get(), 0600) != 0 || !writeAll(fd.get(), text.data(), text.size()))
            return false;
        std::string held = "/proc/self/fd/" + std::to_string(fd.get());
        return ::linkat(AT_FDCWD, held.c_str(), dirFd, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
    }
    // Private to this process and call: two threads of one process may make
    // the same file at once too.
    static std::atomic<unsigned> calls { 0 };
    std::string staging = name + ".new-" + std::to_string(::getpid()) + "-"
        + std::to_string(calls.fetch_add(1, std::memory_order_relaxed));
    {
        Descriptor staged(::openat(dirFd, staging.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!staged.ok())
            return false;
        if (::fchmod(staged.get(), 0600) != 0 || !writeAll(staged.get(), text.data(), text.size())) {
            ::unlinkat(dirFd, staging.c_str(), 0);
            return false;
        }
    }
    bool made = ::linkat(dirFd, staging.c_str(), dirFd, name.c_str(), 0) == 0;
    ::unlinkat(dirFd, staging.c_str(), 0);
    return made;
}

} // namespace

PrefixContent::PrefixContent(int directoryFd)
    : m_rootFd(directoryFd)
{
}

// Points to static text, so the caller must not free it and may keep it.
const char* PrefixContent::systemIniText()
{
    return SystemIni;
}

const char* PrefixContent::configSysText()
{
    return ConfigSys;
}

const char* PrefixContent::minimalSystemIniText()
{
    return MinimalSystemIni;
}

void PrefixContent::makeMinimal() const
{
    makeDirectory("drives");
    makeDirectory("drives/C");
    makeFile("system.ini", MinimalSystemIni);
}

// Returns only what this call made, as paths relative to the prefix and with a slash after
// directories. On a prefix that already has everything the list is empty.
std::vector<std::string> PrefixContent::complete() const
{
    std::vector<std::string> made;
    // Parents come before their children, because mkdir makes one level at a time.
    for (const char* dir : { "drives", "drives/C", "drives/C/HALVIX", "drives/C/HALVIX/BOOT", "drives/C/HALVIX/DLL",
             "drives/C/HALVIX/HELP" }) {
        if (makeDirectory(dir))
            made.push_back(std::string(dir) + "/");
    }
    struct File {
        const char* name;
        const char* text;
    };
    // Must follow the directories: CONFIG.SYS cannot be written before drives/C exists.
    for (const File& file :
        { File { "drives/C/CONFIG.SYS", ConfigSys }, File { "system.ini", SystemIni }, File { "user.ini", "" } }) {
        // A file the user has edited is neither overwritten nor listed.
        if (makeFile(file.name, file.text))
            made.push_back(file.name);
    }
    return made;
}

int PrefixContent::completeSystemIni() const
{
    Descriptor in(::openat(m_rootFd, "system.ini", O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    std::string text;
    char buffer[16384];
    ssize_t n = 0;
    while (in.ok() && (n = ::read(in.get(), buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    if (!in.ok() || n < 0)
        return 0;
    int added = 0;
    std::string const done = SystemIniCompletion::completed(text, &added);
    if (added == 0)
        return 0;
    // The whole new text under a private name first, then put in place in
    // one step: a reader sees the old file or the new one, never half.
    std::string const staging = "system.ini.new-" + std::to_string(::getpid());
    {
        Descriptor out(::openat(m_rootFd, staging.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!out.ok())
            return 0;
        if (::fchmod(out.get(), 0600) != 0 || !writeAll(out.get(), done.data(), done.size())) {
            ::unlinkat(m_rootFd, staging.c_str(), 0);
            return 0;
        }
    }
    if (::renameat(m_rootFd, staging.c_str(), m_rootFd, "system.ini") != 0) {
        ::unlinkat(m_rootFd, staging.c_str(), 0);
        return 0;
    }
    return added;
}

bool PrefixContent::makeDirectory(const std::string& relative) const
{
    Descriptor parent(openParent(m_rootFd, relative));
    std::string const name = fs::path(relative).filename();
    if (!parent.ok() || ::mkdirat(parent.get(), name.c_str(), 0700) != 0)
        return false;
    Descriptor made(::openat(parent.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (made.ok())
        setMode(made.get(), 0700);
    return true;
}

bool PrefixContent::makeFile(const std::string& relative, const std::string& text) const
{
    Descriptor parent(openParent(m_rootFd, relative));
    return parent.ok() && createWhole(parent.get(), fs::path(relative).filename(), text);
}

} // namespace hx
