#include <halvix/host/FileSizeSignal.h>
#include <halvix/host/Prefix.h>
#include <halvix/host/WarningText.h>

#include "IniFile.h"

#include <halvix/host/PrefixContent.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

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
    *problem = "halvix: " + what + " " + path.string() + " " + reason + "; not using it";
    std::fprintf(stderr, "%s\n", problem->c_str());
}

// A directory of the runtime area must be ours alone: a directory (not a
// link to one), owned by this user, with no access for group or others.
// Anything else is refused, since whoever else can reach it could read or
// replace what we put in it. Made 0700 when missing; returns an O_PATH
// descriptor of what was checked, or -1.
int openPrivateDir(int parentFd, const std::string& name, const fs::path& shown, std::string* problem)
{
    const char* what = "the runtime directory";
    if (::mkdirat(parentFd, name.c_str(), 0700) != 0 && errno != EEXIST) {
        refuse(problem, what, shown, std::string("cannot be made: ") + std::strerror(errno));
        return -1;
    }
    int fd = ::openat(parentFd, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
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

Prefix& Prefix::current()
{
    // Never destroyed: threads may still use it while the process exits.
    static Prefix* prefix = [] {
        ignoreFileSizeSignal();
        return new Prefix(prefixFromEnvironment());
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
    for (int fd : { m_runtimeFd, m_rootFd })
        if (fd >= 0)
            ::close(fd);
}

void Prefix::make()
{
    if (!openRoot())
        return;
    // Only a prefix that did not exist gets the full first-use content:
    // what is missing from an existing one stays missing until asked for.
    PrefixContent content(m_root);
    if (m_madeNow)
        content.complete();
    content.makeMinimal();
    m_runtimeSafe = openRuntime();
}

// The prefix itself may be reached through a link (a ~/.halvix pointing
// elsewhere is a choice of its owner), but what it leads to must be ours
// and closed to everybody else's writes. A new one is private.
bool Prefix::openRoot()
{
    const char* what = "the prefix";
    std::error_code ec;
    if (m_root.has_parent_path())
        fs::create_directories(m_root.parent_path(), ec);
    m_madeNow = ::mkdir(m_root.c_str(), 0700) == 0;
    if (!m_madeNow && errno != EEXIST) {
        refuse(&m_problem, what, m_root, std::string("cannot be made: ") + std::strerror(errno));
        return false;
    }
    m_rootFd = ::open(m_root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat st { };
    std::string reason;
    if (m_rootFd < 0)
        reason = std::string("cannot be used: ") + std::strerror(errno);
    else if (::fstat(m_rootFd, &st) != 0)
        reason = std::string("cannot be examined: ") + std::strerror(errno);
    else if (st.st_uid != geteuid())
        reason = "is owned by another user";
    else if ((st.st_mode & S_IWOTH) != 0)
        reason = "is writable by every user";
    else if (::faccessat(m_rootFd, ".", R_OK | W_OK | X_OK, AT_EACCESS) != 0)
        reason = std::string("cannot be used: ") + std::strerror(errno);
    if (reason.empty())
        return true;
    refuse(&m_problem, what, m_root, reason);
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

void Prefix::reload()
{
    auto fresh = std::make_shared<const IniFile>(IniFile::load(systemIni().string()));
    std::lock_guard lock(m_mutex);
    m_ini = std::move(fresh);
    m_warned.clear();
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
    fs::path dir = drivesDir() / std::string(1, letter);
    std::error_code ec;
    return fs::is_directory(dir, ec) ? dir : fs::path();
}

std::string Prefix::setting(const std::string& section, const std::string& key, const std::string& defaultValue) const
{
    auto value = ini()->value(section, key);
    return value && !value->empty() ? *value : defaultValue;
}

long Prefix::settingInt(const std::string& section, const std::string& key, long defaultValue) const
{
    auto value = ini()->value(section, key);
    if (!value || value->empty())
        return defaultValue;
    errno = 0;
    char* end = nullptr;
    long parsed = std::strtol(value->c_str(), &end, 10);
    if (errno != 0 || end == value->c_str() || *end != '\0') {
        warnBadValue(section, key, *value, std::to_string(defaultValue));
        return defaultValue;
    }
    return parsed;
}

void Prefix::warnBadValue(
    const std::string& section, const std::string& key, const std::string& value, const std::string& used) const
{
    std::string id = section + '\n' + key + '\n' + value;
    {
        std::lock_guard lock(m_mutex);
        if (!m_warned.insert(id).second)
            return;
    }
    std::fprintf(stderr, "halvix: system.ini [%s] %s=%s is not valid; using %s\n", printableText(section).c_str(),
        printableText(key).c_str(), printableText(value).c_str(), printableText(used).c_str());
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
