#!/usr/bin/env python3
"""Maneja una ventana de telar solo como lo haría una persona: el ratón y el
teclado del servidor X (XTest, por xdotool), con las posiciones que la propia
ventana escribe en su volcado de la disposición (TELAR_DISPOSICION).

    manejar-ventana.py ORDEN [OPCIONES] ARGUMENTOS

Del entorno: DISPOSICION (la ruta del volcado), VENTANA (el id de X de la
ventana) y DISPLAY. Cada espera tiene su tope (--segundos, 30 por omisión):
la máquina puede ir cargada, así que los topes son holgados y nunca se espera
un tiempo fijo, sino a que el volcado diga lo esperado.

Órdenes:
  esperar [--tipo T] [--patron] TEXTO   hasta que haya un control con ese
                                        texto (exacto o, con --patron, una
                                        expresión regular); escribe su línea;
                                        --en como en pulsar; con --tocable, ni
                                        desactivado ni tapado
  ausente [--tipo T] [--patron] TEXTO   hasta que no quede ninguno
  hay [--tipo T] [--patron] TEXTO       sin esperar: 0 si lo hay ahora, 1 si no
  pulsar [--tipo T] [--patron] TEXTO    pulsa el centro del primero que se
                                        pueda tocar (ni desactivado ni tapado);
                                        sin --tipo, un botón; con --en ID,
                                        mientras no esté a la vista, gira la
                                        rueda sobre el área desplazable ID
  escribir [--secreta] CLAVE            pulsa la entrada de ese texto de ayuda,
                                        valor o id, espera a que tenga el foco y
                                        teclea lo que llega por la entrada
                                        estándar (así una frase no va en la
                                        línea de órdenes de nadie); sin
                                        --secreta espera a ver el valor escrito
  tecla NOMBRE                          una tecla (Return, Escape…)
  captura RUTA.png                      la ventana, en PNG
"""
import argparse
import os
import re
import subprocess
import sys
import time

AQUI = os.path.dirname(os.path.abspath(__file__))
XWD_A_PNG = os.path.join(AQUI, "..", "panel", "telar", "pruebas", "ventana", "xwd_a_png.py")
TOCABLES = ("boton", "entrada", "casilla", "interruptor", "desplegable", "opcion", "area")


class Control:
    def __init__(self, campos):
        self.tipo, self.id, self.texto = campos[0], campos[1], desescapar(campos[2])
        self.x, self.y, self.ancho, self.alto = (int(c) for c in campos[3:7])
        self.marcas = set() if campos[7] == "-" else set(campos[7].split(","))
        self.linea = "\t".join(campos)

    def centro(self):
        return self.x + self.ancho // 2, self.y + self.alto // 2

    def tocable(self):
        return not ({"desactivado", "tapado"} & self.marcas)


def desescapar(s):
    if s == "-":
        return ""
    return re.sub(r"\\(.)", lambda m: {"t": "\t", "n": "\n", "r": "\r"}.get(m.group(1), m.group(1)), s)


def leer():
    try:
        with open(os.environ["DISPOSICION"], encoding="utf-8") as f:
            lineas = f.read().splitlines()
    except FileNotFoundError:
        return []
    return [Control(l.split("\t")) for l in lineas if l.count("\t") == 7]


def casa(c, a):
    if a.tipo and c.tipo != a.tipo:
        return False
    if a.patron:
        return re.search(a.texto, c.texto) is not None
    return c.texto == a.texto or (c.tipo == "entrada" and c.id == a.texto)


def esperar(condicion, segundos, que):
    """Repite `condicion` sobre el volcado hasta que dé algo; falla al tope."""
    fin = time.monotonic() + segundos
    while True:
        controles = leer()
        r = condicion(controles)
        if r:
            return r
        if time.monotonic() > fin:
            volcado = "\n".join(c.linea for c in controles)
            sys.exit(f"pasaron {segundos} s sin {que}; la ventana muestra:\n{volcado}")
        time.sleep(0.1)


def xdotool(*args, entrada=None):
    subprocess.run(["xdotool", *args], check=True, input=entrada)


def origen():
    salida = subprocess.run(["xdotool", "getwindowgeometry", "--shell", os.environ["VENTANA"]], check=True,
                            capture_output=True, text=True).stdout
    v = dict(l.split("=", 1) for l in salida.split())
    return int(v["X"]), int(v["Y"]), int(v["WIDTH"]), int(v["HEIGHT"])


def pulsar_en(c):
    x0, y0, _, _ = origen()
    cx, cy = c.centro()
    xdotool("mousemove", str(x0 + cx), str(y0 + cy), "click", "1")


