/*
 * Builds the payload source paths and the tables that map options and response keys to this
 * object's fields. slot is the length of the directory part of sourceFilePath and must be set
 * before putInSlot() or cutSlot(). The tables hold pointers into this object, so it must outlive
 * them.
 */
#include "installer/RunState.h"

namespace pelvor {

void RunState::putInSlot(std::string_view name)
{
    sourceFilePath.resize(slot);
    sourceFilePath.append(name);
}

void RunState::cutSlot()
{
    sourceFilePath.resize(slot);
}

std::array<KeySpec, 7> RunState::optionTable()
{
    constexpr std::uint16_t textOption = OPT_VALUE | OPT_TEXT;
    return { {
        { "/x", 0, &remoteInstall, nullptr, 0 },
        { "/a:i", 0, &install, nullptr, 0 },
        { "/a:d", 0, &restore, nullptr, 0 },
        { "/r:", textOption, nullptr, &responseFileName, PathField },
        { "/l:", textOption, nullptr, &logOptionText, PathField },
        { "/s:", textOption, nullptr, &restoreListName, PathField },
        { "/d:", textOption, nullptr, &driveText, ShortField },
    } };
}

// DRIVE fills the same driveText as the "/d:" option, so whichever is applied last wins.
std::array<KeySpec, 2> RunState::keyTable()
{
    return { {
        { "DRIVE", KEY_TEXT, nullptr, &driveText, ShortField },
        { "OVERWRITE", KEY_TEXT, nullptr, &overwriteText, ShortField },
    } };
}

} // namespace pelvor
