#!/usr/bin/env bash
# La ventana de ejemplo del conjunto de herramientas en un X virtual propio,
# manejada por XTest (xdotool): escribir en una entrada, abrir la lista
# desplegable y elegir, pulsar un botón y desplazar con la rueda; cada cosa
# se espera en la salida del programa. Al final una captura con xwd en la
# que el botón primario tiene el color del tema.
#
#   probar_muestrario.sh PROGRAMA
set -euo pipefail
aqui=$(cd "$(dirname "$0")" && pwd)
raiz=$(cd "$aqui/../../../.." && pwd)
source "$raiz/scripts/lib/xvfb.sh"

carpeta=$(mktemp -d /tmp/telar-muestrario.XXXXXX)
programa=""
limpiar() {
  if [ -n "$programa" ] && kill -0 "$programa" 2>/dev/null; then
    kill "$programa" 2>/dev/null || true
    wait "$programa" 2>/dev/null || true
  fi
  xvfb_parar
  rm -rf "$carpeta"
}
trap limpiar EXIT

xvfb_arrancar "$carpeta"
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0} "$1" >"$carpeta/salida" 2>"$carpeta/errores" &
programa=$!
esperar_linea "$carpeta/salida" '^cuadro 1 ' 30 "$programa"

ventana=$(xdotool search --sync --name Muestrario | head -n1)
eval "$(xdotool getwindowgeometry --shell "$ventana")"  # X, Y, WIDTH, HEIGHT
centro() { awk -v c="$1" '$1 == "control" && $2 == c { print $3, $4; exit }' "$carpeta/salida"; }
pulsar() {
  local x y
  read -r x y < <(centro "$1")
  [ -n "$x" ] || { echo "no se sabe dónde está «$1»" >&2; exit 1; }
  xdotool mousemove $((X + x)) $((Y + y)) click 1
}

pulsar nombre
xdotool type --delay 15 "hola ventana"
esperar_linea "$carpeta/salida" '^nombre hola ventana$' 20 "$programa"

n=$(contar_lineas "$carpeta/salida" '^cuadro ')
pulsar "Elige…"
esperar_linea "$carpeta/salida" "^cuadro $((n + 1)) " 10 "$programa"
# La segunda opción queda una fila (14 × 1,3 + 10) por debajo de la primera,
# que empieza justo bajo el campo.
read -r x y < <(centro "Elige…")
xdotool mousemove $((X + x)) $((Y + y + 15 + 28 + 14)) click 1
esperar_linea "$carpeta/salida" '^elegido UDP$' 20 "$programa"

pulsar Pulsar
esperar_linea "$carpeta/salida" '^pulsado 1$' 20 "$programa"

read -r x y < <(centro filas)
n=$(contar_lineas "$carpeta/salida" '^cuadro ')
xdotool mousemove $((X + x)) $((Y + y)) click 5 click 5
esperar_linea "$carpeta/salida" "^cuadro $((n + 1)) " 10 "$programa"

# La captura: el centro del botón primario, a la izquierda de su texto, es
# el primario del tema claro (#5865F2).
xwd -root -silent >"$carpeta/pantalla.xwd"
python3 "$aqui/xwd_a_png.py" "$carpeta/pantalla.xwd" "$carpeta/ventana.png" "$X" "$Y" "$WIDTH" "$HEIGHT"
[ -n "${TELAR_CAPTURA_VENTANA:-}" ] && cp "$carpeta/ventana.png" "$TELAR_CAPTURA_VENTANA"
read -r x y < <(centro Pulsar)
python3 - "$carpeta/pantalla.xwd" $((X + x - 28)) $((Y + y)) <<'PY'
import struct, sys
d = open(sys.argv[1], "rb").read()
c = struct.unpack(">25I", d[:100])
n, por_linea = c[11] // 8, c[12]
x, y = int(sys.argv[2]), int(sys.argv[3])
i = c[0] + c[19] * 12 + y * por_linea + x * n
b, g, r = d[i], d[i + 1], d[i + 2]
if max(abs(r - 0x58), abs(g - 0x65), abs(b - 0xF2)) > 2:
    sys.exit(f"el botón primario es #{r:02X}{g:02X}{b:02X}, no #5865F2")
PY
echo "muestrario: escritura, lista, botón, rueda y captura correctos"
