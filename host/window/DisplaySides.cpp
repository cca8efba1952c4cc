// The display side of the process, the backends that can provide one, and
// the defaults of the display-side calls a display may leave alone.
#include "EmbeddedDisplay.h"
#include "Shutdown.h"

#include <halvix/host/DisplaySide.h>
#include <halvix/host/Prefix.h>
#include <halvix/host/WarningText.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

namespace hx {

// A display that does not override this reports the struct's own default values.
DisplaySide::Capabilities DisplaySide::capabilities() const
{
    return Capabilities {};
}

// False tells the caller that no pixels were written: the buffer is left untouched.
bool DisplaySide::readScreen(const RECTL&, std::uint32_t*) const
{
    return false;
}

void DisplaySide::ownWindowChanged(HWND)
{
}

void DisplaySide::ownWindowPainted(HWND)
{
}

bool DisplaySide::ringBell(ULONG, ULONG)
{
    return false;
}

bool ringDisplayBell(ULONG frequency, ULONG duration)
{
    return displaySide().ringBell(frequency, duration);
}

namespace {

constexpr const char* kEmbedded = "embedded";

// Display sides stay alive once made, so that a reference handed out before
// a replacement stays good.
class DisplaySides {
public:
    static DisplaySides& instance()
    {
        // Allocated once and not deleted, so that threads still running while static objects are
        // destroyed can go on using the current display.
        static DisplaySides* sides = new DisplaySides;
        return *sides;
    }
    // Takes no lock: the acquire load pairs with the release stores in replace, so a thread that
    // sees a new pointer also sees the finished object behind it.
    DisplaySide& current() { return *m_current.load(std::memory_order_acquire); }
    // Null brings the embedded display back. The side that is displaced stays in m_all, since
    // other threads may still hold references to it.
    void replace(std::unique_ptr<DisplaySide> side)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!side) {
            m_current.store(m_embedded, std::memory_order_release);
            return;
        }
        // The raw pointer must be taken before the move below, which leaves side null.
        m_current.store(side.get(), std::memory_order_release);
        m_all.push_back(std::move(side));
    }
    void registerBackend(const std::string& name, DisplayFactory factory)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // A name registered twice keeps the later factory.
        m_backends[name] = factory;
    }
    // Null for a name nobody registered. The constructor does not enter the embedded side in the
    // map, so startConfiguredDisplay tests for that name first.
    DisplayFactory backend(const std::string& name)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        auto it = m_backends.find(name);
        return it == m_backends.end() ? nullptr : it->second;
    }
    // "embedded, x11, ...": what a user may choose in this build.
    std::string names()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        std::string list = kEmbedded;
        for (const auto& [name, factory] : m_backends)
            list += ", " + name;
        return list;
    }

private:
    // The embedded side becomes current before anyone can reach the object, so current has no null
    // to dereference.
    DisplaySides()
    {
        auto embedded = std::make_unique<win::EmbeddedDisplay>();
        m_embedded = embedded.get();
        m_current.store(m_embedded);
        m_all.push_back(std::move(embedded));
    }
    std::mutex m_lock;
    std::vector<std::unique_ptr<DisplaySide>> m_all;
    std::map<std::string, DisplayFactory> m_backends;
    DisplaySide* m_embedded = nullptr;
    std::atomic<DisplaySide*> m_current { nullptr };
};

} // namespace

DisplaySide& displaySide()
{
    return DisplaySides::instance().current();
}

void setDisplaySide(std::unique_ptr<DisplaySide> side)
{
    DisplaySides::instance().replace(std::move(side));
}

void registerDisplayBackend(const std::string& name, DisplayFactory factory)
{
    DisplaySides::instance().registerBackend(name, factory);
}

std::string configuredDisplayBackend()
{
    // A variable set to the empty string counts as unset, and the prefix's setting decides.
    if (const char* env = std::getenv("HALVIX_DISPLAY"); env && *env)
        return env;
    return Prefix::current().setting("Display", "Backend", kEmbedded);
}

// Backends have to be registered before this runs. An unknown name gives a warning and leaves the
// current side in place, while a factory that fails ends the process.
void startConfiguredDisplay()
{
    std::string name = configuredDisplayBackend();
    if (name == kEmbedded)
        return;
    DisplayFactory factory = DisplaySides::instance().backend(name);
    if (!factory) {
        // The environment wins over system.ini, so the blame goes where the
        // name came from.
        if (const char* env = std::getenv("HALVIX_DISPLAY"); env && *env)
            std::fprintf(stderr, "%s: HALVIX_DISPLAY=%s is no display backend of this build (%s); using %s\n",
                programName(), printableText(name).c_str(), DisplaySides::instance().names().c_str(), kEmbedded);
        else
            Prefix::current().warnBadValue("Display", "Backend", name, kEmbedded);
        return;
    }
    std::string error;
    std::unique_ptr<DisplaySide> side = factory(error);
    if (!side) {
        std::fprintf(stderr, "%s: %s\n", hx::programName(), printableText(error).c_str());
        // _Exit runs no destructors or exit handlers and need not flush streams, so buffered
        // output is written out first.
        std::fflush(nullptr);
        std::_Exit(1);
    }
    setDisplaySide(std::move(side));
}

void requestSystemShutdown()
{
    win::shutdownQueues();
}

} // namespace hx
