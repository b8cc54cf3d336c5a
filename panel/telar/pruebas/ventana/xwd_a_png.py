#!/usr/bin/env python3
"""Capturas xwd de 24/32 bits y PNG, sin bibliotecas de fuera.

    xwd_a_png.py ENTRADA.xwd SALIDA.png [X Y ANCHO ALTO]

pasa la captura (o un recorte) a PNG; comparar_captura.py usa sus funciones.
"""
import struct
import sys
import zlib


def leer_xwd(ruta):
    """Ancho, alto y filas de bytes R, G, B."""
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


def recortar(filas, x, y, w, h):
    return [f[x * 3:(x + w) * 3] for f in filas[y:y + h]]


def escribir_png(ruta, ancho, alto, filas):
    def trozo(tipo, cuerpo):
        c = struct.pack(">I", len(cuerpo)) + tipo + cuerpo
        return c + struct.pack(">I", zlib.crc32(tipo + cuerpo) & 0xFFFFFFFF)
    crudo = b"".join(b"\x00" + bytes(f) for f in filas)
    png = b"\x89PNG\r\n\x1a\n" + trozo(b"IHDR", struct.pack(">IIBBBBB", ancho, alto, 8, 2, 0, 0, 0))
    png += trozo(b"IDAT", zlib.compress(crudo, 9)) + trozo(b"IEND", b"")
    open(ruta, "wb").write(png)


def leer_png(ruta):
    """Ancho, alto y filas de bytes R, G, B de un PNG de 8 bits RGB o RGBA."""
    datos = open(ruta, "rb").read()
    if datos[:8] != b"\x89PNG\r\n\x1a\n":
        raise SystemExit(f"{ruta} no es un PNG")
    i, comprimido = 8, b""
    while i < len(datos):
        n, = struct.unpack(">I", datos[i:i + 4])
        tipo, cuerpo = datos[i + 4:i + 8], datos[i + 8:i + 8 + n]
        i += 12 + n
        if tipo == b"IHDR":
            ancho, alto, bits, color, _, _, entrelazado = struct.unpack(">IIBBBBB", cuerpo)
            if bits != 8 or color not in (2, 6) or entrelazado:
                raise SystemExit(f"{ruta}: solo PNG de 8 bits RGB o RGBA sin entrelazar")
        elif tipo == b"IDAT":
            comprimido += cuerpo
    crudo = zlib.decompress(comprimido)
    n = 3 if color == 2 else 4
    paso = ancho * n
    filas, previa, p = [], bytearray(paso), 0
    for _ in range(alto):
        filtro, linea = crudo[p], bytearray(crudo[p + 1:p + 1 + paso])
        p += 1 + paso
        for x in range(paso):
            a = linea[x - n] if x >= n else 0
            b = previa[x]
            c = previa[x - n] if x >= n else 0
            if filtro == 1:
                linea[x] = (linea[x] + a) & 255
            elif filtro == 2:
                linea[x] = (linea[x] + b) & 255
            elif filtro == 3:
                linea[x] = (linea[x] + (a + b) // 2) & 255
            elif filtro == 4:
                q = a + b - c
                pa, pb, pc = abs(q - a), abs(q - b), abs(q - c)
                linea[x] = (linea[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        previa = linea
        filas.append(bytes(linea) if n == 3 else bytes(v for k, v in enumerate(linea) if k % 4 != 3))
    return ancho, alto, filas


if __name__ == "__main__":
    ancho, alto, filas = leer_xwd(sys.argv[1])
    if len(sys.argv) == 7:
        x, y, w, h = map(int, sys.argv[3:7])
        filas, ancho, alto = recortar(filas, x, y, w, h), w, h
    escribir_png(sys.argv[2], ancho, alto, filas)
