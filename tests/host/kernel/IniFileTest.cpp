/*
 * Checks the INI parser on text held in memory: parse() builds the object, and value() and
 * entries() are then asked what it kept. Lookups must ignore case, and a missing section or key
 * must give no value.
 */
#include "host/kernel/IniFile.h"

#include <gtest/gtest.h>

using namespace std::string_literals;

namespace {

TEST(IniFile, ReadsSectionsKeysAndValuesWhateverTheCase)
{
    // The s suffix keeps the whole literal; as a plain C string the text would end at the NUL
    // inside the last key. The repeated [System] adds to the first one, so BootDrive survives
    // while Version changes from 20.45 to 21.0.
    auto ini = hx::IniFile::parse("; comment\n"
                                  "# another\n"
                                  "[System]\r\n"
                                  "  BootDrive =  D  \r\n"
                                  "Version=20.45\n"
                                  "novalue\n"
                                  "[objects]\n"
                                  "<DKPAIR_MOUSE>=run me = now\n"
                                  "[System]\n"
                                  "Version=21.0\n"
                                  "[Devices]\n"
                                  "CO\0M1=mouse\n"s);
    struct Case {
        std::string section;
        std::string key;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        { "System", "BootDrive", "D" },
        { "SYSTEM", "bootdrive", "D" },
        { "System", "Version", "21.0" }, // the later line wins
        { "Objects", "<dkpair_mouse>", "run me = now" },
        { "System", "novalue", std::nullopt },
        { "Missing", "BootDrive", std::nullopt },
        // A NUL is a byte of the name like any other.
        { "Devices", "CO\0M1"s, "mouse" },
        { "Devices", "CO\0M2"s, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section + "/" + c.key);
        EXPECT_EQ(ini.value(c.section, c.key), c.expected);
    }
}

TEST(IniFile, KeysBeforeAnySectionAreIgnored)
{
    auto ini = hx::IniFile::parse("Loose=1\n[A]\nKey=2\n");
    EXPECT_EQ(ini.value("", "Loose"), std::nullopt);
    // A size of 1 shows that Loose was not moved into the section that follows it.
    EXPECT_EQ(ini.entries("A").size(), 1u);
}

} // namespace
