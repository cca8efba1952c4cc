// pelvor: the package's console installer.
#include "installer/Installer.h"

int main()
{
    pelvor::Installer installer;
    return installer.run();
}
