#include <halvix/host/Prefix.h>

#include "IniFile.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace hx {

namespace fs = std::filesystem;

namespace {

constexpr const char* DefaultSystemIni = "; Settings of this Halvix host. Unknown keys are kept.\n"
                                         "[System]\n"
                                         "BootDrive=C\n"
                                         "Version=20.45\n"
                                         "Revision=9.29\n"
                                         "ScreenWidth=1024\n"
                                         "ScreenHeight=768\n";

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

// A directory of the runtime area must be ours alone: a directory (not a
// link to one), owned by this user, with no access for group or others.
// One that is ours but too open is tightened; one owned by someone else is
// refused, since they could read or replace what we put in it.
bool securePrivateDir(const fs::path& dir)
{
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st { };
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    if (st.st_uid != geteuid()) {
        std::fprintf(stderr, "halvix: %s is owned by another user; not using it\n", dir.c_str());
        return false;
    }
    if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0)
        return false;
    return true;
}

} // namespace

Prefix& Prefix::current()
{
    // Never destroyed: threads may still use it while the process exits.
    static Prefix* prefix = new Prefix(prefixFromEnvironment());
    return *prefix;
}

Prefix::Prefix(fs::path root)
    : m_root(std::move(root))
{
    make();
    reload();
}

Prefix::~Prefix() = default;

void Prefix::make()
{
    std::error_code ec;
    fs::create_directories(m_root, ec);
    fs::create_directories(drivesDir() / "C", ec);
    if (!fs::exists(systemIni(), ec)) {
        std::ofstream out(systemIni(), std::ios::binary);
        out << DefaultSystemIni;
    }
    m_runtimeSafe = securePrivateDir(runtimeDir());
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
    std::fprintf(stderr, "halvix: system.ini [%s] %s=%s is not valid; using %s\n", section.c_str(), key.c_str(),
        value.c_str(), used.c_str());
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
    fs::path dir = runtimeDir() / name;
    return securePrivateDir(dir) ? dir : fs::path();
}

} // namespace hx
