#!/usr/bin/env python3
"""Comprueba en una captura de xwd el dibujo de la ventana de prueba.

    comprobar_captura.py CAPTURA.xwd GIRO ANCHO ALTO [X0 Y0]

El dibujo (ventana_prueba.cpp) son cuatro cuadrantes de colores puros,
girados GIRO veces, con un círculo negro suavizado de radio 20,5 en el
centro. La ventana se busca en la captura por el cuadrante de arriba a la
izquierda (así da igual dónde la puso el servidor o Wine), o se da su origen
X0 Y0. Comprueba cada píxel de los cuadrantes fuera del círculo, el centro
negro y que el borde del círculo tiene grises (el suavizado de cairo). Escribe
el origen hallado, «origen X0 Y0», o por qué no casa, y sale con 1.
"""

import struct
import sys

COLORES = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255)]
RADIO = 20.5


def leer_xwd(ruta):
    with open(ruta, "rb") as f:
        datos = f.read()
    campos = struct.unpack(">25I", datos[:100])
    (tam_cabecera, version, formato, _prof, ancho, alto, _xoff, orden, _unidad, _orden_bits,
     _relleno, bpp, bytes_fila, _clase, m_rojo, m_verde, m_azul, _bits_rgb, _entradas,
     ncolores) = campos[:20]
    # Xvfb guarda la profundidad 24 en 3 bytes por píxel; otros servidores, en 4.
    if version != 7 or formato != 2 or bpp not in (24, 32) or bytes_fila < ancho * bpp // 8:
        raise ValueError(f"captura xwd no soportada (versión {version}, formato {formato}, "
                         f"{bpp} bits, {bytes_fila} bytes por fila de {ancho})")
    inicio = tam_cabecera + ncolores * 12
    pixeles = datos[inicio:inicio + bytes_fila * alto]
    if len(pixeles) < bytes_fila * alto:
        raise ValueError("captura xwd cortada")
    bytes_pixel = bpp // 8
    orden_bytes = "little" if orden == 0 else "big"

    def desplazamiento(m):
        d = 0
        while m and not m & 1:
            m >>= 1
            d += 1
        return d

    dr, dg, db = desplazamiento(m_rojo), desplazamiento(m_verde), desplazamiento(m_azul)
    filas = []
    for y in range(alto):
        base = y * bytes_fila
        fila = [int.from_bytes(pixeles[base + x * bytes_pixel:base + (x + 1) * bytes_pixel], orden_bytes)
                for x in range(ancho)]
        filas.append([((p & m_rojo) >> dr, (p & m_verde) >> dg, (p & m_azul) >> db) for p in fila])
    return ancho, alto, filas


def buscar_origen(filas, color, w, h):
    """La esquina de arriba a la izquierda de un bloque de w × h de `color`."""
    for y, fila in enumerate(filas):
        x = 0
        while True:
            try:
                x = fila.index(color, x)
            except ValueError:
                break
            if (y + h <= len(filas) and x + w <= len(fila)
                    and all(fila[x + i] == color for i in range(w))
                    and all(filas[y + j][x] == color for j in range(h))):
                return x, y
            x += 1
    return None


def main():
    if len(sys.argv) not in (5, 7):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    ruta = sys.argv[1]
    giro, w, h = (int(v) for v in sys.argv[2:5])
    _, _, filas = leer_xwd(ruta)
    colores = [COLORES[(i + giro) % 4] for i in range(4)]
    if len(sys.argv) == 7:
        origen = (int(sys.argv[5]), int(sys.argv[6]))
    else:
        origen = buscar_origen(filas, colores[0], w // 2, h // 2)
        if origen is None:
            print(f"no hay un bloque de {w // 2} × {h // 2} del color {colores[0]}")
            return 1
    x0, y0 = origen
    cx, cy = w / 2.0, h / 2.0
    malos = 0
    grises = 0
    for y in range(h):
        for x in range(w):
            p = filas[y0 + y][x0 + x]
            d = ((x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2) ** 0.5
            esperado = colores[(1 if x >= w // 2 else 0) + (2 if y >= h // 2 else 0)]
            if d > RADIO + 1:
                if p != esperado:
                    if malos < 5:
                        print(f"({x}, {y}) es {p}, se esperaba {esperado}")
                    malos += 1
            elif d < RADIO - 1:
                if p != (0, 0, 0):
                    if malos < 5:
                        print(f"({x}, {y}) es {p} dentro del círculo")
                    malos += 1
            elif p != (0, 0, 0) and p != esperado:
                grises += 1
    if malos:
        print(f"{malos} píxeles no casan con el dibujo (giro {giro}) en el origen {x0} {y0}")
        return 1
    if grises < 20:
        print(f"el borde del círculo no está suavizado ({grises} píxeles intermedios)")
        return 1
    print(f"origen {x0} {y0}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
