// Graphics calls of the Halvix host: device contexts, presentation spaces,
// bitmaps, bit-block transfer, lines and colours, and the window painting
// calls that hand out presentation spaces.
//
// Pixels are 32-bit 0x00RRGGBB. Each window paints into a surface of its
// own; the screen is composed from the windows' surfaces in z-order, and
// the desktop's presentation space (WinGetPS(HWND_DESKTOP)) reads the
// composed screen.
#pragma once

#include <halvix/types.h>

// DevOpenDC device types.
inline constexpr LONG OD_QUEUED = 2;
inline constexpr LONG OD_DIRECT = 5;
inline constexpr LONG OD_INFO = 6;
inline constexpr LONG OD_METAFILE = 7;
inline constexpr LONG OD_MEMORY = 8;

// DevQueryCaps items.
inline constexpr LONG CAPS_WIDTH = 3;
inline constexpr LONG CAPS_HEIGHT = 4;
inline constexpr LONG CAPS_COLOR_PLANES = 15;
inline constexpr LONG CAPS_COLOR_BITCOUNT = 16;

HDC DevOpenDC(HAB hab, LONG type, PCSZ token, LONG count, PVOID data, HDC compatible);
HDC DevCloseDC(HDC hdc); // returns 0 on success, the hdc on failure
BOOL DevQueryCaps(HDC hdc, LONG start, LONG count, LONG* out);

// GpiCreatePS options.
inline constexpr ULONG PU_PELS = 0x0008;
inline constexpr ULONG GPIT_NORMAL = 0x0000;
inline constexpr ULONG GPIT_MICRO = 0x1000;
inline constexpr ULONG GPIA_NOASSOC = 0x0000;
inline constexpr ULONG GPIA_ASSOC = 0x4000;

HPS GpiCreatePS(HAB hab, HDC hdc, SIZEL* pageSize, ULONG options);
BOOL GpiDestroyPS(HPS hps);

// The 64-byte bitmap information header (second format).
struct BITMAPINFOHEADER2 {
    ULONG cbFix = 64;
    ULONG cx = 0;
    ULONG cy = 0;
    USHORT cPlanes = 0;
    USHORT cBitCount = 0;
    ULONG ulCompression = 0;
    ULONG cbImage = 0;
    ULONG cxResolution = 0;
    ULONG cyResolution = 0;
    ULONG cclrUsed = 0;
    ULONG cclrImportant = 0;
    USHORT usUnits = 0;
    USHORT usReserved = 0;
    USHORT usRecording = 0;
    USHORT usRendering = 0;
    ULONG cSize1 = 0;
    ULONG cSize2 = 0;
    ULONG ulColorEncoding = 0;
    ULONG ulIdentifier = 0;
};
static_assert(sizeof(BITMAPINFOHEADER2) == 64);

// GpiCreateBitmap options: initBits holds the first contents, 32-bit
// 0x00RRGGBB pixels, bottom row first, rows without padding (32-bit
// bitmaps only).
inline constexpr ULONG CBM_INIT = 0x0004;

// Every bitmap is kept in the screen's format, 32 bits per pixel and one
// plane (DevQueryCaps CAPS_COLOR_BITCOUNT gives 32), whatever bit count
// (1, 4, 8, 16, 24 or 32) its header names.
HBITMAP GpiCreateBitmap(
    HPS hps, const BITMAPINFOHEADER2* header, ULONG options, const BYTE* initBits, const void* initInfo);
// Returns the previously selected bitmap (0 when none), or HBM_ERROR.
inline constexpr HBITMAP HBM_ERROR = 0xFFFFFFFFu;
// Only a memory presentation space (associated with a memory device
// context) takes a bitmap; a bitmap is selected into one space at a time.
HBITMAP GpiSetBitmap(HPS hps, HBITMAP hbm);
// Fails with PMERR_BITMAP_IN_USE while the bitmap is selected.
BOOL GpiDeleteBitmap(HBITMAP hbm);

