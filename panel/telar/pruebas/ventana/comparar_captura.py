#!/usr/bin/env python3
"""Compara la ventana de una captura xwd con un PNG (lo que dibuja el simulador).

    comparar_captura.py CAPTURA.xwd X Y ANCHO ALTO REFERENCIA.png [TOLERANCIA]

Casan si tienen el mismo tamaño y cada canal de cada píxel está a TOLERANCIA
(2 por omisión) o menos del de la referencia: el mismo pintor con las mismas
fuentes da los mismos píxeles, y el margen cubre un redondeo distinto del
suavizado. Escribe «casan» o cuántos píxeles difieren y dónde, y sale con 1.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xwd_a_png import leer_png, leer_xwd, recortar  # noqa: E402


def main():
    if len(sys.argv) not in (7, 8):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    x, y, w, h = map(int, sys.argv[2:6])
    tolerancia = int(sys.argv[7]) if len(sys.argv) == 8 else 2
    ancho, alto, pantalla = leer_xwd(sys.argv[1])
    if x < 0 or y < 0 or x + w > ancho or y + h > alto:
        print(f"la ventana ({x}, {y}, {w} × {h}) no cabe en la pantalla de {ancho} × {alto}")
        return 1
    ventana = recortar(pantalla, x, y, w, h)
    rw, rh, referencia = leer_png(sys.argv[6])
    if (rw, rh) != (w, h):
        print(f"la ventana es de {w} × {h} y la referencia de {rw} × {rh}")
        return 1
    malos, mayor, caja = 0, 0, None
    for j in range(h):
        a, b = ventana[j], referencia[j]
        if a == b:
            continue
        for i in range(w * 3):
            d = abs(a[i] - b[i])
            if d > tolerancia:
                malos += 1
                mayor = max(mayor, d)
                px = i // 3
                caja = (px, j, px, j) if caja is None else (min(caja[0], px), min(caja[1], j),
                                                          max(caja[2], px), max(caja[3], j))
    if malos:
        print(f"{malos} canales difieren en más de {tolerancia} (hasta {mayor}), "
              f"entre ({caja[0]}, {caja[1]}) y ({caja[2]}, {caja[3]}) de la ventana")
        return 1
    print("casan")
    return 0


if __name__ == "__main__":
    sys.exit(main())
