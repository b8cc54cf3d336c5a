#!/usr/bin/env bash
# La ventana de prueba en un X virtual propio, manejada por XTest (xdotool) y
# capturada con xwd:
#
#   probar_ventana.sh ORDEN...
#
# ORDEN es lo que arranca la ventana: el programa de Linux, o el guion de
# Wine con el .exe. Comprueba el primer marco en la captura, que un clic
# llega con sus coordenadas y gira los colores (el marco nuevo se ve), que el
# texto tecleado llega y que Escape la cierra con 0.
#
# Con TAVRO_VENTANA_SIN_SHM=1 el servidor no ofrece MIT-SHM (como uno
# remoto) y el búfer presenta con XPutImage.
#
# Con TAVRO_RESULTADOS_VENTANA (una carpeta) deja allí TAVRO_NOMBRE_PRUEBA.tsv
# con el resultado, como el `main` de las pruebas de Windows, para el resumen
# de scripts/pruebas. Si Wine no puede abrir ventanas (sin su controlador de
# X11) la prueba se omite y lo dice.
set -euo pipefail
aqui=$(cd "$(dirname "$0")" && pwd)
raiz=$(cd "$aqui/../../../.." && pwd)
source "$raiz/scripts/lib/xvfb.sh"
source "$raiz/scripts/lib/resultado-ventana.sh"

VENTANA_NOMBRE=ventana
carpeta=$(mktemp -d /tmp/tavro-ventana.XXXXXX)
limpiar() {
  local rc=$?
  ventana_terminar "$rc" "la ventana"
  if [ "$rc" -ne 0 ]; then
    echo "--- salida de la ventana" >&2; cat "$carpeta/salida" >&2 || true
    echo "--- errores de la ventana" >&2; tail -n 40 "$carpeta/errores" >&2 || true
    echo "(capturas en $carpeta)" >&2
  else
    rm -rf "$carpeta"
  fi
}
trap limpiar EXIT
# Parada por ctest (tiempo agotado) o a mano: también se limpia.
trap 'exit 143' TERM INT

# Con sanitizadores: lo que pierde libdbus bajo SDL no es de la ventana.
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$aqui/fugas_ajenas.supp:print_suppressions=0"

if [ "${TAVRO_VENTANA_SIN_SHM:-0}" = 1 ]; then
  xvfb_arrancar "$carpeta" -extension MIT-SHM
  if xdpyinfo -queryExtensions | grep -q 'MIT-SHM'; then
    echo "el servidor sigue ofreciendo MIT-SHM" >&2
    exit 1
  fi
  echo "servidor sin MIT-SHM"
else
  xvfb_arrancar "$carpeta"
fi
xvfb_para_wine "$1"

"$@" >"$carpeta/salida" 2>"$carpeta/errores" &
programa=$!
if ! esperar_linea "$carpeta/salida" '^listo [0-9]+ [0-9]+$' 60 "$programa"; then
  if grep -q 'nodrv_CreateWindow' "$carpeta/errores"; then
    omitida="Wine no abre ventanas aquí: falta su controlador de X11 (winex11.drv)"
    echo "omitida: $omitida"
    exit 0
  fi
  exit 1
fi
read -r _ ancho alto < <(lineas "$carpeta/salida" | grep -E '^listo ')

capturar() {
  xwd -root -silent -out "$carpeta/$1.xwd"
}

# El primer marco: el programa dice «listo» después de presentarlo, y al
# volver la copia a la ventana está hecha.
capturar marco1
origen=$(python3 "$aqui/comprobar_captura.py" "$carpeta/marco1.xwd" 0 "$ancho" "$alto") \
  || { echo "el primer marco no casa: $origen" >&2; exit 1; }
read -r _ x0 y0 <<<"$origen"
echo "ventana de ${ancho} × ${alto} en ($x0, $y0)"

# Un clic en (40, 30) de la ventana: llega con esas coordenadas y el marco
# siguiente tiene los colores girados.
marcos=$(contar_lineas "$carpeta/salida" '^marco ')
xdotool mousemove "$((x0 + 40))" "$((y0 + 30))" click 1
esperar_linea "$carpeta/salida" '^clic 40 30$' 30 "$programa"
esperar_linea "$carpeta/salida" "^marco $((marcos + 1))\$" 30 "$programa"
capturar marco2
python3 "$aqui/comprobar_captura.py" "$carpeta/marco2.xwd" 1 "$ancho" "$alto" "$x0" "$y0" >/dev/null \
  || { echo "el marco después del clic no casa" >&2; exit 1; }

# Texto por XTest: el puntero sigue sobre la ventana, que tiene el foco.
xdotool type --delay 30 'tavro'
xdotool key Return
esperar_linea "$carpeta/salida" '^texto tavro$' 30 "$programa"

xdotool key Escape
ventana_esperar_salida "la ventana" Escape
echo "ventana: marco, clic, texto y cierre en orden"
