// The one settings record of velmar: the application "Velmar" of the user
// profile, the three window-system mouse values it borrows from
// "LM_ControlPanel", the tuning tables for the driver and the server's
// run-time stop flags.
//
// The main thread, the server thread, the driver reader thread and the
// action windows all read these fields while the reader thread may reload
// them, without a lock: every field is a relaxed atomic, read and written
// whole, and a reload may be seen half-done.
#pragma once

#include "base/RelaxedAtomic.h"
#include "settings/ProfileSection.h"
#include "settings/TuningTableSet.h"

#include <cstdint>
#include <memory>

class Settings : public ProfileSection {
public:
    // Source letters: 1-based positions are the source index. "S" is not one
    // of the driver modes: it selects the serial mouse (index 6).
    static constexpr const char* SourceLetters = "NAB32";
    static constexpr char SerialSourceLetter = 'S';
    // Source indexes: no second device, the driver's modes A, B, 3 and 2,
    // and the serial mouse. The field stays the profile's byte, so that a
    // value outside these is kept and meets each check's "any other" case.
    static constexpr std::uint8_t SourceNone = 1;
    static constexpr std::uint8_t SourceDriverA = 2;
    static constexpr std::uint8_t SourceDriverB = 3;
    static constexpr std::uint8_t SourceDriver3 = 4;
    static constexpr std::uint8_t SourceDriver2 = 5;
    static constexpr std::uint8_t SerialSource = 6;

    // Function indexes, positions of the "Func" letters. N and S both
    // scroll; with N the second device itself counts as off unless it is
    // the serial mouse (effectiveSource). Other values run no action.
    static constexpr const char* FuncLetters = "NSMV";
    static constexpr std::uint8_t FuncNone = 1;
    static constexpr std::uint8_t FuncScroll = 2;
    static constexpr std::uint8_t FuncMagnifier = 3;
    static constexpr std::uint8_t FuncMoveWindows = 4;

    // The user profile's application "Velmar"; nothing is read.
    Settings();
    // The same record on another application or profile file (tests, tools).
    explicit Settings(const char* appName, const char* fileName = nullptr);
    ~Settings() override;

    void load();
    // What load reads, without the first run's writes and the three
    // window-system values: for a tool that looks at the settings as the
    // server would read them and must change nothing.
    void readKeys();
    void save();
    void readSystemMouseValues();
    std::uint8_t effectiveSource() const;
    void requestStopReader() { stopReader = 1; }
    std::int32_t takeStopReader() { return stopReader.exchange(0); }
    // Looks without taking: the first Perform that sees the request takes it.
    bool stopReaderRequested() const { return stopReader != 0; }

    // Tuning tables.
    void buildTuningTables();
    std::int32_t speedLevel() const;
    // Byte at `index` of table `table`; 0 before any build.
    std::uint32_t tuningValue(int table, std::int32_t index) const;
    // The level that speed -1 stands for on a screen of this width.
    static std::int32_t speedLevelForWidth(std::int32_t screenWidth);

    RelaxedAtomic<std::int32_t> mouseScrollingSpeed;
    RelaxedAtomic<std::int32_t> mousePagekeys;
    RelaxedAtomic<std::int32_t> mouseTabkeys;
    RelaxedAtomic<std::uint8_t> source;
    RelaxedAtomic<std::uint8_t> func;
    RelaxedAtomic<std::int32_t> twoEnabled;
    RelaxedAtomic<std::int32_t> scrollSens;
    RelaxedAtomic<std::int32_t> pageSens;
    RelaxedAtomic<std::int32_t> scrollInv;
    RelaxedAtomic<std::int32_t> magAbove;
    RelaxedAtomic<std::int32_t> moveRaise;
    RelaxedAtomic<std::int32_t> ptsOn;
    RelaxedAtomic<std::int32_t> ptsDrag;
    RelaxedAtomic<std::int32_t> ptsPR;
    RelaxedAtomic<std::int32_t> ptsLeft;
    RelaxedAtomic<std::int32_t> speed;
    RelaxedAtomic<std::int32_t> touch;
    RelaxedAtomic<std::int32_t> pace;
    RelaxedAtomic<std::int32_t> useLMScroll;
    RelaxedAtomic<std::int32_t> twoEnabledStored;
    RelaxedAtomic<std::int32_t> ptsOnStored;
    RelaxedAtomic<std::int32_t> touchStored;
    RelaxedAtomic<std::int32_t> stopRequested;
    RelaxedAtomic<std::int32_t> stopReader;
    // Null before the first build. A rebuild publishes a new set; the old
    // ones stay alive until the process ends, as a reader may still hold one.
    std::atomic<const TuningTableSet*> tuningTables { nullptr };

private:
    std::int32_t readFlag(const char* key, const char* defaultValue, const char* on);
    std::int32_t readNumber(const char* key, const char* defaultValue);
    std::int32_t readPresence(const char* key);
    std::uint8_t readLetter(const char* key, const char* letters, bool serial);
    void writeFlag(const char* key, std::int32_t value, const char* on = "1", const char* off = "0");
    void writeNumber(const char* key, std::int32_t value);
    void writeLetter(const char* key, const char* letters, std::uint8_t index, bool serial);
    std::int32_t readControlPanelValue(const char* key, const char* defaultValue);
    static std::int32_t screenWidth();
    static const TuningTableSet* keepForProcess(std::unique_ptr<const TuningTableSet> set);
};

extern Settings g_settings;
