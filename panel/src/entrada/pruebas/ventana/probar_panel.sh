#!/usr/bin/env bash
# tavro-panel.exe bajo Wine, en un X virtual propio:
#
#   probar_panel.sh EJECUTAR PREFIJO PANEL CAPTURA
#
# EJECUTAR es el guion de Wine de la compilación cruzada y PREFIJO su
# prefijo; PANEL es tavro-panel.exe y CAPTURA tavro-panel-captura.exe (el
# mismo panel en el simulador).
#
# Comprueba la línea de órdenes (-V escribe la versión y sale con 0; un
# argumento que no se acepta escribe el uso en la salida de errores y sale
# con 2) y después la ventana: se abre del tamaño del panel, presenta por
# una sección DIB (lo dice la traza de GDI de Wine), muestra la página de un
# equipo sin red con el texto del error del servicio (bajo Wine no hay
# servicio), casa con lo que dibuja el simulador para ese estado y se cierra
# con 0 cuando se le pide como lo pide un gestor de ventanas.
#
# Un prefijo nuevo no trae fuentes: la prueba copia las DejaVu a su carpeta
# de fuentes, como las instalaría un usuario, y las quita al acabar. Sin
# Segoe UI, el panel tiene que decir qué sans-serif usa en su lugar.
#
# La captura de la ventana queda en TAVRO_RESULTADOS_VENTANA (o en
# TELAR_CAPTURA_VENTANA si se da) como TAVRO_NOMBRE_PRUEBA.png; allí deja
# también TAVRO_NOMBRE_PRUEBA.tsv con el resultado para el resumen de
# scripts/pruebas. Lo que Wine no tenga se omite y se dice.
set -euo pipefail
aqui=$(cd "$(dirname "$0")" && pwd)
raiz=$(cd "$aqui/../../../../.." && pwd)
source "$raiz/scripts/lib/xvfb.sh"
source "$raiz/scripts/lib/resultado-ventana.sh"
telar_ventana=$raiz/panel/telar/pruebas/ventana

