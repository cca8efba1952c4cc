// The base class of every window of the server: it makes a standard frame
// window or an object window, binds the object to it through the window's
// first (pointer-sized) window word, and wraps the few window-system calls
// the server needs, each checked and reported fatally when it fails.
#pragma once

#include <halvix/window.h>

// The toolkit's private message that binds the object (mp1) to the window.
inline constexpr ULONG LWM_ATTACH = 0x1FFFF001;

class LiteWindow {
public:
    LiteWindow();
    virtual ~LiteWindow();
    LiteWindow(const LiteWindow&) = delete;
    LiteWindow& operator=(const LiteWindow&) = delete;

    virtual MRESULT wndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) = 0;

    void destroyWindow();
    bool registerClass(PCSZ className, ULONG classStyle);
    void windowInit(PCSZ title, ULONG frameFlags, ULONG frameStyle, PCSZ clientClass, ULONG classStyle);
    void objectWindowInit();
    BOOL setWindowPos(ULONG flags, LONG x, LONG y, LONG cx, LONG cy, HWND insertBehind);
    void setParent(HWND parent);
    BOOL postMsg(ULONG msg, MPARAM mp1, MPARAM mp2);
    void queryWindowSize(LONG& width, LONG& height);
    void showWindow(bool visible);

    void setKeepOnScreen(bool keep) { keepOnScreen = keep; }
    HWND windowFromID(ULONG id);
    void setOwner(HWND owner);
    MRESULT sendMsg(ULONG msg, MPARAM mp1, MPARAM mp2);
    void setRelativeWindowPos(LONG xPercent, LONG yPercent);

    static MRESULT classProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

    HWND hwndFrame = 0;
    HWND hwndClient = 0;
    HWND hwnd = 0;
    PFNWP defaultProc = WinDefWindowProc;
    HWND hwndParent = HWND_DESKTOP;
    HWND hwndOwner = 0;
    LONG borderCx = 0;
    LONG borderCy = 0;
    HWND curHwnd = 0;
    ULONG curMsg = 0;
    MPARAM curMp1 = 0;
    MPARAM curMp2 = 0;
    bool keepOnScreen = false;

private:
    void takeBorders(ULONG frameFlags);
};

void queryScreenSize(LONG& width, LONG& height);
