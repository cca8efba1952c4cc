// Find patterns: '*' any run of characters, '?' one character, compared
// ignoring ASCII case. A pattern ending in ".*" also matches names without
// an extension, so "*.*" finds every name and "README.*" finds README.
#pragma once

#include <string_view>

namespace hx {

class Wildcard {
public:
    static bool hasWildcards(std::string_view pattern);
    static bool matches(std::string_view pattern, std::string_view name);

private:
    static bool glob(std::string_view pattern, std::string_view name);
};

} // namespace hx
