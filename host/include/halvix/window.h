// Window-system calls of the Halvix host.
//
// The window system is the embedded desktop of a process: windows, message
// queues and the ordinary pointer live in the process. Window handles are
// unique among the live processes of a prefix, so that WinIsWindow and
// WinPostMsg work on a window of another process of the same prefix.
// Coordinates have their origin at the bottom left, y growing upward.
#pragma once

#include <halvix/types.h>

// ---- Well-known windows and numbers ------------------------------------------

inline constexpr HWND HWND_DESKTOP = 1;
inline constexpr HWND HWND_OBJECT = 2;
inline constexpr HWND HWND_TOP = 3;
inline constexpr HWND HWND_BOTTOM = 4;

inline constexpr HMQ HMQ_CURRENT = 1;

// Messages. Numbers given by the system's own protocol are fixed; the others
// are the host's choice, made here once.
inline constexpr ULONG WM_NULL = 0x0000;
inline constexpr ULONG WM_CREATE = 0x0001;
inline constexpr ULONG WM_DESTROY = 0x0002;
inline constexpr ULONG WM_ENABLE = 0x0004;
inline constexpr ULONG WM_SHOW = 0x0005;
inline constexpr ULONG WM_MOVE = 0x0006;
inline constexpr ULONG WM_SIZE = 0x0007;
inline constexpr ULONG WM_ACTIVATE = 0x000D;
inline constexpr ULONG WM_HITTEST = 0x000C;
inline constexpr ULONG WM_CLOSE = 0x0029;
inline constexpr ULONG WM_QUIT = 0x002A; // 42
inline constexpr ULONG WM_PAINT = 0x0023;
inline constexpr ULONG WM_TIMER = 0x0024;
inline constexpr ULONG WM_VSCROLL = 0x0031;
inline constexpr ULONG WM_HSCROLL = 0x0032;
inline constexpr ULONG WM_MOUSEMOVE = 0x0070;
inline constexpr ULONG WM_BUTTON1DOWN = 0x0071;
inline constexpr ULONG WM_BUTTON1UP = 0x0072;
inline constexpr ULONG WM_BUTTON1DBLCLK = 0x0073; // 115
inline constexpr ULONG WM_BUTTON2DOWN = 0x0074;
inline constexpr ULONG WM_BUTTON2UP = 0x0075;
inline constexpr ULONG WM_BUTTON2DBLCLK = 0x0076; // 118
inline constexpr ULONG WM_CHAR = 0x007A;
inline constexpr ULONG WM_CHORD = 0x0410;
inline constexpr ULONG WM_BUTTON1CLICK = 0x0413; // 1043
inline constexpr ULONG WM_BUTTON2CLICK = 0x0416; // 1046
inline constexpr ULONG WM_SINGLESELECT = 0x0422;
inline constexpr ULONG WM_OPEN = 0x0423;
inline constexpr ULONG WM_CONTEXTMENU = 0x0424;
inline constexpr ULONG WM_USER = 0x1000;

// WM_HITTEST results.
inline constexpr MRESULT HT_NORMAL = 0;
inline constexpr MRESULT HT_TRANSPARENT = static_cast<MRESULT>(-1);
inline constexpr MRESULT HT_DISCARD = static_cast<MRESULT>(-2);
inline constexpr MRESULT HT_ERROR = static_cast<MRESULT>(-3);

// WM_CHAR: mp1 low 16 bits key flags, bits 16-23 repeat count, 24-31 scan
// code; mp2 low 16 bits character, high 16 bits virtual key.
inline constexpr USHORT KC_CHAR = 0x0001;
inline constexpr USHORT KC_VIRTUALKEY = 0x0002;
inline constexpr USHORT KC_SCANCODE = 0x0004;
inline constexpr USHORT KC_SHIFT = 0x0008;
inline constexpr USHORT KC_CTRL = 0x0010;
inline constexpr USHORT KC_ALT = 0x0020;
inline constexpr USHORT KC_KEYUP = 0x0040;
inline constexpr USHORT VK_BUTTON1 = 0x01;
inline constexpr USHORT VK_BUTTON2 = 0x02;
inline constexpr USHORT VK_BACKSPACE = 0x05;
inline constexpr USHORT VK_TAB = 0x06;
inline constexpr USHORT VK_NEWLINE = 0x08;
inline constexpr USHORT VK_SHIFT = 0x09;
inline constexpr USHORT VK_CTRL = 0x0A;
inline constexpr USHORT VK_ALT = 0x0B;
inline constexpr USHORT VK_ESC = 0x0F;
inline constexpr USHORT VK_SPACE = 0x10;
inline constexpr USHORT VK_PAGEUP = 0x11;
inline constexpr USHORT VK_PAGEDOWN = 0x12;
inline constexpr USHORT VK_END = 0x13;
inline constexpr USHORT VK_HOME = 0x14;
inline constexpr USHORT VK_LEFT = 0x15;
inline constexpr USHORT VK_UP = 0x16;
inline constexpr USHORT VK_RIGHT = 0x17;
inline constexpr USHORT VK_DOWN = 0x18;

