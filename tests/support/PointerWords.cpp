/*
 * Splits a text into words, has the host's parser turn them into events and injects these into a
 * driver one by one. Parsing finishes before the first injection, so a text with a bad word moves
 * nothing.
 */
#include "tests/support/PointerWords.h"

#include <halvix/host/PointerEvent.h>

#include <sstream>
#include <vector>

namespace hx::test {

std::optional<std::vector<PointerEvent>> pointerEvents(const std::string& words)
{
    std::istringstream in(words);
    std::vector<std::string> list;
    for (std::string word; in >> word;)
        list.push_back(word);
    return parsePointerWords(list, false, nullptr);
}

testing::AssertionResult feed(MouseDriver& driver, const std::string& words)
{
    auto events = pointerEvents(words);
    if (!events)
        return testing::AssertionFailure() << "pointer words do not parse: " << words;
    // Stops at the first refusal; the events before it have already reached the driver and are not
    // taken back.
    for (const PointerEvent& event : *events) {
        if (!driver.inject(event))
            return testing::AssertionFailure() << "the driver refused an event of: " << words;
    }
    return testing::AssertionSuccess();
}

testing::AssertionResult feed(const std::string& words)
{
    return feed(MouseDriver::shared(), words);
}

} // namespace hx::test
