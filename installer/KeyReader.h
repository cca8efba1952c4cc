// Reads one key from standard input. On a terminal the key comes without
// echo and without waiting for a line end; the terminal's mode is put back
// however the read ends, also when a signal ends the process meanwhile.
// Without a terminal one byte of input is one key.
#pragma once

#include "installer/Key.h"

namespace pelvor {

class KeyReader {
public:
    explicit KeyReader(int fd = 0)
        : m_fd(fd)
    {
    }

    Key read();

private:
    Key readFromTerminal();
    Key readPlain();
    bool readByte(unsigned char& byte, bool onlyIfWaiting);

    int m_fd;
};

} // namespace pelvor
