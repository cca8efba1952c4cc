#include <halvix/host/ProcessExit.h>

#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <vector>

namespace hx {

namespace {

struct ExitWork {
    std::mutex lock;
    std::vector<std::function<void()>> work;
    bool registered = false;
};

// Never destroyed: the work runs from atexit, after which static
// destructors run in an order that this table must not depend on.
ExitWork& exitWork()
{
    static auto* table = new ExitWork;
    return *table;
}

} // namespace

void atProcessExit(std::function<void()> fn)
{
    ExitWork& e = exitWork();
    std::lock_guard guard(e.lock);
    e.work.push_back(std::move(fn));
    if (!e.registered) {
        e.registered = true;
        std::atexit(runProcessExitWork);
    }
}

void removeAtProcessExit(const std::string& path)
{
    atProcessExit([path, owner = ::getpid()] {
        if (::getpid() == owner)
            ::unlink(path.c_str());
    });
}

void runProcessExitWork()
{
    ExitWork& e = exitWork();
    std::vector<std::function<void()>> work;
    {
        std::lock_guard guard(e.lock);
        work.swap(e.work);
    }
    for (auto it = work.rbegin(); it != work.rend(); ++it)
        (*it)();
}

} // namespace hx
