// One key of the yes/no/quit question, and what it answers. Pure.
#pragma once

#include <optional>
#include <string_view>

namespace pelvor {

enum class Answer { Yes = 1, No = 2, Quit = 3 };

struct Key {
    int code = 0;
    // An extended key: its first code was 0 and `code` is the second one.
    bool extended = false;
    // No key can come any more (standard input has ended).
    bool endOfInput = false;
};

// The answer a key gives with the six response letters (yes, no and quit,
// two each), or nothing when it answers nothing and the question stays.
// Extended keys are compared with the yes letters only; Esc quits.
std::optional<Answer> answerFor(const Key& key, std::string_view letters);

} // namespace pelvor