def girar_hasta(a, buscar):
    """Con --en, la rueda sobre esa área hasta que `buscar` dé algo: hacia
    abajo y, al llegar al final (un paso que no cambia nada), hacia arriba;
    cada paso espera a que el volcado cambie."""
    fin = time.monotonic() + a.segundos
    boton = "5"
    while True:
        controles = leer()
        r = buscar(controles)
        if r:
            return r
        area = next((c for c in controles if c.tipo == "desplazable" and c.id == a.en), None)
        if area and time.monotonic() < fin:
            x0, y0, _, _ = origen()
            cx, cy = area.centro()
            antes = [c.linea for c in controles]
            xdotool("mousemove", str(x0 + cx), str(y0 + cy), "click", boton)
            # Hasta que se vea el paso (o, al final del área, nada cambie).
            limite = time.monotonic() + 3
            while time.monotonic() < limite and [c.linea for c in leer()] == antes:
                time.sleep(0.1)
            if [c.linea for c in leer()] == antes:
                boton = "4" if boton == "5" else "5"
        elif time.monotonic() > fin:
            return esperar(buscar, 0, f"«{a.texto}» en el área «{a.en}»")
        else:
            time.sleep(0.1)


def primero_tocable(a):
    # Un texto solo si se pide (el de dentro de una fila que es un botón).
    def cond(cs):
        return next((c for c in cs if casa(c, a) and (c.tipo in TOCABLES or c.tipo == a.tipo) and c.tocable()), None)
    return cond


def main():
    p = argparse.ArgumentParser()
    p.add_argument("orden")
    p.add_argument("texto")
    p.add_argument("--tipo")
    p.add_argument("--patron", action="store_true")
    p.add_argument("--secreta", action="store_true")
    p.add_argument("--en")
    p.add_argument("--tocable", action="store_true")
    p.add_argument("--segundos", type=float, default=30)
    a = p.parse_args()

    if a.orden == "esperar":
        buscar = lambda cs: next((c for c in cs if casa(c, a) and (c.tocable() or not a.tocable)), None)
        c = girar_hasta(a, buscar) if a.en else esperar(buscar, a.segundos, f"«{a.texto}»")
        print(c.linea)
    elif a.orden == "hay":
        sys.exit(0 if any(casa(c, a) for c in leer()) else 1)
    elif a.orden == "ausente":
        esperar(lambda cs: None if any(casa(c, a) for c in cs) else [True], a.segundos, f"que se vaya «{a.texto}»")
    elif a.orden == "pulsar":
        a.tipo = a.tipo or "boton"
        if a.en:
            pulsar_en(girar_hasta(a, primero_tocable(a)))
        else:
            pulsar_en(esperar(primero_tocable(a), a.segundos, f"un {a.tipo} «{a.texto}» que se pueda pulsar"))
    elif a.orden == "escribir":
        a.tipo = "entrada"
        valor = sys.stdin.buffer.read()
        entrada = esperar(primero_tocable(a), a.segundos, f"una entrada «{a.texto}»")
        if "enfocado" not in entrada.marcas:
            pulsar_en(entrada)
        # Lo tecleado antes del foco se perdería: se espera a verlo en el
        # volcado (la misma entrada, que puede moverse algún píxel si cambia
        # lo de alrededor, con la marca).
        def enfocada(cs):
            return next((c for c in cs if c.tipo == "entrada" and "enfocado" in c.marcas and
                         (casa(c, a) or (abs(c.x - entrada.x) <= 4 and abs(c.y - entrada.y) <= 4))), None)
        esperar(enfocada, a.segundos, f"el foco en la entrada «{a.texto}»")
        xdotool("type", "--delay", "20", "--file", "-", entrada=valor)
        if not a.secreta:
            texto = valor.decode("utf-8")
            esperar(lambda cs: next((c for c in cs if c.tipo == "entrada" and c.texto.endswith(texto)), None),
                    a.segundos, f"«{texto}» escrito en la entrada «{a.texto}»")
    elif a.orden == "tecla":
        xdotool("key", a.texto)
    elif a.orden == "captura":
        xwd = a.texto + ".xwd"
        try:
            subprocess.run(["xwd", "-id", os.environ["VENTANA"], "-silent", "-out", xwd], check=True)
            subprocess.run([sys.executable, XWD_A_PNG, xwd, a.texto], check=True)
        finally:
            if os.path.exists(xwd):
                os.remove(xwd)
    else:
        sys.exit(f"orden desconocida: {a.orden}")


if __name__ == "__main__":
    main()
