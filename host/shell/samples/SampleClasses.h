// The window classes of the sample applications.
#pragma once

#include <halvix/window.h>

namespace hx {

inline constexpr PCSZ SAMPLE_TEXT_CLASS = "HxSampleText";
inline constexpr PCSZ SAMPLE_COLOR_CLASS = "HxSampleColor";
inline constexpr PCSZ SAMPLE_SPLIT_CLASS = "HxSampleSplit";
inline constexpr PCSZ SAMPLE_HEADER_CLASS = "HxSampleHeader";

// Scroll bars of the samples are this thick.
inline constexpr LONG SAMPLE_BAR_SIZE = 16;

// Registers the classes for the calling thread's anchor block; a class
// that another application's thread registered already is fine.
void registerSampleClasses(HAB hab);

} // namespace hx
