// Device calls of the Halvix host: device IOCtls on handles opened with
// DosOpen of a device name, and the device configuration query.
//
// "MOUSE$" is the pointing-device driver whose second device the host keeps
// for every process of the prefix (category 7). "COM1" to "COM9" are serial
// ports configured in the [Devices] section of system.ini (category 1).
#pragma once

#include <halvix/errors.h>
#include <halvix/types.h>

inline constexpr ULONG IOCTL_ASYNC = 0x0001;
inline constexpr ULONG IOCTL_POINTINGDEVICE = 0x0007;

// Serial port functions (category 1).
inline constexpr ULONG ASYNC_SETBAUDRATE = 0x41;
inline constexpr ULONG ASYNC_SETLINECTRL = 0x42;
inline constexpr ULONG ASYNC_SETMODEMCTRL = 0x46;
inline constexpr ULONG ASYNC_SETDCBINFO = 0x53;
inline constexpr ULONG ASYNC_GETBAUDRATE = 0x61;
inline constexpr ULONG ASYNC_GETLINECTRL = 0x62;
inline constexpr ULONG ASYNC_GETCOMMSTATUS = 0x64;
inline constexpr ULONG ASYNC_GETLINESTATUS = 0x65;
inline constexpr ULONG ASYNC_GETMODEMOUTPUT = 0x66;
inline constexpr ULONG ASYNC_GETCOMMERROR = 0x6D;
inline constexpr ULONG ASYNC_GETCOMMEVENT = 0x72;

// The pointing-device functions (category 7) and their records:
// halvix/mousedriver.h.

// Parameter and data lengths are in/out: the length passed in is what the
// caller gives, the one returned what the device used. Either pointer may be
// null.
APIRET DosDevIOCtl(HFILE hDevice, ULONG category, ULONG function, PVOID parm, ULONG parmLenMax, ULONG* parmLen,
    PVOID data, ULONG dataLenMax, ULONG* dataLen);

inline constexpr ULONG DEVINFO_PRINTER = 0;
inline constexpr ULONG DEVINFO_RS232 = 1; // one byte: number of serial ports
inline constexpr ULONG DEVINFO_FLOPPY = 2;
inline constexpr ULONG DEVINFO_COPROCESSOR = 3;
APIRET DosDevConfig(PVOID info, ULONG item);
