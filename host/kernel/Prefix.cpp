#include <halvix/host/FileSizeSignal.h>
#include <halvix/host/Prefix.h>
#include <halvix/host/WarningText.h>

#include "BeepLog.h"
#include "IniFile.h"
#include "SystemIniCheck.h"
#include "TrustRules.h"

#include <halvix/host/Descriptor.h>
#include <halvix/host/PrefixContent.h>

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <cstdlib>

namespace hx {

namespace fs = std::filesystem;

namespace {

fs::path homeDir()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return "/tmp";
}

fs::path prefixFromEnvironment()
{
    if (const char* p = std::getenv("HALVIX_PREFIX"); p && *p)
        return fs::absolute(p);
    return homeDir() / ".halvix";
}

void refuse(std::string* problem, const std::string& what, const fs::path& path, const std::string& reason)
{
    *problem = std::string(programName()) + ": " + what + " " + printableText(path.string()) + " "
        + printableText(reason) + "; not using it";
    std::fprintf(stderr, "%s\n", problem->c_str());
}

// Gives what we just made the mode we mean, whatever the umask took away;
// through the held descriptor, so it is the very entry made.
void setMode(int pathFd, mode_t mode)
{
    std::string held = "/proc/self/fd/" + std::to_string(pathFd);
    (void)::chmod(held.c_str(), mode);
}

// Makes the directories above the prefix that are missing, private to the
// user: a prefix named in a new place must not get parents others can
// write, which would make it refused.
void makeParents(const fs::path& dir)
{
    if (dir.empty() || dir == dir.root_path())
        return;
    struct stat st { };
    if (::lstat(dir.c_str(), &st) == 0)
        return;
    makeParents(dir.parent_path());
    if (::mkdir(dir.c_str(), 0700) == 0) {
        Descriptor made(::open(dir.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (made.ok())
            setMode(made.get(), 0700);
    }
}

// Why an entry of the prefix (drives/, system.ini, user.ini) cannot be
// trusted; empty when it can.
std::string entryProblem(const struct stat& st, bool directory)
{
    if (S_ISLNK(st.st_mode))
        return "is a symbolic link";
    if (directory ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode))
        return directory ? "is not a directory" : "is not a regular file";
    if (st.st_uid != geteuid())
        return "is owned by another user";
    return TrustRules::writableByOthers(st);
}

// A directory of the runtime area must be ours alone: a directory (not a
// link to one), owned by this user, with no access for group or others.
// Anything else is refused, since whoever else can reach it could read or
// replace what we put in it. Made 0700 when missing; returns an O_PATH
// descriptor of what was checked, or -1.
int openPrivateDir(int parentFd, const std::string& name, const fs::path& shown, std::string* problem)
{
    const char* what = "the runtime directory";
    bool const made = ::mkdirat(parentFd, name.c_str(), 0700) == 0;
    if (!made && errno != EEXIST) {
        refuse(problem, what, shown, std::string("cannot be made: ") + std::strerror(errno));
        return -1;
    }
    int fd = ::openat(parentFd, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0 && made)
        setMode(fd, 0700);
    struct stat st { };
    if (fd < 0) {
        bool link = ::fstatat(parentFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
        refuse(problem, what, shown, link ? "is a symbolic link" : "is not a directory");
        return -1;
    }
    std::string reason;
    if (::fstat(fd, &st) != 0)
        reason = std::string("cannot be examined: ") + std::strerror(errno);
    else if (st.st_uid != geteuid())
        reason = "is owned by another user";
    else if ((st.st_mode & 077) != 0)
        reason = "is open to group or others (it must be mode 0700)";
    if (!reason.empty()) {
        ::close(fd);
        refuse(problem, what, shown, reason);
        return -1;
    }
    return fd;
}

} // namespace

namespace {

std::atomic<bool> s_adoptExisting { false };

} // namespace

void Prefix::adoptExistingDirectory()
{
    s_adoptExisting.store(true, std::memory_order_relaxed);
}

Prefix& Prefix::current()
{
    // Never destroyed: threads may still use it while the process exits.
    static Prefix* prefix = [] {
        ignoreFileSizeSignal();
        auto* made = new Prefix(prefixFromEnvironment());
        // Once per program: a mistyped key would otherwise go unnoticed,
        // and a value that is only read when it is needed (a beep's) gets
        // its warning at the start too.
        if (made->usable()) {
            SystemIniCheck::warnUnread(*made->ini());
            beepWaits(*made);
        }
        return made;
    }();
    if (!prefix->usable()) {
        // Nothing of a prefix we cannot trust may be used, and a program
        // that cannot run at all must not report success.
        std::fflush(nullptr);
        std::_Exit(1);
    }
    return *prefix;
}

Prefix::Prefix(fs::path root)
    : m_root(std::move(root))
{
    make();
    reload();
}

Prefix::~Prefix()
{
    for (auto& [name, fd] : m_subdirs)
        ::close(fd);
    for (int fd : { m_runtimeFd, m_drivesFd, m_rootFd })
        if (fd >= 0)
            ::close(fd);
}

void Prefix::make()
{
    if (!openRoot())
        return;
    if (!m_madeNow && isSomeOtherDirectory()) {
        if (!s_adoptExisting.load(std::memory_order_relaxed)) {
            refuse(&m_problem, "the directory", m_root,
                "is not empty and holds nothing of a prefix (system.ini, drives/), so it is none (halvix prefix "
                "init makes it one)");
            return;
        }
        // Made a prefix on purpose, it gets what a new one gets.
        m_madeNow = true;
    }
    // Only a prefix that did not exist gets the full first-use content:
    // what is missing from an existing one stays missing until asked for.
    PrefixContent content(m_rootFd);
    if (m_madeNow)
        content.complete();
    content.makeMinimal();
    if (!openDrives() || !checkFile("system.ini", "the settings file") || !checkFile("user.ini", "the user profile"))
        return;
    m_runtimeSafe = openRuntime();
}

// What a prefix made by us always has: a directory without either, that
// holds something, is another directory that HALVIX_PREFIX names by
// mistake, and filling it with ours would mix two things.
bool Prefix::isSomeOtherDirectory() const
{
    struct stat st { };
    // run/ and user.ini are made by every use of a prefix too: a prefix
    // that has lost its settings file is still one.
    for (const char* mark : { "system.ini", "drives", "user.ini", "run" })
        if (::fstatat(m_rootFd, mark, &st, AT_SYMLINK_NOFOLLOW) == 0)
            return false;
    int fd = ::openat(m_rootFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!dir) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    bool empty = true;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            empty = false;
            break;
        }
    }
    ::closedir(dir);
    return !empty;
}

