#!/usr/bin/env bash
# La ventana de ejemplo del conjunto de herramientas en un X virtual propio,
# manejada por XTest (xdotool) y comparada con el simulador:
#
#   probar_muestrario.sh [--wine EJECUTAR] [--escala 2] VENTANA CAPTURA
#
# VENTANA es telar-muestrario y CAPTURA telar-muestrario-captura (el mismo
# muestrario en el simulador); con --wine, los .exe de la compilación cruzada,
# que corren con el guion EJECUTAR de Wine dentro de ese X. Con --escala 2 la
# ventana (de 480 × 360 lógicos) y el simulador dibujan a escala 2, y el
# ratón de XTest va en píxeles físicos.
#
# La ventana lleva un icono de 32 × 32 (rojo arriba, azul abajo) que se lee
# de su propiedad _NET_WM_ICON.
#
# Comprueba que los cuadros llegan por el búfer del sistema (MIT-SHM en X11,
# sección DIB en Windows), que la primera captura (xwd) casa con lo que
# dibuja el simulador, y después maneja la ventana: escribir en una entrada,
# enviar con Intro y reemplazar una palabra tras un doble clic, marcar la casilla y el interruptor, abrir la lista
# desplegable y elegir, pulsar un botón, desplazar con la rueda, abrir la
# capa modal y cerrarla con Escape; cada cosa se espera en la salida del
# programa. La captura final casa con el simulador tras las mismas acciones.
# Al final la ventana se cierra (SIGTERM, que SDL convierte en la orden de
# salir) y tiene que salir con 0.
#
# Fuera de Wine, el volcado de la disposición (TELAR_DISPOSICION) tiene
# cada control donde la ventana dice, y sigue a lo escrito y al foco.
#
# Con TELAR_CAPTURA_VENTANA=ruta.png deja allí la captura final de la ventana,
# para mirarla.
#
# Con TAVRO_RESULTADOS_VENTANA (una carpeta) deja allí TAVRO_NOMBRE_PRUEBA.tsv
# con el resultado, como el `main` de las pruebas de Windows, para el resumen
# de scripts/pruebas. Lo que Wine no tenga se omite y se dice.
set -euo pipefail
aqui=$(cd "$(dirname "$0")" && pwd)
raiz=$(cd "$aqui/../../../.." && pwd)
source "$raiz/scripts/lib/xvfb.sh"
source "$raiz/scripts/lib/resultado-ventana.sh"

ejecutor=()
via_esperada=mit-shm
escala=1
tamano=(720 520)
if [ "${1:-}" = --wine ]; then
  ejecutor=("$2")
  via_esperada=seccion-dib
  shift 2
fi
if [ "${1:-}" = --escala ]; then
  escala=$2
  tamano=(480 360)
  shift 2
fi
ventana_prog=$1
captura_prog=$2
fuentes=/usr/share/fonts/truetype/dejavu
[ -d "$fuentes" ] || { echo "faltan las fuentes DejaVu ($fuentes, fonts-dejavu-core)" >&2; exit 1; }

VENTANA_NOMBRE=muestrario
carpeta=$(mktemp -d /tmp/telar-muestrario.XXXXXX)
limpiar() {
  local rc=$?
  ventana_terminar "$rc" "el muestrario"
  if [ "$rc" -ne 0 ]; then
    echo "--- salida de la ventana" >&2; lineas "$carpeta/salida" >&2 || true
    echo "--- errores de la ventana" >&2; tail -n 40 "$carpeta/errores" >&2 || true
    echo "(capturas en $carpeta)" >&2
  else
    rm -rf "$carpeta"
  fi
}
trap limpiar EXIT
trap 'exit 143' TERM INT

# Con sanitizadores: lo que pierde libdbus bajo SDL no es de la ventana.
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$raiz/parches/pincel/pruebas/ventana/fugas_ajenas.supp:print_suppressions=0"