// Scroll-bar commands (high 16 bits of mp2 of WM_VSCROLL / WM_HSCROLL).
inline constexpr USHORT SB_LINEUP = 1;
inline constexpr USHORT SB_LINEDOWN = 2;
inline constexpr USHORT SB_PAGEUP = 3;
inline constexpr USHORT SB_PAGEDOWN = 4;
inline constexpr USHORT SB_LINELEFT = 1;
inline constexpr USHORT SB_LINERIGHT = 2;
inline constexpr USHORT SB_PAGELEFT = 3;
inline constexpr USHORT SB_PAGERIGHT = 4;
inline constexpr USHORT SB_SLIDERPOSITION = 6;
inline constexpr USHORT SB_ENDSCROLL = 7;

// Scroll-bar messages, sent to a "#8" window by its owner. The slider
// position runs from the first to the last position of the range, the
// first at the top (left) end; a bar whose range holds one position shows
// no slider. The numbers are the host's own.
// SBM_SETSCROLLBAR: mp1 low 16 bits the position, mp2 the first (low) and
// last (high) position, all signed; the position is clamped to the range.
inline constexpr ULONG SBM_SETSCROLLBAR = 0x01A0;
// SBM_SETPOS: mp1 low 16 bits the position, clamped to the range.
inline constexpr ULONG SBM_SETPOS = 0x01A1;
// SBM_QUERYPOS: answers the position (low 16 bits).
inline constexpr ULONG SBM_QUERYPOS = 0x01A2;
// SBM_QUERYRANGE: answers the first (low) and last (high) position.
inline constexpr ULONG SBM_QUERYRANGE = 0x01A3;
// SBM_SETTHUMBSIZE: mp1 the visible part (low) and the whole (high), in the
// owner's units; the slider's length along the shaft shows their ratio.
// Without it the slider is as long as the bar is thick.
inline constexpr ULONG SBM_SETTHUMBSIZE = 0x01A4;

// Window styles (QWL_STYLE). Bit 0 of a scroll bar's style: vertical.
inline constexpr ULONG SBS_HORZ = 0x00000000;
inline constexpr ULONG SBS_VERT = 0x00000001;
inline constexpr ULONG WS_VISIBLE = 0x80000000;
inline constexpr ULONG WS_DISABLED = 0x40000000;
inline constexpr ULONG WS_CLIPCHILDREN = 0x20000000;
inline constexpr ULONG WS_CLIPSIBLINGS = 0x10000000;

// Class styles.
inline constexpr ULONG CS_SIZEREDRAW = 0x00000004;
inline constexpr ULONG CS_HITTEST = 0x00000008;

// Predefined classes.
inline constexpr PCSZ WC_FRAME = "#1";
inline constexpr PCSZ WC_SCROLLBAR = "#8";

// Frame creation flags.
inline constexpr ULONG FCF_TITLEBAR = 0x00000001;
inline constexpr ULONG FCF_SYSMENU = 0x00000002;
inline constexpr ULONG FCF_MENU = 0x00000004;
inline constexpr ULONG FCF_SIZEBORDER = 0x00000008;
inline constexpr ULONG FCF_MINBUTTON = 0x00000010;
inline constexpr ULONG FCF_MAXBUTTON = 0x00000020;
inline constexpr ULONG FCF_VERTSCROLL = 0x00000040;
inline constexpr ULONG FCF_HORZSCROLL = 0x00000080;
inline constexpr ULONG FCF_DLGBORDER = 0x00000100;
inline constexpr ULONG FCF_BORDER = 0x00000200;
inline constexpr ULONG FCF_SHELLPOSITION = 0x00000400;
inline constexpr ULONG FCF_TASKLIST = 0x00000800;

// Frame control ids.
inline constexpr USHORT FID_CLIENT = 0x8008;
inline constexpr USHORT FID_VERTSCROLL = 0x8006;
inline constexpr USHORT FID_HORZSCROLL = 0x8007;

// WinQueryWindow.
inline constexpr LONG QW_NEXT = 0;
inline constexpr LONG QW_PREV = 1;
inline constexpr LONG QW_TOP = 2;
inline constexpr LONG QW_BOTTOM = 3;
inline constexpr LONG QW_OWNER = 4;
inline constexpr LONG QW_PARENT = 5;
// Window words at negative offsets.
inline constexpr LONG QWS_ID = -1;
inline constexpr LONG QWL_STYLE = -2;
inline constexpr LONG QWL_USER = -3;

