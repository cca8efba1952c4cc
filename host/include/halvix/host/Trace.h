// The host's trace: one line per host event worth seeing from outside a
// process, appended to the file named by HALVIX_TRACE or by [System] Trace
// of system.ini, and flushed as it goes.
//
// Line format (one event per line, fields separated by one blank):
//   <milliseconds since the process started> <pid> <tid> <event> <details...>
// e.g. "1532 4711 2 beep 500 100" or "1540 4711 3 post 0x00010002 0x1065 0x0 0x0".
// Events are lower-case words; each family documents its own (see host/README.md).
#pragma once

#include <string_view>

namespace hx {

// True when a trace file is configured; callers skip formatting otherwise.
bool traceEnabled();
// Writes one event line; printf-style details.
void trace(std::string_view event, const char* format = nullptr, ...) __attribute__((format(printf, 2, 3)));

// Looks again at HALVIX_TRACE and [System] Trace (tests that point the trace
// elsewhere after start-up).
void traceReset();

} // namespace hx
