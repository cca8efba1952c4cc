// The desktop scene: sample applications started inside a process's
// embedded desktop, named by [Desktop] Scene of system.ini or by the
// environment variable HALVIX_SCENE.
#pragma once

namespace hx {

// Starts the configured scene once per process; does nothing when no scene
// is configured or it has already been started. The window system calls it
// after the process's first message queue has been created.
void startConfiguredScene();

} // namespace hx