// WinSetWindowPos flags.
inline constexpr ULONG SWP_SIZE = 0x0001;
inline constexpr ULONG SWP_MOVE = 0x0002;
inline constexpr ULONG SWP_ZORDER = 0x0004;
inline constexpr ULONG SWP_SHOW = 0x0008;
inline constexpr ULONG SWP_HIDE = 0x0010;
inline constexpr ULONG SWP_NOREDRAW = 0x0020;
inline constexpr ULONG SWP_ACTIVATE = 0x0080;

// System values.
inline constexpr LONG SV_CXSIZEBORDER = 4;
inline constexpr LONG SV_CYSIZEBORDER = 5;
inline constexpr LONG SV_CXSCREEN = 20;
inline constexpr LONG SV_CYSCREEN = 21;
inline constexpr LONG SV_CXBORDER = 26;
inline constexpr LONG SV_CYBORDER = 27;
inline constexpr LONG SV_CXDLGFRAME = 28;
inline constexpr LONG SV_CYDLGFRAME = 29;
inline constexpr LONG SV_DBLCLKTIME = 30;

// WinPeekMsg options.
inline constexpr ULONG PM_NOREMOVE = 0;
inline constexpr ULONG PM_REMOVE = 1;

// WinMessageBox styles and results.
inline constexpr ULONG MB_OK = 0x0000;
inline constexpr ULONG MB_OKCANCEL = 0x0001;
inline constexpr ULONG MB_RETRYCANCEL = 0x0002;
inline constexpr ULONG MB_ABORTRETRYIGNORE = 0x0003;
inline constexpr ULONG MB_YESNO = 0x0004;
inline constexpr ULONG MB_YESNOCANCEL = 0x0005;
inline constexpr ULONG MB_CANCEL = 0x0006;
inline constexpr ULONG MB_ENTER = 0x0007;
inline constexpr ULONG MBID_OK = 1;
inline constexpr ULONG MBID_CANCEL = 2;
inline constexpr ULONG MBID_ABORT = 3;
inline constexpr ULONG MBID_RETRY = 4;
inline constexpr ULONG MBID_IGNORE = 5;
inline constexpr ULONG MBID_YES = 6;
inline constexpr ULONG MBID_NO = 7;
inline constexpr ULONG MBID_ENTER = 9;
inline constexpr ULONG MBID_ERROR = 0xFFFF;

// ---- Records -------------------------------------------------------------------

