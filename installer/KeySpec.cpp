/*
 * Writes through the row's target pointers; a row with neither target changes nothing.
 */
#include "installer/KeySpec.h"

#include "installer/TextUtil.h"

namespace pelvor {

void KeySpec::apply(std::string_view value) const
{
    if (isText())
        copyBounded(*text, value, capacity);
    else if (flag != nullptr)
        *flag = 1;
}

} // namespace pelvor
