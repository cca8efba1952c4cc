// What the installer reads from the boot configuration file: the paths of
// DEVICE= lines that load a payload file, and the value of a SET statement.
// Pure functions over the file's bytes, so that they can be driven without
// any file.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace pelvor {

// Calls found(path) for every DEVICE= line that loads `name` (a "\" and the
// name anywhere in the line); the path runs to the first blank and may end
// in the line's LF. Stops when found returns false; returns false then.
bool forEachDevicePath(
    std::string_view text, std::string_view name, const std::function<bool(const std::string& path)>& found);

// The value of the first "SET <variable> =" in the upper-cased text, up to
// its line end; the text is seen up to its first NUL. False when absent.
// The value is cut to maxValue characters.
bool findSetValue(std::string& value, std::string_view text, std::string_view variable, std::size_t maxValue = 4095);

// A path from the boot configuration file without a drive letter names a
// place on that file's drive, as it does at boot time.
std::string onDrive(std::string path, char drive);

} // namespace pelvor
