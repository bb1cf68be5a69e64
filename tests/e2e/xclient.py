"""The two things the end-to-end run asks of the X server that xdotool cannot do.

Reading the clipboard shows what the user copied from a window (the record in the view window), and
WM_DELETE_WINDOW is what a window manager sends when the user presses a window's close box; the
virtual screen has no window manager, so the run sends it itself. Plain ctypes over libX11, so the
run needs nothing beyond the standard library.
"""

import ctypes
import ctypes.util
import time

_SELECTION_NOTIFY = 31
_CLIENT_MESSAGE = 33
_NONE = 0
_CURRENT_TIME = 0
_ANY_PROPERTY_TYPE = 0


class _XSelectionEvent(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int),
        ("serial", ctypes.c_ulong),
        ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p),
        ("requestor", ctypes.c_ulong),
        ("selection", ctypes.c_ulong),
        ("target", ctypes.c_ulong),
        ("property", ctypes.c_ulong),
        ("time", ctypes.c_ulong),
    ]


class _XClientMessageEvent(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int),
        ("serial", ctypes.c_ulong),
        ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p),
        ("window", ctypes.c_ulong),
        ("message_type", ctypes.c_ulong),
        ("format", ctypes.c_int),
        ("data", ctypes.c_long * 5),
    ]


class _XEvent(ctypes.Union):
    _fields_ = [
        ("type", ctypes.c_int),
        ("xselection", _XSelectionEvent),
        ("xclient", _XClientMessageEvent),
        ("pad", ctypes.c_long * 24),
    ]


def _load_xlib():
    name = ctypes.util.find_library("X11") or "libX11.so.6"
    x = ctypes.CDLL(name)
    display, window, atom = ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XOpenDisplay.restype = display
    x.XCloseDisplay.argtypes = [display]
    x.XDefaultRootWindow.argtypes = [display]
    x.XDefaultRootWindow.restype = window
    x.XCreateSimpleWindow.argtypes = [display, window, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                      ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
    x.XCreateSimpleWindow.restype = window
    x.XDestroyWindow.argtypes = [display, window]
    x.XInternAtom.argtypes = [display, ctypes.c_char_p, ctypes.c_int]
    x.XInternAtom.restype = atom
    x.XConvertSelection.argtypes = [display, atom, atom, atom, window, ctypes.c_ulong]
    x.XPending.argtypes = [display]
    x.XNextEvent.argtypes = [display, ctypes.POINTER(_XEvent)]
    x.XFlush.argtypes = [display]
    x.XSendEvent.argtypes = [display, window, ctypes.c_int, ctypes.c_long, ctypes.POINTER(_XEvent)]
    x.XGetWindowProperty.argtypes = [display, window, atom, ctypes.c_long, ctypes.c_long, ctypes.c_int, atom,
                                     ctypes.POINTER(atom), ctypes.POINTER(ctypes.c_int),
                                     ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
                                     ctypes.POINTER(ctypes.POINTER(ctypes.c_ubyte))]
    x.XFree.argtypes = [ctypes.c_void_p]
    return x


class XClient:
    def __init__(self):
        self._x = _load_xlib()
        self._dpy = self._x.XOpenDisplay(None)
        if not self._dpy:
            raise RuntimeError("cannot open the X display")

    def close(self):
        if self._dpy:
            self._x.XCloseDisplay(self._dpy)
            self._dpy = None

    def _atom(self, name):
        return self._x.XInternAtom(self._dpy, name.encode(), 0)

    def clipboard_text(self, timeout=10.0):
        """The text on the clipboard, or None when nobody owns it or it holds no text."""
        x, dpy = self._x, self._dpy
        requestor = x.XCreateSimpleWindow(dpy, x.XDefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0)
        try:
            prop = self._atom("LOCKETTE_E2E_CLIPBOARD")
            utf8 = self._atom("UTF8_STRING")
            x.XConvertSelection(dpy, self._atom("CLIPBOARD"), utf8, prop, requestor, _CURRENT_TIME)
            x.XFlush(dpy)
            event = _XEvent()
            deadline = time.monotonic() + timeout
            while True:
                while x.XPending(dpy):
                    x.XNextEvent(dpy, ctypes.byref(event))
                    if event.type == _SELECTION_NOTIFY and event.xselection.requestor == requestor:
                        if event.xselection.property == _NONE:
                            return None
                        return self._read_property(requestor, prop)
                if time.monotonic() > deadline:
                    raise TimeoutError("the clipboard's owner did not answer")
                time.sleep(0.05)
        finally:
            x.XDestroyWindow(dpy, requestor)
            x.XFlush(dpy)

    def _read_property(self, window, prop):
        x = self._x
        actual_type = ctypes.c_ulong()
        actual_format = ctypes.c_int()
        count = ctypes.c_ulong()
        remaining = ctypes.c_ulong()
        data = ctypes.POINTER(ctypes.c_ubyte)()
        x.XGetWindowProperty(self._dpy, window, prop, 0, 1 << 20, 1, _ANY_PROPERTY_TYPE, ctypes.byref(actual_type),
                             ctypes.byref(actual_format), ctypes.byref(count), ctypes.byref(remaining),
                             ctypes.byref(data))
        if not data:
            return None
        try:
            if actual_format.value != 8:
                return None
            return ctypes.string_at(data, count.value).decode("utf-8")
        finally:
            x.XFree(data)

    def press_close_box(self, window):
        """Asks a window to close, as a window manager does for its close box."""
        event = _XEvent()
        event.xclient.type = _CLIENT_MESSAGE
        event.xclient.window = window
        event.xclient.message_type = self._atom("WM_PROTOCOLS")
        event.xclient.format = 32
        event.xclient.data[0] = self._atom("WM_DELETE_WINDOW")
        event.xclient.data[1] = _CURRENT_TIME
        self._x.XSendEvent(self._dpy, window, 0, 0, ctypes.byref(event))
        self._x.XFlush(self._dpy)
