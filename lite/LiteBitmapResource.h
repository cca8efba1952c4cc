// The memory device context and presentation space beneath a memory
// bitmap: compatible with the screen, in pixel units.
#pragma once

#include <halvix/types.h>

class LiteBitmapResource {
public:
    LiteBitmapResource();
    ~LiteBitmapResource();
    LiteBitmapResource(const LiteBitmapResource&) = delete;
    LiteBitmapResource& operator=(const LiteBitmapResource&) = delete;

    HPS hps = 0;
    HDC hdc = 0;
};
