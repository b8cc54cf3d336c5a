#!/usr/bin/env python3
"""Dibuja el icono de la ventana del panel (icono.png): 256 × 256 RGBA de 8
bits, sin entrelazar. Un cuadrado de esquinas redondas en el verde de la
paleta con tres nodos blancos unidos, la red entre equipos. Sin bibliotecas
de imagen: cada píxel se muestrea 4 × 4 veces para suavizar los bordes.

    python3 generar_icono.py icono.png
"""
import math
import struct
import sys
import zlib

LADO = 256
VERDE = (0x2F, 0x7A, 0x4E)
BLANCO = (0xFF, 0xFF, 0xFF)
MUESTRAS = 4

NODOS = [(128.0, 70.0), (70.0, 178.0), (186.0, 178.0)]
RADIO_NODO = 26.0
GROSOR = 14.0


def dentro_del_fondo(x, y):
    # Cuadrado de 232 con radio 52, centrado.
    m, r = 12.0, 52.0
    cx = min(max(x, m + r), LADO - m - r)
    cy = min(max(y, m + r), LADO - m - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r and m <= x <= LADO - m and m <= y <= LADO - m


def distancia_a_segmento(px, py, a, b):
    ax, ay = a
    bx, by = b
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def blanco(x, y):
    for n in NODOS:
        if math.hypot(x - n[0], y - n[1]) <= RADIO_NODO:
            return True
    for i in range(3):
        if distancia_a_segmento(x, y, NODOS[i], NODOS[(i + 1) % 3]) <= GROSOR / 2:
            return True
    return False


def pixel(x, y):
    fondo = claro = 0
    for i in range(MUESTRAS):
        for j in range(MUESTRAS):
            sx = x + (i + 0.5) / MUESTRAS
            sy = y + (j + 0.5) / MUESTRAS
            if dentro_del_fondo(sx, sy):
                fondo += 1
                if blanco(sx, sy):
                    claro += 1
    total = MUESTRAS * MUESTRAS
    if fondo == 0:
        return (0, 0, 0, 0)
    t = claro / fondo
    color = tuple(round(v * (1 - t) + w * t) for v, w in zip(VERDE, BLANCO))
    return color + (round(255 * fondo / total),)


def trozo(tipo, datos):
    c = struct.pack(">I", len(datos)) + tipo + datos
    return c + struct.pack(">I", zlib.crc32(tipo + datos) & 0xFFFFFFFF)


def main():
    filas = bytearray()
    for y in range(LADO):
        filas.append(0)
        for x in range(LADO):
            filas.extend(pixel(x, y))
    png = b"\x89PNG\r\n\x1a\n"
    png += trozo(b"IHDR", struct.pack(">IIBBBBB", LADO, LADO, 8, 6, 0, 0, 0))
    png += trozo(b"IDAT", zlib.compress(bytes(filas), 9))
    png += trozo(b"IEND", b"")
    with open(sys.argv[1], "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main()
