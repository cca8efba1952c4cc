// The desktop scene: sample applications started inside a process's
// embedded desktop, named by [Desktop] Scene of system.ini or by the
// environment variable HALVIX_SCENE (which wins). Each application runs on
// its own thread with its own message queue, as another program's windows
// would; the scene file format is in SceneFile.h.
#pragma once

#include <halvix/host/SceneFile.h>
#include <halvix/window.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace hx {

// Starts the configured scene once per process; does nothing when no scene
// is configured or it has already been started. The host's assembly adds it
// as a first-queue hook (FirstQueueHook.h), so it runs after the process's
// first message queue has been created. It returns at once: the
// applications come up on a thread of their own, since they make message
// queues too.
void startConfiguredScene();

// What the outside sees of one text pane (the viewer's client, or one of
// the two panes of a split application).
struct PaneState {
    HWND window = 0;
    HWND vScroll = 0; // its vertical scroll bar, 0 when none
    HWND hScroll = 0; // its horizontal scroll bar, 0 when none
    LONG firstLine = 0;
    LONG firstColumn = 0;
    LONG pageLines = 0; // lines that fit: the step of a page command
    LONG pageColumns = 0;
    LONG lastFirstLine = 0; // the largest first line the text allows
    LONG lastFirstColumn = 0;
};

class SampleApp;

class Scene {
public:
    // Starts one application per item and waits until their windows exist.
    // Applications whose windows cannot be made are reported on standard
    // error and left out.
    static std::unique_ptr<Scene> start(const std::vector<SceneItem>& items);
    // Parses the text (bad lines: one warning each on standard error, naming
    // `source`) and starts what is left.
    static std::unique_ptr<Scene> startText(std::string_view text, std::string_view source);

    ~Scene(); // ends every application and joins its thread
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    std::size_t size() const { return m_apps.size(); }
    SceneKind kind(std::size_t app) const;
    // The application's frame window, 0 once it has been closed.
    HWND frame(std::size_t app) const;
    // Frame moves the application has been told of (WM_MOVE to its frame).
    unsigned moveCount(std::size_t app) const;
    std::size_t paneCount(std::size_t app) const;
    PaneState pane(std::size_t app, std::size_t index) const;

    // Returns once every application has handled all that was posted to it
    // before the call; false when one did not within the deadline.
    bool sync(std::chrono::milliseconds deadline = std::chrono::seconds(10));
    // Destroys the application's frame on its own thread, as a user closing
    // it would, and waits for it; its thread keeps running until the end.
    bool close(std::size_t app, std::chrono::milliseconds deadline = std::chrono::seconds(10));

private:
    Scene() = default;
    std::vector<std::unique_ptr<SampleApp>> m_apps;
};

} // namespace hx