// Raster operations and GpiBitBlt options.
inline constexpr LONG ROP_SRCCOPY = 0x00CC;
inline constexpr LONG ROP_ZERO = 0x0000;
inline constexpr LONG ROP_ONE = 0x00FF;
inline constexpr ULONG BBO_OR = 0;
inline constexpr ULONG BBO_AND = 1;
inline constexpr ULONG BBO_IGNORE = 2;
inline constexpr LONG GPI_ERROR = 0;
inline constexpr LONG GPI_OK = 1;

// points: target lower-left, target upper-right (exclusive), source
// lower-left, and with four points source upper-right (stretching with
// nearest pixels). Clipped at every edge of source and target.
LONG GpiBitBlt(HPS target, HPS source, LONG count, const POINTL* points, LONG rop, ULONG options);

// Colours: indices 0 to 15 of the default table, or CLR_* values.
inline constexpr LONG CLR_DEFAULT = -3;
inline constexpr LONG CLR_WHITE = -2;
inline constexpr LONG CLR_BLACK = -1;
inline constexpr LONG CLR_BACKGROUND = 0;
inline constexpr LONG CLR_BLUE = 1;
inline constexpr LONG CLR_RED = 2;
inline constexpr LONG CLR_PINK = 3;
inline constexpr LONG CLR_GREEN = 4;
inline constexpr LONG CLR_CYAN = 5;
inline constexpr LONG CLR_YELLOW = 6;
inline constexpr LONG CLR_NEUTRAL = 7;
inline constexpr LONG CLR_DARKGRAY = 8;
inline constexpr LONG CLR_DARKBLUE = 9;
inline constexpr LONG CLR_DARKRED = 10;
inline constexpr LONG CLR_DARKPINK = 11;
inline constexpr LONG CLR_DARKGREEN = 12;
inline constexpr LONG CLR_DARKCYAN = 13;
inline constexpr LONG CLR_BROWN = 14;
inline constexpr LONG CLR_PALEGRAY = 15;

// A direct colour: CLR_RGB_FLAG | 0xRRGGBB (see RGB_COLOR).
inline constexpr ULONG CLR_RGB_FLAG = 0x01000000;
constexpr LONG RGB_COLOR(ULONG rgb)
{
    return static_cast<LONG>(CLR_RGB_FLAG | (rgb & 0x00FFFFFF));
}

// The default table: 0 white, 1 blue, 2 red, 3 pink, 4 green, 5 cyan,
// 6 yellow, 7 black, 8 dark grey 0x808080, 9 dark blue, 10 dark red,
// 11 dark pink, 12 dark green, 13 dark cyan, 14 brown, 15 pale grey
// 0xCCCCCC. A new presentation space draws in black.
BOOL GpiSetColor(HPS hps, LONG color);
BOOL GpiMove(HPS hps, const POINTL* point);
LONG GpiLine(HPS hps, const POINTL* point);
// Fills a rectangle (exclusive top and right) in the given colour.
BOOL WinFillRect(HPS hps, const RECTL* rect, LONG color);

// Text in the host's built-in 6 x 8 pixel font (printable ASCII; other
// characters show as a box): the first character cell's lower-left corner
// at point, in the current colour, the background left as it is. The
// current position moves to the end of the text.
inline constexpr LONG HX_CHAR_WIDTH = 6;
inline constexpr LONG HX_CHAR_HEIGHT = 8;
LONG GpiCharStringAt(HPS hps, const POINTL* point, LONG count, PCSZ text);

// Window painting.
HPS WinGetPS(HWND hwnd);
BOOL WinReleasePS(HPS hps);
// Validates the whole window (WinValidateRect) and gives a presentation
// space on its surface; updateRect, when given, receives the window's
// rectangle.
HPS WinBeginPaint(HWND hwnd, HPS hps, RECTL* updateRect);
BOOL WinEndPaint(HPS hps);
