// The argument text of the command line, split into tokens and applied to
// the option table. Pure functions: no host call.
#pragma once

#include "installer/KeySpec.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pelvor {

// Tokens run up to the next blank outside double quotes; the quotes stay
// part of the token. Tabs are no separators.
std::vector<std::string> tokenizeArguments(std::string_view argText);

// Applies every token to the first row whose name begins it (any case);
// a token that matches no row is ignored.
void applyArguments(std::string_view argText, std::span<const KeySpec> table);

} // namespace pelvor
