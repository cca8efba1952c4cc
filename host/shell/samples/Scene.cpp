#include <halvix/host/Scene.h>

#include <halvix/host/WarningText.h>

#include "PlainFrame.h"
#include "SplitViewer.h"
#include "TextViewer.h"

#include <halvix/host/DataDirectory.h>
#include <halvix/host/Prefix.h>
#include <halvix/host/Trace.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

namespace hx {

namespace {

constexpr auto kStartDeadline = std::chrono::seconds(10);

std::unique_ptr<SampleApp> makeApp(const SceneItem& item)
{
    switch (item.kind) {
    case SceneKind::Viewer:
        return std::make_unique<TextViewer>(item);
    case SceneKind::Split:
        return std::make_unique<SplitViewer>(item);
    case SceneKind::Frame:
        return std::make_unique<PlainFrame>(item);
    }
    return nullptr;
}

// HALVIX_SCENE names a file relative to the working directory; the
// system.ini key one relative to the prefix or, when the prefix has no such
// file, to the examples that come with the programs. A file of the prefix
// is opened through its checked directory; the line shows where it is.
struct ScenePath {
    std::filesystem::path open;
    std::filesystem::path shown;
};

ScenePath configuredScenePath()
{
    if (const char* env = std::getenv("HALVIX_SCENE"); env && *env)
        return { env, env };
    std::string setting = Prefix::current().setting("Desktop", "Scene");
    if (setting.empty())
        return {};
    std::filesystem::path path(setting);
    if (path.is_absolute())
        return { path, path };
    ScenePath inPrefix { Prefix::current().entryPath(path), Prefix::current().root() / path };
    std::error_code ec;
    if (std::filesystem::exists(inPrefix.open, ec))
        return inPrefix;
    std::filesystem::path data = dataDirectory();
    if (!data.empty() && std::filesystem::exists(data / path, ec))
        return { data / path, data / path };
    return inPrefix;
}

} // namespace

std::unique_ptr<Scene> Scene::start(const std::vector<SceneItem>& items)
{
    std::unique_ptr<Scene> scene(new Scene);
    WarningBudget budget;
    for (const SceneItem& item : items) {
        std::unique_ptr<SampleApp> app = makeApp(item);
        std::string noThread;
        if (app && app->launch(kStartDeadline, &noThread))
            scene->m_apps.push_back(std::move(app));
        else if (!noThread.empty() && budget.take())
            std::fprintf(stderr, "%s: scene line %d: no thread can be made for the application (%s); left out\n",
                hx::programName(), item.line, printableText(noThread).c_str());
    }
    if (budget.passedOver() > 0)
        std::fprintf(stderr, "%s: scene: %zu more applications left out\n", hx::programName(), budget.passedOver());
    return scene;
}

std::unique_ptr<Scene> Scene::startText(std::string_view text, std::string_view source)
{
    SceneParse parse = parseScene(text);
    WarningBudget budget;
    for (const SceneWarning& warning : parse.warnings) {
        if (budget.take())
            std::fprintf(stderr, "%s\n", formatSceneWarning(source, warning).c_str());
    }
    if (budget.passedOver() > 0)
        std::fprintf(stderr, "%s: scene %s: %zu more bad lines skipped\n", hx::programName(),
            printableText(source).c_str(), budget.passedOver());
    if (parse.stoppedAt > 0)
        std::fprintf(stderr, "%s: scene %s:%d: more than %zu applications; the scene stops here\n", hx::programName(),
            printableText(source).c_str(), parse.stoppedAt, SCENE_MAX_APPLICATIONS);
    if (traceEnabled())
        trace("scene-start", "%.*s %zu", static_cast<int>(source.size()), source.data(), parse.items.size());
    return start(parse.items);
}

Scene::~Scene()
{
    for (auto it = m_apps.rbegin(); it != m_apps.rend(); ++it)
        (*it)->quit();
}

SceneKind Scene::kind(std::size_t app) const
{
    return m_apps.at(app)->item().kind;
}

HWND Scene::frame(std::size_t app) const
{
    return m_apps.at(app)->frame();
}

unsigned Scene::moveCount(std::size_t app) const
{
    return m_apps.at(app)->moveCount();
}

std::size_t Scene::paneCount(std::size_t app) const
{
    return m_apps.at(app)->paneCount();
}

PaneState Scene::pane(std::size_t app, std::size_t index) const
{
    const TextPane* pane = m_apps.at(app)->paneAt(index);
    return pane ? pane->state() : PaneState {};
}

bool Scene::sync(std::chrono::milliseconds deadline)
{
    static std::atomic<unsigned long> sequence { 0 };
    unsigned long mine = sequence.fetch_add(1, std::memory_order_relaxed) + 1;
    auto until = std::chrono::steady_clock::now() + deadline;
    bool all = true;
    for (const std::unique_ptr<SampleApp>& app : m_apps)
        all = app->sync(mine, until) && all;
    return all;
}

bool Scene::close(std::size_t app, std::chrono::milliseconds deadline)
{
    return m_apps.at(app)->close(std::chrono::steady_clock::now() + deadline);
}

namespace {

// The configured scene of the process. It starts on a thread of its own:
// its applications make message queues too, and the caller, inside the
// making of the process's first queue, may hold what they need.
class ConfiguredScene {
public:
    void start(std::string text, std::string source)
    {
        m_starter = std::thread([this, text = std::move(text), source = std::move(source)] {
            std::unique_ptr<Scene> scene = Scene::startText(text, source);
            std::lock_guard lock(m_lock);
            m_scene = std::move(scene);
        });
    }

    // At the end of the process, before the window system goes: the
    // applications end and their threads are joined. From a thread of its
    // own, because the exiting thread's own host records are gone by now.
    ~ConfiguredScene()
    {
        std::thread([this] {
            if (m_starter.joinable())
                m_starter.join();
            std::lock_guard lock(m_lock);
            m_scene.reset();
        }).join();
    }

private:
    std::thread m_starter;
    std::mutex m_lock;
    std::unique_ptr<Scene> m_scene;
};

} // namespace

void startConfiguredScene()
{
    static std::atomic<bool> started { false };
    if (started.exchange(true))
        return;
    ScenePath path = configuredScenePath();
    if (path.open.empty())
        return;
    std::ifstream in(path.open, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: scene %s cannot be read; no sample applications\n", hx::programName(),
            printableText(path.shown.string()).c_str());
        return;
    }
    std::ostringstream text;
    text << in.rdbuf();
    static ConfiguredScene scene;
    scene.start(text.str(), path.shown.string());
}

} // namespace hx
