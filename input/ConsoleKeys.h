// The console keys of the serial reader: read without blocking and without
// echo, and only when standard input is a terminal whose foreground job this
// process is; the terminal's mode is restored when the object goes.
#pragma once

#include <termios.h>

class ConsoleKeys {
public:
    ConsoleKeys();
    ~ConsoleKeys();
    ConsoleKeys(const ConsoleKeys&) = delete;
    ConsoleKeys& operator=(const ConsoleKeys&) = delete;

    bool keyWaiting() const;
    int readKey(); // -1 when none

private:
    bool m_terminal = false;
    termios m_saved {};
};
