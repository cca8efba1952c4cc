/*
 * Picks and builds the event source named by a setting, and holds the sources simple enough to
 * need no file of their own. A source that cannot work is still returned as an object, with
 * usable() false, so callers get no null pointer from fromSetting. The base class also keeps the
 * descriptor watch that sources reading a descriptor share.
 */
#include "PointerSource.h"

#include "DescriptorNews.h"
#include "EvdevSource.h"
#include "ScriptPlayer.h"
#if HX_X11
#include "X11Source.h"
#endif

#include <halvix/host/MouseDriver.h>
#include <halvix/host/WarningText.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace hx {

namespace {

class NoSource : public PointerSource {
public:
    bool usable() const override { return false; }
};

// Events come from other processes straight into the shared driver state.
class FeedSource : public PointerSource {
public:
    bool usable() const override { return true; }
};

// Reads and parses the whole script when built. After a failure m_player stays null, which makes
// the source unusable, its pump idle and its nextDue the maximum.
class ScriptSource : public PointerSource {
public:
    explicit ScriptSource(const std::string& path)
    {
        std::ifstream in(path);
        if (!in) {
            std::fprintf(stderr, "MOUSE$: cannot open script %s: no such readable file\n", printableText(path).c_str());
            return;
        }
        std::stringstream text;
        text << in.rdbuf();
        std::string error;
        auto events = parsePointerScript(text.str(), &error);
        if (!events) {
            std::fprintf(stderr, "MOUSE$: cannot use script %s: %s\n", printableText(path).c_str(),
                printableText(error).c_str());
            return;
        }
        m_player = std::make_unique<ScriptPlayer>(std::move(*events));
    }
    bool usable() const override { return m_player != nullptr; }
    void pump(MouseDriver& driver, bool, bool) override
    {
        if (m_player)
            m_player->pump([&](const PointerEvent& e) { driver.inject(e); });
    }
    std::chrono::steady_clock::time_point nextDue() const override
    {
        // The player gives -1 both before its first pump and after its last event, so no due time
        // exists until pumping has begun.
        std::int64_t ms = m_player ? m_player->nextDueMs() : -1;
        if (ms < 0)
            return std::chrono::steady_clock::time_point::max();
        // This conversion holds because the player runs on its default clock, which counts
        // milliseconds from steady_clock's own epoch.
        return std::chrono::steady_clock::time_point(std::chrono::milliseconds(ms));
    }

private:
    std::unique_ptr<ScriptPlayer> m_player;
};

} // namespace

PointerSource::PointerSource() = default;
// Defined here, where DescriptorNews is a complete type, as the unique_ptr member needs for
// deletion.
PointerSource::~PointerSource() = default;

// The watch is made once, for the fd of the first valid call, and later calls reuse it whatever fd
// they pass.
const std::uint32_t* PointerSource::descriptorNews(int fd)
{
    if (fd < 0)
        return nullptr;
    if (!m_descriptorNews)
        m_descriptorNews = std::make_unique<DescriptorNews>(fd);
    return m_descriptorNews->ok() ? m_descriptorNews->word() : nullptr;
}

// Without a watch no wait has asked for the news word yet, so there is nothing to announce.
void PointerSource::announceHiddenInput()
{
    if (m_descriptorNews)
        m_descriptorNews->announce();
}

std::unique_ptr<PointerSource> PointerSource::fromSetting(const std::string& value)
{
    if (value.empty() || value == "feed")
        return std::make_unique<FeedSource>();
    // rfind with position 0 tests for a prefix only, and 7 is the length of "script:".
    if (value.rfind("script:", 0) == 0)
        return std::make_unique<ScriptSource>(value.substr(7));
    if (value.rfind("evdev:", 0) == 0)
        return std::make_unique<EvdevSource>(value.substr(6), MouseDriver::shared());
    if (value.rfind("x11:", 0) == 0) {
#if HX_X11
        return std::make_unique<X11Source>(value.substr(4));
#else
        std::fprintf(stderr, "MOUSE$: SecondPointer \"%s\" needs X11, which this build leaves out: no second device\n",
            value.c_str());
        return std::make_unique<NoSource>();
#endif
    }
    // "none" is a valid choice and stays silent; other values that reach this point are reported.
    if (value != "none")
        std::fprintf(stderr, "MOUSE$: unknown SecondPointer \"%s\": no second device\n", printableText(value).c_str());
    return std::make_unique<NoSource>();
}

} // namespace hx
