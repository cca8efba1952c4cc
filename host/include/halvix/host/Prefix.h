// The host prefix: one directory that holds a whole emulated host.
//
//   $HALVIX_PREFIX (default ~/.halvix)
//     system.ini        the host's own settings ([System], [Devices], [Desktop], [Objects], ...)
//     user.ini          the user profile (HINI_USERPROFILE)
//     drives/<LETTER>/  one directory per drive; C is made by default
//     run/              private runtime directory (mode 0700) for what the
//                       processes of the prefix share: named semaphores,
//                       shared memory, window registry, device state
//
// The prefix is made with defaults on first use; a new one gets the content
// of PrefixContent.h. A prefix that is not ours, that anybody else may
// write into (its group too, when the group has other members), that sits
// where somebody else could swap it, or whose drives/, system.ini or
// user.ini others may change, is not used at all: what it holds (commands
// of [Objects], device state, sockets) would be someone else's to choose.
// The process's own prefix then ends the process with one line on standard
// error and exit status 1. Once checked, the prefix directory is held open
// and everything in it is reached through it, never by its path again.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace hx {

class IniFile;

class Prefix {
public:
    // The prefix of this process, opened (and made if needed) on first use.
    // A prefix that cannot be used ends the process here (status 1) after
    // the one line that says why.
    static Prefix& current();
    // An existing directory that is not empty and holds neither system.ini
    // nor drives/ is somebody's other directory (HALVIX_PREFIX=/etc) and is
    // refused; after this call, made before the first current(), it is
    // made a prefix on purpose ("halvix prefix init").
    static void adoptExistingDirectory();

    // False when the prefix or its runtime directory cannot be used; the
    // line printed says why (problem()).
    bool usable() const { return m_problem.empty(); }
    const std::string& problem() const { return m_problem; }

    // The prefix's path as named, and the places in it, for showing and
    // for other processes; this process reaches them through entryPath.
    const std::filesystem::path& root() const { return m_root; }
    std::filesystem::path drivesDir() const { return m_root / "drives"; }
    // The checked prefix directory (O_PATH, held for the object's life),
    // for openat and its kin.
    int directoryFd() const { return m_rootFd; }
    // A path for an entry of the checked prefix directory (a name or a
    // relative path) that does not look the prefix's path up again;
    // what it names may still be a link.
    std::filesystem::path entryPath(const std::filesystem::path& relative) const;
    // The Linux directory of a drive letter ('Z' is "/"), reached through
    // the checked drives/ directory; empty when the drive does not exist.
    std::filesystem::path driveDir(char letter) const;
    std::filesystem::path runtimeDir() const { return m_root / "run"; }
    std::filesystem::path systemIni() const { return m_root / "system.ini"; }
    std::filesystem::path userIni() const { return m_root / "user.ini"; }

    // A value of system.ini; the default when the section or key is missing.
    std::string setting(const std::string& section, const std::string& key, const std::string& defaultValue = {}) const;
    // A numeric value; a missing or bad value gives the default (a bad one
    // with one warning line on standard error).
    long settingInt(const std::string& section, const std::string& key, long defaultValue) const;
    // The same held to lowest..highest: a number outside gives the default
    // with one warning line that names the range.
    long settingInt(
        const std::string& section, const std::string& key, long defaultValue, long lowest, long highest) const;

    // One warning line on standard error for a bad value of system.ini
    // (once per section, key and value until the next reload); used is
    // what the caller takes instead.
    void warnBadValue(const std::string& section, const std::string& key, const std::string& value,
        const std::string& used, const std::string& expected = {}) const;

    // Every key and value of a section of system.ini, in file order.
    std::vector<std::pair<std::string, std::string>> section(const std::string& name) const;

    // True when run/ exists, is a directory owned by this user and reachable
    // by nobody else. Everything that lives in run/ checks this first.
    bool runtimeDirSafe() const;
    // run/<name>/ (made with mode 0700 when missing); empty when the runtime
    // directory or that subdirectory is not safe. Like runtimePath, the
    // path reaches the directory that was checked.
    std::filesystem::path runtimeSubdir(const std::string& name) const;
    // A path for the file name inside the checked runtime directory that
    // does not look the prefix's path up again (the directory is held open
    // and reached through it), so that nobody can swap the directory under
    // us after the check; empty when the runtime directory is not safe.
    // Open the file itself with O_NOFOLLOW, or check it with
    // runtimeFileIsOurs.
    std::filesystem::path runtimePath(const std::string& name) const;
    // True when the open file is a regular file (or socket) of this user
    // that nobody else may open; otherwise prints one line naming path.
    static bool runtimeFileIsOurs(int fd, const std::filesystem::path& path);

    // Re-reads system.ini (tests that edit it after start-up).
    void reload();

    explicit Prefix(std::filesystem::path root);
    ~Prefix();
    Prefix(const Prefix&) = delete;
    Prefix& operator=(const Prefix&) = delete;

private:
    void make();
    bool isSomeOtherDirectory() const;
    bool openRoot();
    bool openDrives();
    bool checkFile(const char* name, const char* what);
    std::shared_ptr<const IniFile> loadSettings();
    bool openRuntime();
    std::filesystem::path heldPath(int fd, const std::filesystem::path& real) const;
    std::shared_ptr<const IniFile> ini() const;

    std::filesystem::path m_root;
    mutable std::mutex m_mutex;
    std::shared_ptr<const IniFile> m_ini;
    std::string m_problem;
    bool m_runtimeSafe = false;
    // Descriptors (O_PATH) of the checked root and runtime directory and of
    // the runtime subdirectories checked so far, by name.
    int m_rootFd = -1;
    // The prefix directory was made by this object: the prefix is new.
    bool m_madeNow = false;
    int m_drivesFd = -1;
    int m_runtimeFd = -1;
    mutable std::vector<std::pair<std::string, int>> m_subdirs;
    // Bad values already warned about, so that each gives one line only.
    mutable std::set<std::string> m_warned;
};

} // namespace hx
