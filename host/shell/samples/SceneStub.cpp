// Placeholder until the sample applications land: no scene.
#include <halvix/host/Scene.h>

namespace hx {

void startConfiguredScene() { }

} // namespace hx
