/*
 * Opens a memory device context, then a presentation space associated with it, each failure being
 * fatal; the destructor goes in reverse, because the space depends on the context.
 */
#include "lite/LiteBitmapResource.h"

#include "lite/ErrorReport.h"
#include "lite/LiteWindowResources.h"

#include <halvix/graphics.h>

LiteBitmapResource::LiteBitmapResource()
{
    HAB hab = LiteWindowResources::anchorBlock();
    hdc = DevOpenDC(hab, OD_MEMORY, "*", 0, nullptr, 0);
    if (hdc == 0)
        reportWinError(true, "DevOpenDC", "In LiteBitmapResource", 0);
    SIZEL page;
    hps = GpiCreatePS(hab, hdc, &page, PU_PELS | GPIT_MICRO | GPIA_ASSOC);
    if (hps == 0)
        reportWinError(true, "GpiCreatePS", "In LiteBitmapResource", 0);
}

LiteBitmapResource::~LiteBitmapResource()
{
    GpiDestroyPS(hps);
    DevCloseDC(hdc);
}
