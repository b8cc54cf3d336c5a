#!/usr/bin/env python3
"""Una captura xwd de 24/32 bits a PNG, recortada: xwd_a_png.py ENTRADA SALIDA [X Y ANCHO ALTO]."""
import struct
import sys
import zlib


def leer_xwd(ruta):
    datos = open(ruta, "rb").read()
    campos = struct.unpack(">25I", datos[:100])
    cabecera, ancho, alto = campos[0], campos[4], campos[5]
    orden, bpp, por_linea, ncolores = campos[7], campos[11], campos[12], campos[19]
    # Xvfb guarda la profundidad 24 en 3 bytes por píxel; otros servidores, en 4.
    if bpp not in (24, 32) or por_linea < ancho * bpp // 8:
        raise SystemExit("captura xwd no soportada")
    n = bpp // 8
    inicio = cabecera + ncolores * 12
    filas = []
    for y in range(alto):
        f = datos[inicio + y * por_linea: inicio + y * por_linea + ancho * n]
        fila = bytearray()
        for x in range(ancho):
            p = f[x * n: x * n + n]
            b, g, r = (p[0], p[1], p[2]) if orden == 0 else (p[n - 1], p[n - 2], p[n - 3])
            fila += bytes((r, g, b))
        filas.append(fila)
    return ancho, alto, filas


def escribir_png(ruta, ancho, alto, filas):
    def trozo(tipo, cuerpo):
        c = struct.pack(">I", len(cuerpo)) + tipo + cuerpo
        return c + struct.pack(">I", zlib.crc32(tipo + cuerpo) & 0xFFFFFFFF)
    crudo = b"".join(b"\x00" + bytes(f) for f in filas)
    png = b"\x89PNG\r\n\x1a\n" + trozo(b"IHDR", struct.pack(">IIBBBBB", ancho, alto, 8, 2, 0, 0, 0))
    png += trozo(b"IDAT", zlib.compress(crudo, 9)) + trozo(b"IEND", b"")
    open(ruta, "wb").write(png)


ancho, alto, filas = leer_xwd(sys.argv[1])
if len(sys.argv) == 7:
    x, y, w, h = map(int, sys.argv[3:7])
    filas = [f[x * 3:(x + w) * 3] for f in filas[y:y + h]]
    ancho, alto = w, h
escribir_png(sys.argv[2], ancho, alto, filas)
