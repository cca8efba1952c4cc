// Where the files that come with the programs live: the message files and
// the examples (sample desktop scene, package payload).
//
//   <program>/../share/velmar-pelvor/   an installed tree, wherever it was
//                                       installed or moved to (the path from
//                                       bin/ to the data of the install rules)
//   the source tree                     programs run from their build tree
#pragma once

#include <filesystem>

namespace hx {

// The data directory of the running program; empty when there is none.
std::filesystem::path dataDirectory();

// The directory that holds the running program (from /proc/self/exe).
std::filesystem::path programDirectory();

} // namespace hx
