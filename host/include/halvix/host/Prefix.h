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
// The prefix is made with defaults on first use.
#pragma once

#include <filesystem>
#include <string>

namespace hx {

class Prefix {
public:
    // The prefix of this process, opened (and made if needed) on first use.
    static Prefix& current();

    const std::filesystem::path& root() const { return m_root; }
    std::filesystem::path drivesDir() const { return m_root / "drives"; }
    // The Linux directory of a drive letter ('Z' is "/"); empty when the
    // drive does not exist.
    std::filesystem::path driveDir(char letter) const;
    std::filesystem::path runtimeDir() const { return m_root / "run"; }
    std::filesystem::path systemIni() const { return m_root / "system.ini"; }
    std::filesystem::path userIni() const { return m_root / "user.ini"; }

    // A value of system.ini; the default when the section or key is missing.
    std::string setting(const std::string& section, const std::string& key,
        const std::string& defaultValue = {}) const;
    // A numeric value; a missing or bad value gives the default (a bad one
    // with one warning line on standard error).
    long settingInt(const std::string& section, const std::string& key, long defaultValue) const;

    // Re-reads system.ini (tests that edit it after start-up).
    void reload();

    explicit Prefix(std::filesystem::path root);

private:
    std::filesystem::path m_root;
};

} // namespace hx
