"""The X server's core key map, as `xmodmap -pke` lists it, read through libX11 with ctypes."""

import ctypes
import ctypes.util


def key_map():
    """{keycode: (keysym name, ...)} for every key code of the server, trailing NoSymbols left out
    (an empty tuple for a key code without keysyms)."""
    x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDisplayKeycodes.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
    x11.XGetKeyboardMapping.restype = ctypes.POINTER(ctypes.c_ulong)
    x11.XGetKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_ubyte, ctypes.c_int, ctypes.POINTER(ctypes.c_int)]
    x11.XKeysymToString.restype = ctypes.c_char_p
    x11.XKeysymToString.argtypes = [ctypes.c_ulong]
    x11.XFree.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

    display = x11.XOpenDisplay(None)
    if not display:
        raise RuntimeError("cannot open the X display")
    try:
        low, high, per = ctypes.c_int(), ctypes.c_int(), ctypes.c_int()
        x11.XDisplayKeycodes(display, ctypes.byref(low), ctypes.byref(high))
        count = high.value - low.value + 1
        syms = x11.XGetKeyboardMapping(display, low.value, count, ctypes.byref(per))
        try:
            keys = {}
            for index in range(count):
                row = [syms[index * per.value + level] for level in range(per.value)]
                while row and row[-1] == 0:
                    row.pop()
                keys[low.value + index] = tuple(
                    (x11.XKeysymToString(sym) or b"0x%x" % sym).decode() if sym else "NoSymbol" for sym in row)
            return keys
        finally:
            x11.XFree(syms)
    finally:
        x11.XCloseDisplay(display)


def differences(before, after):
    """The key codes whose keysyms differ, with both sides: {keycode: (before, after)}."""
    return {code: (before.get(code), after.get(code))
            for code in sorted(set(before) | set(after)) if before.get(code) != after.get(code)}
