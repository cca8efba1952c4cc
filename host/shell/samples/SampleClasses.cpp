/*
 * Registers four window classes that share SampleApp::clientProc, which finds the application
 * through its thread.
 */
#include "SampleClasses.h"

#include "SampleApp.h"

namespace hx {

void registerSampleClasses(HAB hab)
{
    for (PCSZ name : { SAMPLE_TEXT_CLASS, SAMPLE_COLOR_CLASS, SAMPLE_SPLIT_CLASS, SAMPLE_HEADER_CLASS })
        WinRegisterClass(hab, name, SampleApp::clientProc, CS_SIZEREDRAW, 0);
}

} // namespace hx
