#!/usr/bin/env bash
# La ventana de ejemplo sigue el esquema de color del sistema sin
# reiniciarse. Con un bus de sesión propio (sin servicios que arrancar, así
# que ningún portal de la máquina se cuela) y el portal de prueba, que
# empieza en oscuro: la ventana se abre, recibe el oscuro y su fondo es el
# oscuro del tema; el portal cambia a claro y la ventana, quieta hasta
# entonces, despierta y pinta el fondo claro; y vuelta al oscuro. Cada fondo
# se mira en una captura de xwd.
#
#   probar_esquema.sh PROGRAMA PORTAL
set -euo pipefail
aqui=$(cd "$(dirname "$0")" && pwd)
raiz=$(cd "$aqui/../../../.." && pwd)
source "$raiz/scripts/lib/xvfb.sh"

carpeta=$(mktemp -d /tmp/telar-esquema.XXXXXX)
programa="" portal="" bus=""
parar() {
  if [ -n "$1" ] && kill -0 "$1" 2>/dev/null; then
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
  fi
}
limpiar() {
  parar "$programa"
  exec 3>&- 2>/dev/null || true
  parar "$portal"
  parar "$bus"
  xvfb_parar
  rm -rf "$carpeta"
}
trap limpiar EXIT

cat >"$carpeta/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$carpeta/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
dbus-daemon --config-file="$carpeta/bus.conf" --nofork --print-address >"$carpeta/direccion" 2>/dev/null &
bus=$!
esperar_linea "$carpeta/direccion" '^unix:' 30 "$bus"
direccion=$(head -n1 "$carpeta/direccion")

# Las órdenes al portal van por una FIFO que este guion tiene abierta.
mkfifo "$carpeta/ordenes"
"$2" "$direccion" --valor 1 <"$carpeta/ordenes" >"$carpeta/portal" &
portal=$!
exec 3>"$carpeta/ordenes"
esperar_linea "$carpeta/portal" '^listo$' 30 "$portal"

xvfb_arrancar "$carpeta"
DBUS_SESSION_BUS_ADDRESS=$direccion ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0} \
  "$1" >"$carpeta/salida" 2>"$carpeta/errores" &
programa=$!
esperar_linea "$carpeta/salida" '^cuadro 1 ' 30 "$programa"
ventana=$(xdotool search --sync --name Muestrario | head -n1)
eval "$(xdotool getwindowgeometry --shell "$ventana")"  # X, Y, WIDTH, HEIGHT

# fondo RRGGBB NOMBRE: un píxel del margen de la ventana, en una captura de
# xwd. Con TELAR_CAPTURA_VENTANA=ruta deja la ventana en ruta-NOMBRE.png.
fondo() {
  xwd -root -silent >"$carpeta/pantalla.xwd"
  if [ -n "${TELAR_CAPTURA_VENTANA:-}" ]; then
    python3 "$aqui/xwd_a_png.py" "$carpeta/pantalla.xwd" "$TELAR_CAPTURA_VENTANA-$2.png" "$X" "$Y" "$WIDTH" "$HEIGHT"
  fi
  python3 - "$carpeta/pantalla.xwd" $((X + 3)) $((Y + 3)) "$1" <<'PY'
import struct, sys
d = open(sys.argv[1], "rb").read()
c = struct.unpack(">25I", d[:100])
n, por_linea = c[11] // 8, c[12]
x, y = int(sys.argv[2]), int(sys.argv[3])
i = c[0] + c[19] * 12 + y * por_linea + x * n
b, g, r = d[i], d[i + 1], d[i + 2]
e = int(sys.argv[4], 16)
if max(abs(r - (e >> 16)), abs(g - ((e >> 8) & 255)), abs(b - (e & 255))) > 2:
    sys.exit(f"el fondo es #{r:02X}{g:02X}{b:02X}, no #{sys.argv[4]}")
PY
}

# El muestrario escribe «tema …» con el cuadro que ya lo muestra.
esperar_linea "$carpeta/salida" '^tema oscuro$' 30 "$programa"
fondo 2B2D31 oscuro
echo "u 2" >&3
esperar_linea "$carpeta/salida" '^tema claro$' 30 "$programa"
fondo FFFFFF claro
echo "u 1" >&3
for ((i = 0; i < 600 && $(contar_lineas "$carpeta/salida" '^tema oscuro$') < 2; i++)); do
  kill -0 "$programa" 2>/dev/null || break
  sleep 0.05
done
[ "$(contar_lineas "$carpeta/salida" '^tema oscuro$')" -ge 2 ] || { echo "no volvió al oscuro" >&2; exit 1; }
fondo 2B2D31 oscuro-otra-vez
if grep -q . "$carpeta/errores"; then
  echo "el muestrario escribió errores:" >&2
  cat "$carpeta/errores" >&2
  exit 1
fi
echo "esquema: la ventana siguió al portal de oscuro a claro y de vuelta, sin reiniciarse"