xvfb_arrancar "$carpeta"
# El volcado de la disposición, en la ventana nativa (bajo Wine la ruta
# sería otra).
disposicion=""
if [ ${#ejecutor[@]} -eq 0 ]; then
  disposicion=$carpeta/disposicion.tsv
  export TELAR_DISPOSICION=$disposicion
fi
xvfb_para_wine "${ejecutor[@]}"
# El puntero, fuera de donde quedará la ventana: nada empieza «encima».
xdotool mousemove 0 0

"${ejecutor[@]}" "$ventana_prog" --fuentes "$fuentes" --escala "$escala" --tamano "${tamano[0]}x${tamano[1]}" --icono \
  >"$carpeta/salida" 2>"$carpeta/errores" &
programa=$!
if ! esperar_linea "$carpeta/salida" '^cuadro 1 ' 60 "$programa"; then
  if grep -q 'nodrv_CreateWindow' "$carpeta/errores"; then
    omitida="Wine no abre ventanas aquí: falta su controlador de X11 (winex11.drv)"
    echo "omitida: $omitida"
    exit 0
  fi
  exit 1
fi
via=$(lineas "$carpeta/salida" | awk '$1 == "presenta" { print $2; exit }')
[ "$via" = "$via_esperada" ] || { echo "los cuadros llegan por «$via», no por $via_esperada" >&2; exit 1; }

ventana=$(xdotool search --sync --name '^Muestrario$' | head -n1)
eval "$(xdotool getwindowgeometry --shell "$ventana")"  # X, Y, WIDTH, HEIGHT
if [ "$WIDTH" -ne $((tamano[0] * escala)) ] || [ "$HEIGHT" -ne $((tamano[1] * escala)) ]; then
  echo "la ventana es de $WIDTH × $HEIGHT, no de ${tamano[0]} × ${tamano[1]} a escala $escala" >&2
  exit 1
fi
grep -q "^cuadro 1 $WIDTH $HEIGHT" <(lineas "$carpeta/salida") \
  || { echo "el primer cuadro no es del tamaño físico de la ventana" >&2; exit 1; }

# El icono: ancho, alto y píxeles ARGB; el primero rojo, el de la fila 16 azul.
icono=$(xprop -id "$ventana" -f _NET_WM_ICON 32c _NET_WM_ICON 2>/dev/null | tr -d ' ' | cut -d= -f2 || true)
if [[ "$icono" =~ ^[0-9] ]]; then
  IFS=, read -r -a v <<<"$icono"
  if [ "${v[0]}" != 32 ] || [ "${v[1]}" != 32 ] || [ "${v[2]}" != $((0xFFFF0000)) ] \
      || [ "${v[$((2 + 32 * 16))]}" != $((0xFF0000FF)) ]; then
    echo "el icono de la ventana no es el dado: ${icono:0:80}…" >&2
    exit 1
  fi
  echo "icono de 32 × 32 en la ventana"
elif [ ${#ejecutor[@]} -gt 0 ]; then
  partes_omitidas+=("icono"$'\t'"Wine no pasa el icono a la ventana de X11 (_NET_WM_ICON)")
  echo "omitido: el icono (Wine no lo pasa a _NET_WM_ICON)"
else
  echo "la ventana no tiene icono (_NET_WM_ICON)" >&2
  exit 1
fi
# «control NOMBRE X Y»: el nombre puede llevar espacios.
centro() {
  lineas "$carpeta/salida" | awk -v c="$1" '$1 == "control" {
    n = $2; for (i = 3; i <= NF - 2; i++) n = n " " $i
    if (n == c) { print $(NF - 1), $NF; exit } }'
}
acciones=()
# Lleva el puntero al centro del control (o a X Y dentro de la ventana) y
# pulsa; la misma acción queda anotada para el simulador.
# X e Y son físicos; las coordenadas de los controles, lógicas.
fisico() { echo $((X + $1 * escala)) $((Y + $2 * escala)); }
pulsar_en() {
  xdotool mousemove $(fisico "$1" "$2") click 1
  acciones+=("clic:$1,$2")
}
pulsar() {
  local x="" y=""
  read -r x y < <(centro "$1") || true
  [ -n "$x" ] || { echo "no se sabe dónde está «$1»" >&2; exit 1; }
  pulsar_en "$x" "$y"
}
nuevo_cuadro() {
  esperar_linea "$carpeta/salida" "^cuadro $(($1 + 1)) " 20 "$programa"
}
cuadros() { contar_lineas "$carpeta/salida" '^cuadro '; }

# La ventana casa con el simulador tras las acciones hechas hasta ahora.
# Lo último puede no haberse presentado aún (un cambio de «encima» sin
# mensaje no se anuncia): se vuelve a capturar hasta que case, con un tope.
casar_con_simulador() {
  local nombre=$1 fin=$((SECONDS + 20)) salida
  "${ejecutor[@]}" "$captura_prog" --fuentes "$fuentes" --escala "$escala" "$carpeta/$nombre-simulador.png" \
    "${tamano[0]}" "${tamano[1]}" \
    "${acciones[@]}" >"$carpeta/$nombre-simulador.txt"
  while :; do
    xwd -root -silent -out "$carpeta/$nombre.xwd"
    if salida=$(python3 "$aqui/comparar_captura.py" "$carpeta/$nombre.xwd" "$X" "$Y" "$WIDTH" "$HEIGHT" \
                "$carpeta/$nombre-simulador.png"); then
      echo "$nombre: la ventana casa con el simulador"
      return 0
    fi
    if ((SECONDS >= fin)); then
      python3 "$aqui/xwd_a_png.py" "$carpeta/$nombre.xwd" "$carpeta/$nombre.png" "$X" "$Y" "$WIDTH" "$HEIGHT"
      echo "$nombre: la ventana no casa con el simulador: $salida" >&2
      exit 1
    fi
    sleep 0.2
  done
}

casar_con_simulador inicio

# En el volcado, cada control que la prueba maneja está donde dice la
# ventana (su centro, en píxeles físicos, a un píxel como mucho).
if [ -n "$disposicion" ]; then
  esperar_linea "$disposicion" $'^boton\t' 20 "$programa"
  for c in Pulsar Casilla Interruptor "Elige…"; do
    read -r x y < <(centro "$c") || true
    [ -n "$x" ] || { echo "no se sabe dónde está «$c»" >&2; exit 1; }
    awk -F'\t' -v c="$c" -v x=$((x * escala)) -v y=$((y * escala)) -v e="$escala" '
      $3 == c && $1 != "texto" { dx = $4 + $6 / 2 - x; dy = $5 + $7 / 2 - y
        if (dx * dx <= (e + 1) * (e + 1) && dy * dy <= (e + 1) * (e + 1)) { hallado = 1; exit } }
      END { exit hallado ? 0 : 1 }' "$disposicion" \
      || { echo "«$c» no está en el volcado donde en la ventana:" >&2; cat "$disposicion" >&2; exit 1; }
  done
fi

pulsar nombre
xdotool type --delay 15 "hola ventana"
acciones+=("escribir:hola ventana")
esperar_linea "$carpeta/salida" '^nombre hola ventana$' 20 "$programa"
# Lo escrito y el foco, en el volcado en cuanto se presentan.
[ -z "$disposicion" ] \
  || esperar_linea "$disposicion" $'^entrada\tnombre\thola ventana\t([0-9]+\t){4}([a-z]+,)*enfocado' 20 "$programa"
xdotool key Return
acciones+=("tecla:intro")
esperar_linea "$carpeta/salida" '^enviado hola ventana$' 20 "$programa"
# Doble clic en la entrada, a la derecha del texto: selecciona la última
# palabra (SDL cuenta los clics) y lo escrito la reemplaza. Lejos del primer
# clic, que puede ser de hace menos de medio segundo: SDL lo contaría como
# el primero de un triple clic.
read -r x y < <(centro nombre) || true
x=$((x + 60))
xdotool mousemove $(fisico "$x" "$y") click --repeat 2 --delay 60 1
acciones+=("doble:$x,$y")
xdotool type --delay 15 "mundo"
acciones+=("escribir:mundo")
esperar_linea "$carpeta/salida" '^nombre hola mundo$' 20 "$programa"

pulsar Casilla
esperar_linea "$carpeta/salida" '^casilla 1$' 20 "$programa"
pulsar Interruptor
esperar_linea "$carpeta/salida" '^interruptor 0$' 20 "$programa"

n=$(cuadros)
pulsar "Elige…"
nuevo_cuadro "$n"
# La segunda opción queda una fila (14 × 1,3 + 10) por debajo de la primera,
# que empieza justo bajo el campo.
read -r x y < <(centro "Elige…") || true
pulsar_en "$x" $((y + 15 + 28 + 14))
esperar_linea "$carpeta/salida" '^elegido UDP$' 20 "$programa"

pulsar Pulsar
esperar_linea "$carpeta/salida" '^pulsado 1$' 20 "$programa"

# Dos pasos de rueda hacia abajo (el botón 5 de X) sobre la lista de filas.
read -r x y < <(centro filas) || true
n=$(cuadros)
xdotool mousemove $(fisico "$x" "$y") click 5 click 5
acciones+=("mover:$x,$y" "rueda:$x,$y,-1" "rueda:$x,$y,-1")
nuevo_cuadro "$n"

pulsar "Abrir modal"
esperar_linea "$carpeta/salida" '^modal 1$' 20 "$programa"
xdotool key Escape
acciones+=("tecla:escape")
esperar_linea "$carpeta/salida" '^modal 0$' 20 "$programa"

# El puntero sale de la ventana y la captura final casa con el simulador
# después de todo lo anterior (texto, marcas, elegida, cuenta y filas
# desplazadas).
xdotool mousemove 0 0
acciones+=("fuera:")
casar_con_simulador final
if [ -n "${TELAR_CAPTURA_VENTANA:-}" ]; then
  python3 "$aqui/xwd_a_png.py" "$carpeta/final.xwd" "$TELAR_CAPTURA_VENTANA" "$X" "$Y" "$WIDTH" "$HEIGHT"
fi

# Cerrar: SDL convierte SIGTERM en la orden de salir y el programa tiene que
# acabar con 0 (bajo Wine el proceso de Wine no recibe la señal como SDL).
if [ ${#ejecutor[@]} -eq 0 ]; then
  kill -TERM "$programa"
  ventana_esperar_salida "el muestrario" SIGTERM
fi
echo "muestrario: cuadros por $via, escritura, marcas, lista, botón, rueda, capa modal y capturas como el simulador"
