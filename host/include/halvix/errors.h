// Return codes of the Halvix host calls.
//
// Every Dos* call returns NO_ERROR (0) or one of these codes; a bad handle or
// argument is a return code, never a crash. Window-system calls report their
// failure through WinGetLastError with the PMERR_* codes below.
#pragma once

#include <halvix/types.h>

// Zero is the one success value, so a plain test against zero tells success from failure. The
// numbers are compiled into the code that uses them, so changing one means rebuilding its users.
// The list is sorted by value with gaps; files.h defines 131 and 132 in the same series, so look
// there too before taking a free number.
inline constexpr APIRET NO_ERROR = 0;
inline constexpr APIRET ERROR_INVALID_FUNCTION = 1;
inline constexpr APIRET ERROR_FILE_NOT_FOUND = 2;
inline constexpr APIRET ERROR_PATH_NOT_FOUND = 3;
inline constexpr APIRET ERROR_TOO_MANY_OPEN_FILES = 4;
inline constexpr APIRET ERROR_ACCESS_DENIED = 5;
inline constexpr APIRET ERROR_INVALID_HANDLE = 6;
inline constexpr APIRET ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr APIRET ERROR_INVALID_ACCESS = 12;
inline constexpr APIRET ERROR_INVALID_DRIVE = 15;
inline constexpr APIRET ERROR_CURRENT_DIRECTORY = 16;
inline constexpr APIRET ERROR_NOT_SAME_DEVICE = 17;
inline constexpr APIRET ERROR_NO_MORE_FILES = 18;
inline constexpr APIRET ERROR_WRITE_FAULT = 29;
inline constexpr APIRET ERROR_READ_FAULT = 30;
inline constexpr APIRET ERROR_GEN_FAILURE = 31;
inline constexpr APIRET ERROR_SHARING_VIOLATION = 32;
inline constexpr APIRET ERROR_LOCK_VIOLATION = 33;
inline constexpr APIRET ERROR_FILE_EXISTS = 80;
inline constexpr APIRET ERROR_INVALID_PARAMETER = 87;
inline constexpr APIRET ERROR_INTERRUPT = 95;
inline constexpr APIRET ERROR_DEVICE_IN_USE = 99;
inline constexpr APIRET ERROR_BROKEN_PIPE = 109;
inline constexpr APIRET ERROR_OPEN_FAILED = 110;
inline constexpr APIRET ERROR_BUFFER_OVERFLOW = 111;
inline constexpr APIRET ERROR_DISK_FULL = 112;
// Separate from ERROR_TIMEOUT (640): a caller that treats both timeouts alike has to test for both
// values.
inline constexpr APIRET ERROR_SEM_TIMEOUT = 121;
// Not the same value as ERROR_BUFFER_OVERFLOW (111), so a test for one does not catch the other.
inline constexpr APIRET ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr APIRET ERROR_INVALID_NAME = 123;
inline constexpr APIRET ERROR_INVALID_LEVEL = 124;
inline constexpr APIRET ERROR_DIR_NOT_EMPTY = 145;
inline constexpr APIRET ERROR_SEM_NOT_FOUND = 187;
inline constexpr APIRET ERROR_FILENAME_EXCED_RANGE = 206;
inline constexpr APIRET ERROR_DUPLICATE_NAME = 285;
inline constexpr APIRET ERROR_NOT_OWNER = 288;
inline constexpr APIRET ERROR_TOO_MANY_HANDLES = 290;
inline constexpr APIRET ERROR_ALREADY_POSTED = 299;
inline constexpr APIRET ERROR_ALREADY_RESET = 300;
inline constexpr APIRET ERROR_SEM_BUSY = 301;
inline constexpr APIRET ERROR_INVALID_THREADID = 309;
inline constexpr APIRET ERROR_MR_MSG_TOO_LONG = 316;
inline constexpr APIRET ERROR_MR_MID_NOT_FOUND = 317;
inline constexpr APIRET ERROR_MR_UN_ACC_MSGF = 318;
inline constexpr APIRET ERROR_MR_INV_IVCOUNT = 320;
inline constexpr APIRET ERROR_TIMEOUT = 640;
inline constexpr APIRET ERROR_THREAD_NOT_TERMINATED = 642;

// Window-system error codes (WinGetLastError).
inline constexpr ULONG PMERR_OK = 0;
// These codes are ULONG, not APIRET, and start well above the highest Dos code, 642, so apart from
// the shared zero the two series do not overlap. Similar names still differ: ERROR_ACCESS_DENIED
// is 5, PMERR_ACCESS_DENIED is 0x1056.
inline constexpr ULONG PMERR_INVALID_HWND = 0x1001;
inline constexpr ULONG PMERR_INVALID_HMQ = 0x1002;
inline constexpr ULONG PMERR_PARAMETER_OUT_OF_RANGE = 0x1003;
inline constexpr ULONG PMERR_INVALID_FLAG = 0x1019;
inline constexpr ULONG PMERR_NO_MSG_QUEUE = 0x1036;
inline constexpr ULONG PMERR_QUEUE_FULL = 0x1037;
inline constexpr ULONG PMERR_NOT_IN_A_PM_SESSION = 0x1051;
inline constexpr ULONG PMERR_MSG_QUEUE_ALREADY_EXISTS = 0x1052;
inline constexpr ULONG PMERR_INVALID_HAB = 0x1053;
inline constexpr ULONG PMERR_NO_TIMER = 0x1054;
inline constexpr ULONG PMERR_INVALID_CLASS = 0x1055;
inline constexpr ULONG PMERR_ACCESS_DENIED = 0x1056;
// The 0x2000 block holds the codes for presentation spaces, device contexts and bitmaps, apart
// from the window and queue codes in the 0x1000 block.
inline constexpr ULONG PMERR_INVALID_HPS = 0x2001;
inline constexpr ULONG PMERR_INVALID_HDC = 0x2002;
inline constexpr ULONG PMERR_INVALID_HBITMAP = 0x2003;
inline constexpr ULONG PMERR_INSUFFICIENT_MEMORY = 0x2004;
inline constexpr ULONG PMERR_BITMAP_NOT_SELECTED = 0x2005;
// GpiDeleteBitmap reports this while the bitmap is selected into a presentation space, so it has
// to be deselected before it can be deleted.
inline constexpr ULONG PMERR_BITMAP_IN_USE = 0x2006;
// A device context that still has a presentation space associated.
inline constexpr ULONG PMERR_HDC_IN_USE = 0x2007;
