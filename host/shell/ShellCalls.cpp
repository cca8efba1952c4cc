// HxSystem, WinQueryObject and WinOpenObject.
#include <halvix/shell.h>

#include "ChildProcess.h"
#include "CommandInterpreter.h"
#include "DesktopObjects.h"

#include <halvix/host/ThreadControl.h>
#include <halvix/host/Trace.h>

namespace {

constexpr ULONG DefaultView = 0;

} // namespace

int HxSystem(PCSZ commandLine)
{
    // As with system(): a null command asks whether an interpreter exists.
    if (!commandLine)
        return 1;
    hx::hostCallGate();
    if (hx::traceEnabled())
        hx::trace("system", "%s", commandLine);
    return hx::CommandInterpreter::run(commandLine);
}

HOBJECT WinQueryObject(PCSZ objectId)
{
    if (!objectId)
        return 0;
    return hx::DesktopObjects::instance().query(objectId);
}

BOOL WinOpenObject(HOBJECT object, ULONG view, BOOL)
{
    auto id = hx::DesktopObjects::instance().idOf(object);
    if (!id || view != DefaultView)
        return FALSE;
    std::string command = hx::DesktopObjects::command(*id);
    if (command.empty())
        return FALSE;
    if (hx::traceEnabled())
        hx::trace("object-open", "%s", id->c_str());
    // The command goes to the inner shell as a parameter, not pasted into
    // the outer one's text, so that it runs exactly as registered.
    return hx::ChildProcess::startDetached(
               { "/bin/sh", "-c", "/bin/sh -c \"$1\" </dev/null >/dev/null 2>&1 &", "halvix-object", command })
        ? TRUE
        : FALSE;
}
