/*
 * Moves the settings record between the profile and its atomic fields, with one small reader and
 * writer for each kind of value: flag, number and letter. load() reads the keys, fills in a
 * profile that has none of the marker keys, and then fetches the window system's mouse values.
 * save() writes the fields back in the forms the readers accept.
 */
#include "settings/Settings.h"

#include <halvix/profile.h>

#include <cstdio>
#include <cstring>

Settings::Settings()
    : Settings("Velmar")
{
}

Settings::Settings(const char* name, const char* fileName)
    : ProfileSection(name, fileName)
{
}

Settings::~Settings() = default;

// The index constants are 1-based positions in the letter strings; these checks stop the build if
// a string is reordered without them.
static_assert(Settings::SourceLetters[Settings::SourceDriverA - 1] == 'A');
static_assert(Settings::SourceLetters[Settings::SourceDriver2 - 1] == '2');
static_assert(Settings::FuncLetters[Settings::FuncScroll - 1] == 'S');
static_assert(Settings::FuncLetters[Settings::FuncMagnifier - 1] == 'M');
static_assert(Settings::FuncLetters[Settings::FuncMoveWindows - 1] == 'V');

// The default "?" marks a missing key, so a key that really holds "?" also counts as missing, as
// does an unusable profile.
std::int32_t Settings::readPresence(const char* key)
{
    String value("?");
    readString(key, value, "?");
    return value.differs("?") ? 1 : 0;
}

// Only the exact `on` text gives 1; other stored text gives 0, even where the default is on.
std::int32_t Settings::readFlag(const char* key, const char* defaultValue, const char* on)
{
    // Starting from the default keeps the defaults when the profile is
    // unusable (readString then leaves its output untouched).
    String value(defaultValue);
    readString(key, value, defaultValue);
    return value.equals(on) ? 1 : 0;
}

std::int32_t Settings::readNumber(const char* key, const char* defaultValue)
{
    String value(defaultValue);
    readString(key, value, defaultValue);
    return value.toInt(1, -1);
}

std::uint8_t Settings::readLetter(const char* key, const char* letters, bool serial)
{
    String value("N");
    readString(key, value, "N");
    String const choices(letters);
    // The position found is the index: "3" in "NAB32" gives 4. Text not found gives 0 and ends up
    // as 1, the first letter.
    std::int32_t index = choices.find(value.text(), 1);
    // "S" is not among the source letters and gets index 6 here. Func passes serial as false,
    // because there "S" is an ordinary letter at position 2.
    if (index == 0 && serial && value.length() == 1 && value.text()[0] == SerialSourceLetter)
        index = SerialSource;
    return static_cast<std::uint8_t>(index < 1 ? 1 : index);
}

void Settings::load()
{
    readKeys();
    // None of the three keys stored means a first run. save() writes them all, so the next load of
    // a writable profile skips this block and leaves the tuning tables as they are.
    if (!twoEnabledStored && !ptsOnStored && !touchStored) {
        buildTuningTables();
        save();
    }
    readSystemMouseValues();
}

void Settings::readKeys()
{
    twoEnabledStored = readPresence("TwoEnabled");
    twoEnabled = readFlag("TwoEnabled", "0", "1");
    source = readLetter("Source", SourceLetters, true);
    func = readLetter("Func", FuncLetters, false);
    // Checked in a local first, so that another thread never reads a value below 1 from the field.
    std::int32_t const scroll = readNumber("ScrollSens", "100");
    scrollSens = scroll < 1 ? 100 : scroll;
    std::int32_t const page = readNumber("PageSens", "5");
    pageSens = page < 1 ? 5 : page;
    scrollInv = readFlag("ScrollInv", "0", "1");
    magAbove = readFlag("MagAbove", "0", "1");
    moveRaise = readFlag("MoveRaise", "1", "1");
    ptsOnStored = readPresence("PtsOn");
    ptsOn = readFlag("PtsOn", "0", "1");
    ptsDrag = readFlag("PtsDrag", "0", "1");
    ptsPR = readFlag("PtsPR", "0", "1");
    ptsLeft = readFlag("PtsLeft", "L", "L");
    speed = readNumber("Speed", "0");
    touchStored = readPresence("Touch");
    touch = readNumber("Touch", "0");
    pace = readNumber("Pace", "7");
    useLMScroll = readNumber("UseLMScroll", "0");
}

void Settings::writeFlag(const char* key, std::int32_t value, const char* on, const char* off)
{
    writeString(key, value ? on : off);
}

void Settings::writeNumber(const char* key, std::int32_t value)
{
    String text;
    text.setNumber(value, 0, -1, ' ', 10);
    writeString(key, text);
}

// An index outside the letter string (only possible when a caller set the
// field itself) writes the default letter, the first one.
void Settings::writeLetter(const char* key, const char* letters, std::uint8_t index, bool serial)
{
    // Reverses readLetter: index 5 in "NAB32" writes "2". Index 6 lies past the string and writes
    // "S" only when serial is set.
    char letter[2] = { letters[0], 0 };
    if (index >= 1 && index <= std::strlen(letters))
        letter[0] = letters[index - 1];
    else if (serial && index == SerialSource)
        letter[0] = SerialSourceLetter;
    else
        std::printf("Settings::save %s index %d out of range, writing %s\n", key, index, letter);
    writeString(key, letter);
}

// The three Stored fields are not written; they keep telling what the last readKeys() found.
void Settings::save()
{
    writeFlag("TwoEnabled", twoEnabled);
    writeLetter("Source", SourceLetters, source, true);
    writeLetter("Func", FuncLetters, func, false);
    writeNumber("ScrollSens", scrollSens);
    writeNumber("PageSens", pageSens);
    writeFlag("ScrollInv", scrollInv);
    writeFlag("MagAbove", magAbove);
    writeFlag("MoveRaise", moveRaise);
    writeFlag("PtsOn", ptsOn);
    writeFlag("PtsDrag", ptsDrag);
    writeFlag("PtsPR", ptsPR);
    writeFlag("PtsLeft", ptsLeft, "L", "R");
    writeNumber("Speed", speed);
    writeNumber("Touch", touch);
    writeNumber("Pace", pace);
    writeNumber("UseLMScroll", useLMScroll);
}

std::int32_t Settings::readControlPanelValue(const char* key, const char* defaultValue)
{
    char buffer[64] = {};
    // Queried directly because readString() is bound to this section's own application, while
    // these values live in another one.
    if (profile != 0)
        PrfQueryProfileString(profile, "LM_ControlPanel", key, defaultValue, buffer, sizeof buffer);
    else
        std::strncpy(buffer, defaultValue, sizeof buffer - 1);
    buffer[sizeof buffer - 1] = 0;
    return String(buffer).toInt(1, -1);
}

void Settings::readSystemMouseValues()
{
    mouseScrollingSpeed = readControlPanelValue("MouseScrollingSpeed", "0");
    mousePagekeys = readControlPanelValue("MousePagekeys", "1");
    mouseTabkeys = readControlPanelValue("MouseTabkeys", "1");
}

std::uint8_t Settings::effectiveSource() const
{
    // The second device being off overrides the rest. With it on, source 2 and func 1 give 1,
    // while source 6 and func 1 stay 6.
    if (twoEnabled == 0)
        return SourceNone;
    // Read once, so that the value tested is also the value returned if a reload comes between.
    std::uint8_t const index = source;
    if (func == FuncNone && index != SerialSource)
        return SourceNone;
    return index;
}
