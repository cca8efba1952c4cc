// For tests: a private headless wlroots compositor other than sway, and the
// Wayland clients a test starts on it (what every such compositor shares is
// in HeadlessCompositor.h). Neither has an IPC of its own to ask: each runs
// a start command of ours once it is up, which writes the name of its
// socket into the runtime directory; it is ready then.
#pragma once

#include "tests/support/HeadlessCompositor.h"

#include <string>

namespace hx::test {

class WlrootsServer : public HeadlessCompositor {
public:
    enum class Kind {
        // Phosh's compositor: layer shell, virtual pointer and screencopy,
        // every application window maximized; run without Xwayland, it has
        // no seat until a client's virtual pointer makes one.
        Phoc,
        // A kiosk: one application full screen, screencopy but neither a
        // layer shell nor a virtual pointer. Its output is its own (1280 x
        // 720), whatever the options say.
        Cage,
    };
    struct Options {
        Kind kind = Kind::Phoc;
        int width = 1024;
        int height = 768;
        int refreshHz = 240;
    };

    explicit WlrootsServer(Options options);

    // The compositor's program, as a row of a table names it.
    static const char* program(Kind kind);

private:
    bool start(const Options& options);
    bool waitUntilReady();
};

} // namespace hx::test