[ $# -eq 4 ] || { echo "uso: $0 EJECUTAR PREFIJO PANEL CAPTURA" >&2; exit 2; }
ejecutar=$1 prefijo=$2 panel=$3 captura_prog=$4
dejavu=/usr/share/fonts/truetype/dejavu
[ -d "$dejavu" ] || { echo "faltan las fuentes DejaVu ($dejavu, fonts-dejavu-core)" >&2; exit 1; }
fuentes_win=$prefijo/drive_c/windows/Fonts
[ -d "$prefijo/drive_c/windows" ] || { echo "el prefijo de Wine no está creado: $prefijo" >&2; exit 1; }

# El texto que da el panel cuando no hay servicio al otro lado de la tubería.
texto_sin_servicio="El servicio de Tavro no está en marcha."
uso_esperado="uso: tavro-panel [--config RUTA]"
ancho=1040 alto=660

VENTANA_NOMBRE=panel-ventana
nombre=${TAVRO_NOMBRE_PRUEBA:-$VENTANA_NOMBRE}
carpeta=$(mktemp -d /tmp/tavro-panel-ventana.XXXXXX)
copiadas=()  # las fuentes que puso la prueba en el prefijo
limpiar() {
  local rc=$? f
  ventana_terminar "$rc" "el panel"
  for f in "${copiadas[@]}"; do rm -f "$f"; done
  if [ "$rc" -ne 0 ]; then
    echo "--- salida del panel" >&2; lineas "$carpeta/salida" >&2 || true
    echo "--- errores del panel (sin la traza de GDI)" >&2
    grep -v ':trace:' "$carpeta/errores" 2>/dev/null | tail -n 40 >&2 || true
    echo "(capturas en $carpeta)" >&2
  else
    rm -rf "$carpeta"
  fi
}
trap limpiar EXIT
trap 'exit 143' TERM INT

# La pantalla, antes de correr nada bajo Wine: el primer programa que usa
# el escritorio de Wine lo arranca, y sin pantalla no abre ventanas después.
# Mayor que la ventana, que Wine centra: queda entera dentro.
XVFB_PANTALLA=1280x1024x24 xvfb_arrancar "$carpeta"
xvfb_para_wine "$ejecutar"
xdotool mousemove 0 0

# --- La línea de órdenes -----------------------------------------------------
# corre NOMBRE ARGUMENTOS...: el panel con esos argumentos; deja NOMBRE.salida,
# NOMBRE.errores y el estado en $estado.
corre() {
  local n=$1
  shift
  estado=0
  timeout 120 "$ejecutar" "$panel" "$@" >"$carpeta/$n.salida" 2>"$carpeta/$n.errores" || estado=$?
}

corre version -V
[ "$estado" -eq 0 ] || { echo "-V salió con $estado" >&2; exit 1; }
[ "$(lineas "$carpeta/version.salida")" = "tavro-panel 0.1.0" ] \
  || { echo "-V escribió «$(lineas "$carpeta/version.salida")»" >&2; exit 1; }
echo "-V: «tavro-panel 0.1.0» y 0"

# Argumentos que no se aceptan: la minúscula, el vacío y la opción con su
# valor en un solo argumento; y -V detrás de uno malo ya no cuenta.
for args in "--mal" "-v" "" "--config=C:\\tavro.conf" "--mal -V"; do
  if [ -z "$args" ]; then corre uso ""; else read -r -a a <<<"$args"; corre uso "${a[@]}"; fi
  [ "$estado" -eq 2 ] || { echo "«$args» salió con $estado, no con 2" >&2; exit 1; }
  [ "$(lineas "$carpeta/uso.errores")" = "$uso_esperado" ] \
    || { echo "«$args» escribió en errores «$(lineas "$carpeta/uso.errores")»" >&2; exit 1; }
  [ ! -s "$carpeta/uso.salida" ] || { echo "«$args» escribió en la salida" >&2; exit 1; }
done
echo "argumentos malos: el uso en errores y 2"

# --- La ventana --------------------------------------------------------------
# Sin ninguna fuente el panel no dibuja texto: tiene que decirlo en cuanto
# arranca. Solo si el prefijo no trae ninguna (uno recién creado).
if [ -z "$(find "$fuentes_win" -maxdepth 1 -iname '*.tt[fc]' -print -quit 2>/dev/null)" ]; then
  "$ejecutar" "$panel" >"$carpeta/sin-fuentes.salida" 2>"$carpeta/sin-fuentes.errores" &
  programa=$!
  esperar_linea "$carpeta/sin-fuentes.errores" '^telar: no hay fuentes en .*Fonts.*: el texto no se verá$' 90 \
    "$programa" || { echo "sin fuentes, el panel no lo dijo" >&2; exit 1; }
  kill "$programa" 2>/dev/null || true
  wait "$programa" 2>/dev/null || true
  programa=""
  echo "sin fuentes: el panel dice que el texto no se verá"
else
  partes_omitidas+=("sin-fuentes"$'\t'"el prefijo ya trae fuentes")
  echo "omitido: el panel sin fuentes (el prefijo ya trae fuentes)"
fi

# Las fuentes, en la carpeta de fuentes del sistema del prefijo.
mkdir -p "$fuentes_win"
for f in "$dejavu"/*.ttf; do
  destino=$fuentes_win/$(basename "$f")
  [ -e "$destino" ] && continue
  cp "$f" "$destino"
  copiadas+=("$destino")
done

# El simulador con las mismas fuentes del prefijo: el arranque y el estado
# que deja el error del servicio. Si los dos fueran iguales, casar con el
# segundo no probaría que el error se muestra.
printf '%s\n' "$texto_sin_servicio" >"$carpeta/error.txt"
"$ejecutar" "$captura_prog" "$carpeta/arranque-simulador.png" "$ancho" "$alto" \
  >/dev/null 2>"$carpeta/arranque-simulador.errores" \
  || { cat "$carpeta/arranque-simulador.errores" >&2; exit 1; }
"$ejecutar" "$captura_prog" "$carpeta/error-simulador.png" "$ancho" "$alto" "$carpeta/error.txt" \
  >/dev/null 2>"$carpeta/error-simulador.errores" \
  || { cat "$carpeta/error-simulador.errores" >&2; exit 1; }
if cmp -s "$carpeta/arranque-simulador.png" "$carpeta/error-simulador.png"; then
  echo "el simulador dibuja igual el arranque y el error del servicio" >&2
  exit 1
fi

# La traza de mapas de bits de Wine dice con qué formato se crea cada
# sección DIB.
WINEDEBUG=trace+bitmap "$ejecutar" "$panel" >"$carpeta/salida" 2>"$carpeta/errores" &
programa=$!
ventana=""
fin=$((SECONDS + 90))
while [ -z "$ventana" ] && ((SECONDS < fin)); do
  ventana=$(xdotool search --onlyvisible --name '^Tavro$' 2>/dev/null | head -n1 || true)
  [ -n "$ventana" ] && break
  if ! kill -0 "$programa" 2>/dev/null; then
    if grep -q 'nodrv_CreateWindow' "$carpeta/errores"; then
      omitida="Wine no abre ventanas aquí: falta su controlador de X11 (winex11.drv)"
      echo "omitida: $omitida"
      exit 0
    fi
    echo "el panel acabó sin abrir su ventana" >&2
    exit 1
  fi
  sleep 0.1
done
[ -n "$ventana" ] || { echo "pasaron 90 s sin la ventana «Tavro»" >&2; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$ventana")"  # X, Y, WIDTH, HEIGHT
[ "$WIDTH" -eq "$ancho" ] && [ "$HEIGHT" -eq "$alto" ] \
  || { echo "la ventana es de $WIDTH × $HEIGHT, no de $ancho × $alto" >&2; exit 1; }
echo "ventana de $WIDTH × $HEIGHT en ($X, $Y)"

# El búfer de la ventana: una sección DIB de arriba abajo (alto negativo),
# 32 bits y campos de bits, del tamaño de la ventana.
dib="NtGdiCreateDIBSection format \\($ancho,-$alto\\), planes 1, bpp 32, BI_BITFIELDS"
if grep -q ':trace:bitmap:' "$carpeta/errores"; then
  esperar_linea "$carpeta/errores" "$dib" 30 "$programa" \
    || { echo "la ventana no presenta por una sección DIB de $ancho × $alto" >&2; exit 1; }
  echo "presenta por una sección DIB de $ancho × $alto"
else
  partes_omitidas+=("seccion-dib"$'\t'"este Wine no escribe trazas (WINEDEBUG=trace+bitmap)")
  echo "omitido: la sección DIB (este Wine no escribe trazas)"
fi

# La ventana casa con el simulador en el estado del error. Wine tarda en
# pintar lo primero y la respuesta del estado llega después del primer
# cuadro: se vuelve a capturar hasta que case, con un tope.
fin=$((SECONDS + 60))
while :; do
  xwd -root -silent -out "$carpeta/ventana.xwd"
  if salida=$(python3 "$telar_ventana/comparar_captura.py" "$carpeta/ventana.xwd" "$X" "$Y" "$WIDTH" "$HEIGHT" \
              "$carpeta/error-simulador.png"); then
    break
  fi
  if ((SECONDS >= fin)); then
    python3 "$telar_ventana/xwd_a_png.py" "$carpeta/ventana.xwd" "$carpeta/ventana.png" "$X" "$Y" "$WIDTH" "$HEIGHT"
    echo "la ventana no muestra la página sin red con «$texto_sin_servicio»: $salida" >&2
    exit 1
  fi
  kill -0 "$programa" 2>/dev/null || { echo "el panel acabó antes de mostrar el error" >&2; exit 1; }
  sleep 0.2
done
echo "la ventana muestra la página sin red con «$texto_sin_servicio», como el simulador"
# Sin Segoe UI en el prefijo, el panel dice qué sans-serif usa en su lugar.
sustituta="no está la fuente «Segoe UI»: el texto usa «DejaVu Sans»"
grep -qF "$sustituta" <(lineas "$carpeta/errores") \
  || { echo "el panel no dijo «$sustituta»" >&2; exit 1; }
guardada=${TELAR_CAPTURA_VENTANA:-${TAVRO_RESULTADOS_VENTANA:+$TAVRO_RESULTADOS_VENTANA/$nombre.png}}
if [ -n "$guardada" ]; then
  python3 "$telar_ventana/xwd_a_png.py" "$carpeta/ventana.xwd" "$guardada" "$X" "$Y" "$WIDTH" "$HEIGHT"
  echo "captura: $guardada"
fi

# Cerrar como lo hace el gestor de ventanas: WM_DELETE_WINDOW, que llega al
# panel como WM_CLOSE; tiene que salir con 0.
python3 "$aqui/cerrar_ventana.py" "$ventana"
ventana_esperar_salida "el panel" WM_DELETE_WINDOW
echo "panel: versión, uso, ventana por sección DIB, página sin red con el error del servicio y cierre con 0"