// The prefix itself may be reached through a link (a ~/.halvix pointing
// elsewhere is a choice of its owner), but what it leads to must be ours
// and closed to everybody else's writes, and so must every directory above
// it (and above the link), or its owner could swap it. A new one is private.
bool Prefix::openRoot()
{
    const char* what = "the prefix";
    if (m_root.has_parent_path())
        makeParents(m_root.parent_path());
    m_madeNow = ::mkdir(m_root.c_str(), 0700) == 0;
    if (!m_madeNow && errno != EEXIST) {
        refuse(&m_problem, what, m_root, std::string("cannot be made: ") + std::strerror(errno));
        return false;
    }
    m_rootFd = ::open(m_root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (m_rootFd >= 0 && m_madeNow)
        setMode(m_rootFd, 0700);
    struct stat st { };
    struct stat named { };
    std::string reason;
    if (m_rootFd < 0)
        reason = std::string("cannot be used: ") + std::strerror(errno);
    else if (::fstat(m_rootFd, &st) != 0)
        reason = std::string("cannot be examined: ") + std::strerror(errno);
    else if (st.st_uid != geteuid())
        reason = "is owned by another user";
    else if (reason = TrustRules::writableByOthers(st); !reason.empty())
        ;
    else if (::faccessat(m_rootFd, ".", R_OK | W_OK | X_OK, AT_EACCESS) != 0)
        reason = std::string("cannot be used: ") + std::strerror(errno);
    else if (reason = TrustRules::ancestorProblem(m_rootFd, false); !reason.empty())
        ;
    else if (::lstat(m_root.c_str(), &named) == 0 && S_ISLNK(named.st_mode)) {
        Descriptor linkDir(::open(m_root.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        reason = linkDir.ok() ? TrustRules::ancestorProblem(linkDir.get(), true)
                              : std::string("cannot be examined: ") + std::strerror(errno);
    }
    if (reason.empty())
        return true;
    refuse(&m_problem, what, m_root, reason);
    return false;
}

// drives/ says where every drive letter's files are: whoever could change
// it could point a drive of ours at a directory of theirs. What is inside
// the drives is the user's own business.
bool Prefix::openDrives()
{
    m_drivesFd = ::openat(m_rootFd, "drives", O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st { };
    std::string reason;
    if (m_drivesFd < 0) {
        if (errno == ENOENT)
            return true; // no drives but Z:
        if (::fstatat(m_rootFd, "drives", &st, AT_SYMLINK_NOFOLLOW) != 0)
            reason = std::string("cannot be used: ") + std::strerror(errno);
        else
            reason = entryProblem(st, true);
    } else if (::fstat(m_drivesFd, &st) != 0) {
        reason = std::string("cannot be examined: ") + std::strerror(errno);
    } else {
        reason = entryProblem(st, true);
    }
    if (reason.empty())
        return true;
    refuse(&m_problem, "the drives directory", drivesDir(), reason);
    return false;
}

bool Prefix::checkFile(const char* name, const char* what)
{
    Descriptor fd(::openat(m_rootFd, name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.ok() && errno == ENOENT)
        return true;
    struct stat st { };
    std::string reason;
    if (!fd.ok() || ::fstat(fd.get(), &st) != 0)
        reason = std::string("cannot be examined: ") + std::strerror(errno);
    else
        reason = entryProblem(st, false);
    if (reason.empty())
        return true;
    refuse(&m_problem, what, m_root / name, reason);
    return false;
}

bool Prefix::openRuntime()
{
    m_runtimeFd = openPrivateDir(m_rootFd, "run", runtimeDir(), &m_problem);
    return m_runtimeFd >= 0;
}

fs::path Prefix::heldPath(int fd, const fs::path& real) const
{
    // Through /proc the directory is the one we hold, whatever has been
    // renamed or linked since; without /proc the checked path has to do.
    fs::path held = "/proc/self/fd/" + std::to_string(fd);
    struct stat viaProc {
    }, viaFd {};
    if (::stat(held.c_str(), &viaProc) == 0 && ::fstat(fd, &viaFd) == 0 && viaProc.st_dev == viaFd.st_dev
        && viaProc.st_ino == viaFd.st_ino)
        return held;
    return real;
}

// system.ini is read through the checked directory, and only when it is a
// file of ours that nobody else may write: its [Objects] are commands we
// run, its Trace a file we write.
std::shared_ptr<const IniFile> Prefix::loadSettings()
{
    if (m_rootFd < 0 || !m_problem.empty())
        return std::make_shared<const IniFile>();
    Descriptor fd(::openat(m_rootFd, "system.ini", O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.ok() && errno == ENOENT)
        return std::make_shared<const IniFile>();
    struct stat st { };
    std::string reason;
    if (!fd.ok() && errno == ELOOP)
        reason = "is a symbolic link";
    else if (!fd.ok())
        reason = std::string("cannot be opened: ") + std::strerror(errno);
    else if (::fstat(fd.get(), &st) != 0)
        reason = std::string("cannot be examined: ") + std::strerror(errno);
    else
        reason = entryProblem(st, false);
    std::string text;
    if (reason.empty() && !IniFile::readAll(fd.get(), &text))
        reason = std::string("cannot be read: ") + std::strerror(errno);
    if (!reason.empty()) {
        refuse(&m_problem, "the settings file", systemIni(), reason);
        return std::make_shared<const IniFile>();
    }
    return std::make_shared<const IniFile>(IniFile::parse(text));
}

void Prefix::reload()
{
    auto fresh = loadSettings();
    std::lock_guard lock(m_mutex);
    m_ini = std::move(fresh);
    m_warned.clear();
}

fs::path Prefix::entryPath(const fs::path& relative) const
{
    if (m_rootFd < 0)
        return m_root / relative;
    return heldPath(m_rootFd, m_root) / relative;
}

std::shared_ptr<const IniFile> Prefix::ini() const
{
    std::lock_guard lock(m_mutex);
    return m_ini;
}

fs::path Prefix::driveDir(char letter) const
{
    if (letter >= 'a' && letter <= 'z')
        letter = static_cast<char>(letter - 'a' + 'A');
    if (letter < 'A' || letter > 'Z')
        return {};
    if (letter == 'Z')
        return "/";
    // A drive letter may be a link to elsewhere: the drives are the user's.
    std::string const name(1, letter);
    struct stat st { };
    if (m_drivesFd < 0 || ::fstatat(m_drivesFd, name.c_str(), &st, 0) != 0 || !S_ISDIR(st.st_mode))
        return {};
    return heldPath(m_drivesFd, drivesDir()) / name;
}

std::string Prefix::setting(const std::string& section, const std::string& key, const std::string& defaultValue) const
{
    auto value = ini()->value(section, key);
    return value && !value->empty() ? *value : defaultValue;
}

namespace {

// A decimal number and nothing else, within long's range.
bool wholeNumber(const std::string& text, long* value)
{
    errno = 0;
    char* end = nullptr;
    *value = std::strtol(text.c_str(), &end, 10);
    return errno == 0 && end != text.c_str() && *end == '\0';
}

} // namespace

long Prefix::settingInt(const std::string& section, const std::string& key, long defaultValue) const
{
    auto text = ini()->value(section, key);
    long value = 0;
    if (!text || text->empty())
        return defaultValue;
    if (wholeNumber(*text, &value))
        return value;
    warnBadValue(section, key, *text, std::to_string(defaultValue));
    return defaultValue;
}

long Prefix::settingInt(
    const std::string& section, const std::string& key, long defaultValue, long lowest, long highest) const
{
    auto text = ini()->value(section, key);
    long value = 0;
    if (!text || text->empty())
        return defaultValue;
    if (wholeNumber(*text, &value) && value >= lowest && value <= highest)
        return value;
    warnBadValue(
        section, key, *text, std::to_string(defaultValue), std::to_string(lowest) + " to " + std::to_string(highest));
    return defaultValue;
}

void Prefix::warnBadValue(const std::string& section, const std::string& key, const std::string& value,
    const std::string& used, const std::string& expected) const
{
    std::string id = section + '\n' + key + '\n' + value;
    {
        std::lock_guard lock(m_mutex);
        if (!m_warned.insert(id).second)
            return;
    }
    std::string const what = expected.empty() ? "is not valid" : "is not valid (" + expected + ")";
    std::fprintf(stderr, "%s: system.ini [%s] %s=%s %s; using %s\n", programName(), printableText(section).c_str(),
        printableText(key).c_str(), printableText(value).c_str(), what.c_str(), printableText(used).c_str());
}

std::vector<std::pair<std::string, std::string>> Prefix::section(const std::string& name) const
{
    return ini()->entries(name);
}

bool Prefix::runtimeDirSafe() const
{
    return m_runtimeSafe;
}

fs::path Prefix::runtimeSubdir(const std::string& name) const
{
    if (!m_runtimeSafe || name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
        return {};
    std::lock_guard lock(m_mutex);
    for (const auto& [known, fd] : m_subdirs)
        if (known == name)
            return heldPath(fd, runtimeDir() / name);
    std::string problem;
    int fd = openPrivateDir(m_runtimeFd, name, runtimeDir() / name, &problem);
    if (fd < 0)
        return {};
    m_subdirs.emplace_back(name, fd);
    return heldPath(fd, runtimeDir() / name);
}

fs::path Prefix::runtimePath(const std::string& name) const
{
    if (!m_runtimeSafe)
        return {};
    return heldPath(m_runtimeFd, runtimeDir()) / name;
}

bool Prefix::runtimeFileIsOurs(int fd, const fs::path& path)
{
    struct stat st { };
    std::string reason;
    if (::fstat(fd, &st) != 0)
        reason = std::string("cannot be examined: ") + std::strerror(errno);
    else if (!S_ISREG(st.st_mode) && !S_ISSOCK(st.st_mode))
        reason = "is not a regular file";
    else if (st.st_uid != geteuid())
        reason = "is owned by another user";
    else if ((st.st_mode & 077) != 0)
        reason = "is open to group or others";
    if (reason.empty())
        return true;
    // Name the file by where it really is, not by the held directory.
    fs::path shown = path;
    char real[4096];
    std::string link = "/proc/self/fd/" + std::to_string(fd);
    if (ssize_t n = ::readlink(link.c_str(), real, sizeof real - 1); n > 0)
        shown = std::string(real, static_cast<std::size_t>(n));
    std::string problem;
    refuse(&problem, "the runtime file", shown, reason);
    return false;
}

} // namespace hx
