#!/usr/bin/env python3
"""Pide a una ventana de X que se cierre como lo pide un gestor de ventanas.

    cerrar_ventana.py VENTANA

VENTANA es el identificador de X (decimal o 0x…). Envía el mensaje
WM_PROTOCOLS con WM_DELETE_WINDOW, el que manda el gestor de ventanas al
pulsar el botón de cerrar; un programa de Windows bajo Wine lo recibe como
WM_CLOSE. Solo con la biblioteca de X (libX11), sin más paquetes.
"""
import ctypes
import ctypes.util
import sys

CLIENT_MESSAGE = 33


class MensajeCliente(ctypes.Structure):
    # XClientMessageEvent con los datos como cinco long.
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("l", ctypes.c_long * 5)]


class Evento(ctypes.Union):
    # XEvent ocupa 24 long; XSendEvent copia el tamaño entero.
    _fields_ = [("mensaje", MensajeCliente), ("relleno", ctypes.c_long * 24)]


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    ventana = int(sys.argv[1], 0)
    ruta = ctypes.util.find_library("X11")
    if not ruta:
        print("no se encuentra libX11", file=sys.stderr)
        return 1
    x = ctypes.CDLL(ruta)
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(Evento)]
    x.XFlush.argtypes = [ctypes.c_void_p]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    pantalla = x.XOpenDisplay(None)
    if not pantalla:
        print("no se pudo abrir la pantalla de X", file=sys.stderr)
        return 1
    ev = Evento()
    ev.mensaje.type = CLIENT_MESSAGE
    ev.mensaje.window = ventana
    ev.mensaje.message_type = x.XInternAtom(pantalla, b"WM_PROTOCOLS", 0)
    ev.mensaje.format = 32
    ev.mensaje.l[0] = x.XInternAtom(pantalla, b"WM_DELETE_WINDOW", 0)
    ev.mensaje.l[1] = 0  # CurrentTime
    enviado = x.XSendEvent(pantalla, ventana, 0, 0, ctypes.byref(ev))
    x.XFlush(pantalla)
    x.XCloseDisplay(pantalla)
    if not enviado:
        print("XSendEvent no pudo enviar el mensaje", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
