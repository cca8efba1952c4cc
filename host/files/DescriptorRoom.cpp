/*
 * Drops the share table's idle descriptors and leaves errno at EMFILE.
 */
#include "DescriptorRoom.h"

#include "ShareTable.h"

namespace hx {

bool DescriptorRoom::makeRoom()
{
    bool const made = ShareTable::instance().dropIdle();
    errno = EMFILE;
    return made;
}

} // namespace hx