using PFNWP = MRESULT (*)(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

struct QMSG {
    HWND hwnd = 0;
    ULONG msg = 0;
    MPARAM mp1 = 0;
    MPARAM mp2 = 0;
    ULONG time = 0;
    POINTL ptl;
    ULONG reserved = 0;
};

struct SWP {
    ULONG fl = 0;
    LONG cy = 0;
    LONG cx = 0;
    LONG y = 0;
    LONG x = 0;
    HWND hwndInsertBehind = 0;
    HWND hwnd = 0;
    ULONG ulReserved1 = 0;
    ULONG ulReserved2 = 0;
};

// WinQueryQueueInfo fills the first cbBuf bytes of this record.
struct MQINFO {
    ULONG cb = 0;
    PID pid = 0;
    TID tid = 0;
    ULONG cmsgs = 0;
    ULONG hmq = 0; // the queue's own handle
};

using HENUM = ULONG;

// ---- Anchor blocks and queues -----------------------------------------------------

HAB WinInitialize(ULONG options);
BOOL WinTerminate(HAB hab);
// cmsg 0 asks for the default queue size (see WinPostMsg).
HMQ WinCreateMsgQueue(HAB hab, LONG cmsg);
BOOL WinDestroyMsgQueue(HMQ hmq);
BOOL WinQueryQueueInfo(HMQ hmq, MQINFO* info, ULONG cbBuf);
BOOL WinCancelShutdown(HMQ hmq, BOOL cancelAlways);
// The calling thread's last error; hab may be 0.
ULONG WinGetLastError(HAB hab);

// ---- Classes and windows -------------------------------------------------------------

BOOL WinRegisterClass(HAB hab, PCSZ className, PFNWP proc, ULONG style, ULONG cbWindowData);
HWND WinCreateWindow(HWND parent, PCSZ className, PCSZ title, ULONG style, LONG x, LONG y, LONG cx, LONG cy, HWND owner,
    HWND insertBehind, ULONG id, PVOID ctlData, PVOID presParams);
HWND WinCreateStdWindow(HWND parent, ULONG frameStyle, ULONG* createFlags, PCSZ clientClass, PCSZ title,
    ULONG clientStyle, ULONG resourceModule, ULONG resourceId, HWND* phwndClient);
BOOL WinDestroyWindow(HWND hwnd);
BOOL WinIsWindow(HAB hab, HWND hwnd);
HWND WinQueryWindow(HWND hwnd, LONG cmd);
BOOL WinSetParent(HWND hwnd, HWND newParent, BOOL redraw);
BOOL WinSetOwner(HWND hwnd, HWND newOwner);
HWND WinQueryDesktopWindow(HAB hab, HDC hdc);
HWND WinWindowFromID(HWND parent, ULONG id);
LONG WinQueryClassName(HWND hwnd, LONG cchMax, PSZ buf);
// A window's text (a frame's title, given to WinCreateWindow or
// WinCreateStdWindow). Setting it repaints the window. The query copies at
// most cchMax - 1 bytes and a NUL and returns the bytes copied.
BOOL WinSetWindowText(HWND hwnd, PCSZ text);
LONG WinQueryWindowText(HWND hwnd, LONG cchMax, PSZ buf);
LONG WinQueryWindowTextLength(HWND hwnd);

// Window words: offsets 0, 4, ... of the class's window data, or the
// negative QW* offsets. The Ptr variants hold a pointer-sized value at a
// data offset (the binding of an object to its window).
ULONG WinQueryWindowULong(HWND hwnd, LONG index);
BOOL WinSetWindowULong(HWND hwnd, LONG index, ULONG value);
USHORT WinQueryWindowUShort(HWND hwnd, LONG index);
BOOL WinSetWindowUShort(HWND hwnd, LONG index, USHORT value);
PVOID WinQueryWindowPtr(HWND hwnd, LONG index);
BOOL WinSetWindowPtr(HWND hwnd, LONG index, PVOID value);

PFNWP WinSubclassWindow(HWND hwnd, PFNWP proc);
MRESULT WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

BOOL WinQueryWindowPos(HWND hwnd, SWP* swp);
BOOL WinQueryWindowRect(HWND hwnd, RECTL* rect);
BOOL WinSetWindowPos(HWND hwnd, HWND insertBehind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl);
BOOL WinShowWindow(HWND hwnd, BOOL show);
BOOL WinIsWindowVisible(HWND hwnd);
BOOL WinEnableWindow(HWND hwnd, BOOL enable);
BOOL WinMapWindowPoints(HWND from, HWND to, POINTL* points, LONG count);
// children TRUE: the deepest child at the point; FALSE: the top-level window.
// Windows that answer WM_HITTEST with HT_TRANSPARENT are passed over.
HWND WinWindowFromPoint(HWND parent, const POINTL* point, BOOL children);

// Enumeration of the direct children of a window, topmost first.
HENUM WinBeginEnumWindows(HWND parent);
HWND WinGetNextWindow(HENUM henum);
BOOL WinEndEnumWindows(HENUM henum);

BOOL WinQueryPointerPos(HWND desktop, POINTL* point);
BOOL WinSetPointerPos(HWND desktop, LONG x, LONG y);
LONG WinQuerySysValue(HWND desktop, LONG index);

// ---- Messages ----------------------------------------------------------------------

// Fails on a window that is gone and on a full queue.
BOOL WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
BOOL WinPostQueueMsg(HMQ hmq, ULONG msg, MPARAM mp1, MPARAM mp2);
// Same thread: a call of the window procedure. Another thread: waits until
// the window's thread takes the message in WinGetMsg or WinPeekMsg, while
// messages sent to the waiting thread are still answered.
MRESULT WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// Returns FALSE when the message taken is WM_QUIT.
BOOL WinGetMsg(HAB hab, QMSG* qmsg, HWND filter, ULONG first, ULONG last);
BOOL WinPeekMsg(HAB hab, QMSG* qmsg, HWND filter, ULONG first, ULONG last, ULONG options);
MRESULT WinDispatchMsg(HAB hab, const QMSG* qmsg);

// Returns the timer id, or 0 on failure.
ULONG WinStartTimer(HAB hab, HWND hwnd, ULONG id, ULONG timeout);
BOOL WinStopTimer(HAB hab, HWND hwnd, ULONG id);

// rect null: the whole window.
BOOL WinInvalidateRect(HWND hwnd, const RECTL* rect, BOOL includeChildren);
BOOL WinValidateRect(HWND hwnd, const RECTL* rect, BOOL includeChildren);
BOOL WinUpdateWindow(HWND hwnd);

// Shows the box on standard error and returns the answer of its Cancel
// button (or its only button); it never waits without a terminal.
ULONG WinMessageBox(HWND parent, HWND owner, PCSZ text, PCSZ title, ULONG id, ULONG style);
