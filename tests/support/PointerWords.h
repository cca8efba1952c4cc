// Pointer input for tests in the words of `halvix mouse` ("move 3 -2",
// "press 1", "chord", "scroll down", ...), fed to the package driver.
#pragma once

#include <halvix/host/MouseDriver.h>
#include <halvix/host/PointerEvent.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace hx::test {

// The events that the blank-separated words stand for; none when they do
// not parse.
std::optional<std::vector<PointerEvent>> pointerEvents(const std::string& words);

// Injects the events that the blank-separated words stand for; fails when
// the words do not parse or the driver refuses an event.
testing::AssertionResult feed(MouseDriver& driver, const std::string& words);

// The same into the driver of the process.
testing::AssertionResult feed(const std::string& words);

} // namespace hx::test
