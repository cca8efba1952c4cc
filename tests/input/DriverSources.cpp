/*
 * Builds the sources a test can loop over, each able to turn a line of event words into device
 * input or to say why it cannot here. Two hand the words to hx::test::feed, two merely give a
 * reason, and the X11 one replays the parsed events on a pointer of a private X server. Callers
 * ask unavailable() first: the X11 source has a pointer to name or move only when its server runs.
 */
#include "tests/input/DriverSources.h"

#include "tests/support/PointerWords.h"
#if HX_X11
#include "tests/support/X11TestPointer.h"
#include "tests/support/XvfbServer.h"
#endif

#include <halvix/host/PointerEvent.h>

#include <unistd.h>

#include <cstdlib>

namespace {

class FeedSource : public DriverSource {
public:
    std::string name() const override { return "feed"; }
    std::string devices() const override { return "SecondPointer=feed"; }
    bool perform(const std::string& words) override { return bool(hx::test::feed(words)); }
};

// The events are fed as `halvix mouse` would; the driver has no device.
class NoSource : public FeedSource {
public:
    std::string name() const override { return "none"; }
    std::string devices() const override { return "SecondPointer=none"; }
    // The inherited perform() still feeds the words and reports success, so a test must look here
    // to know that no messages are due.
    bool delivers() const override { return false; }
};

class ScriptSource : public DriverSource {
public:
    std::string name() const override { return "script"; }
    std::string unavailable() const override
    {
        // The reason is never empty, so a test that asks first never gets to perform().
        return "a script's events are timed from its first read, not placed between two polls";
    }
    std::string devices() const override { return "SecondPointer=script:/dev/null"; }
    bool perform(const std::string&) override { return false; }
};

class EvdevSource : public DriverSource {
public:
    std::string name() const override { return "evdev"; }
    std::string unavailable() const override
    {
        // The access check picks the wording alone; either way the source is reported as
        // unavailable.
        return ::access("/dev/uinput", W_OK) == 0 ? "a uinput device is not made by this test"
                                                  : "no /dev/uinput to make an input device with";
    }
    std::string devices() const override { return "SecondPointer=evdev:/dev/null"; }
    bool perform(const std::string&) override { return false; }
};

#if HX_X11
// The XTEST slave of a second master pointer on a private Xvfb.
class X11Source : public DriverSource {
public:
    X11Source()
    {
        // Without a server m_pointer stays null, and unavailable() reports the server's reason
        // before it would touch the pointer.
        if (!m_server.running())
            return;
        ::setenv("DISPLAY", m_server.display().c_str(), 1);
        m_pointer = std::make_unique<hx::test::X11TestPointer>(m_server.display(), "hxsources");
    }
    ~X11Source() override { ::unsetenv("DISPLAY"); }
    std::string name() const override { return "x11"; }
    std::string unavailable() const override
    {
        if (!m_server.running())
            return m_server.reason();
        return m_pointer->ok() ? std::string() : m_pointer->why();
    }
    std::string devices() const override { return "SecondPointer=x11:" + m_pointer->slaveName(); }
    bool perform(const std::string& words) override
    {
        // The whole line is parsed before the first event is played, so a line that does not parse
        // moves nothing.
        auto events = hx::test::pointerEvents(words);
        if (!events)
            return false;
        for (const hx::PointerEvent& e : *events)
            play(e);
        return true;
    }

private:
    // The device's buttons 1 and 2 are the X buttons 1 and 3; scroll
    // commands 1 to 4 are the wheel buttons 4 to 7.
    void play(const hx::PointerEvent& e)
    {
        auto& p = *m_pointer;
        // Any button other than 1 becomes 3, so `click 2` clicks X button 3. Kinds that carry no
        // button ignore the value.
        int button = e.button == 1 ? 1 : 3;
        switch (e.kind) {
        case hx::PointerEvent::Kind::Move:
            p.move(e.dx, e.dy);
            break;
        case hx::PointerEvent::Kind::Press:
            p.button(button, true);
            break;
        case hx::PointerEvent::Kind::Release:
            p.button(button, false);
            break;
        case hx::PointerEvent::Kind::Click:
            p.click(button);
            break;
        case hx::PointerEvent::Kind::Chord:
            // Both buttons go down before either comes up, so there is a moment when the two are
            // held together.
            p.button(1, true);
            p.button(3, true);
            p.button(1, false);
            p.button(3, false);
            break;
        case hx::PointerEvent::Kind::Scroll:
            // A wheel step is a press and a release of its button: command 2 clicks button 5.
            p.click(e.scroll + 3);
            break;
        case hx::PointerEvent::Kind::Wait:
            break;
        }
    }

    hx::test::XvfbServer m_server;
    // Declared after the server so that it is destroyed first, while its display still exists.
    std::unique_ptr<hx::test::X11TestPointer> m_pointer;
};
#endif

} // namespace

std::vector<std::unique_ptr<DriverSource>> DriverSource::all()
{
    std::vector<std::unique_ptr<DriverSource>> sources;
    sources.push_back(std::make_unique<NoSource>());
    sources.push_back(std::make_unique<FeedSource>());
    sources.push_back(std::make_unique<ScriptSource>());
    sources.push_back(std::make_unique<EvdevSource>());
#if HX_X11
    // Constructing this one starts an X server, even if the caller goes on to use other sources.
    sources.push_back(std::make_unique<X11Source>());
#endif
    return sources;
}
