// The two options every Linux program answers, whatever else its command
// line means: "--help" and "--version" as whole arguments anywhere. The
// first of them found wins before any other argument takes effect, so that
// asking a program about itself never starts, installs or changes anything.
#pragma once

namespace hx {

enum class StandardOption { None, Help, Version };

// The first "--help" or "--version" among argv[1..argc-1].
StandardOption findStandardOption(int argc, char** argv);

// The version of the package the programs come from, e.g. "0.1.0".
const char* packageVersion();

// Answers a standard option on standard output in the usual form: the
// usage text for --help, "PROGRAM (velmar-pelvor) VERSION" for --version.
// Returns true when there was one to answer (the program then ends with 0).
bool answerStandardOption(int argc, char** argv, const char* program, const char* usage);

} // namespace hx
