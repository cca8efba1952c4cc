#include "VelmarReading.h"

#include "settings/Settings.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace halvix {

namespace {

// The value alone in a profile of its own, in a private directory that is
// gone afterwards: nothing of the user's profile is touched.
class ScratchProfile {
public:
    ScratchProfile()
    {
        const char* tmp = ::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/halvix-reading-XXXXXX";
        if (::mkdtemp(pattern.data()))
            m_dir = pattern;
    }
    ~ScratchProfile()
    {
        std::error_code ec;
        if (!m_dir.empty())
            std::filesystem::remove_all(m_dir, ec);
    }
    ScratchProfile(const ScratchProfile&) = delete;
    ScratchProfile& operator=(const ScratchProfile&) = delete;
    bool ok() const { return !m_dir.empty(); }
    std::string file() const { return (m_dir / "velmar.ini").string(); }

private:
    std::filesystem::path m_dir;
};

bool present(Settings& settings, const std::string& key, std::string* value)
{
    String text;
    if (!settings.readString(key.c_str(), text, ""))
        return false;
    *value = text.text();
    return true;
}

} // namespace

VelmarReading VelmarReading::of(const std::string& key, const std::string& value)
{
    VelmarReading reading;
    ScratchProfile scratch;
    if (!scratch.ok() || key.empty())
        return reading;
    Settings settings("Velmar", scratch.file().c_str());
    if (!settings.writeString(key.c_str(), value.c_str()))
        return reading;
    // Read as the server reads it, then written back as it saves: the key
    // is one of its settings when the save writes it.
    settings.readKeys();
    settings.deleteApplication();
    settings.save();
    if (present(settings, key, &reading.read)) {
        reading.kind = Kind::Setting;
        return reading;
    }
    // The tuning tables' keys are those a build writes into an empty
    // profile.
    settings.buildTuningTables();
    std::string table;
    reading.kind = present(settings, key, &table) ? Kind::Table : Kind::Unknown;
    return reading;
}

} // namespace halvix
