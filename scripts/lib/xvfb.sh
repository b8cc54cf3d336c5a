# Funciones para pruebas con ventanas de verdad: un servidor X virtual
# (Xvfb) propio en una pantalla libre, que se para aunque la prueba falle.
# Se carga con `source`; quien la carga pone `trap xvfb_parar EXIT` (o lo
# llama desde su propia limpieza).

XVFB_PID=""

# xvfb_arrancar CARPETA: arranca Xvfb en la primera pantalla libre (la elige
# el propio Xvfb con -displayfd, así dos pruebas a la vez no chocan) y deja
# DISPLAY exportada. Solo vuelve cuando el servidor acepta conexiones.
# Lo que siga a CARPETA va tal cual a Xvfb (p. ej. -extension MIT-SHM).
# XVFB_PANTALLA cambia el tamaño de la pantalla (1024x768x24 por omisión).
xvfb_arrancar() {
  local carpeta=$1 i
  shift
  : >"$carpeta/pantalla"
  Xvfb -displayfd 3 -screen 0 "${XVFB_PANTALLA:-1024x768x24}" -nolisten tcp -noreset "$@" \
    3>"$carpeta/pantalla" >"$carpeta/xvfb.log" 2>&1 &
  XVFB_PID=$!
  for ((i = 0; i < 400; i++)); do
    if [ -s "$carpeta/pantalla" ] && grep -q '^[0-9]\+$' "$carpeta/pantalla"; then
      DISPLAY=":$(head -n1 "$carpeta/pantalla")"
      export DISPLAY
      return 0
    fi
    kill -0 "$XVFB_PID" 2>/dev/null || break
    sleep 0.05
  done
  echo "Xvfb no arrancó:" >&2
  cat "$carpeta/xvfb.log" >&2
  return 1
}

xvfb_parar() {
  if [ -n "$XVFB_PID" ]; then
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
    XVFB_PID=""
  fi
}

# Las líneas de ARCHIVO sin el \r final que dejan los programas de Windows.
lineas() {
  tr -d '\r' 2>/dev/null <"$1"
}

# esperar_linea ARCHIVO PATRÓN SEGUNDOS [PID]: espera a que ARCHIVO tenga una
# línea que case con PATRÓN (grep -E), como mucho SEGUNDOS; si se da PID y el
# proceso acaba antes, falla enseguida.
esperar_linea() {
  local archivo=$1 patron=$2 segundos=$3 pid=${4:-} fin
  fin=$((SECONDS + segundos))
  while ((SECONDS < fin)); do
    lineas "$archivo" | grep -Eq -- "$patron" && return 0
    if [ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null; then
      lineas "$archivo" | grep -Eq -- "$patron" && return 0
      echo "el proceso $pid acabó sin escribir «$patron»" >&2
      return 1
    fi
    sleep 0.05
  done
  echo "pasaron $segundos s sin «$patron» en $archivo" >&2
  return 1
}

# contar_lineas ARCHIVO PATRÓN: cuántas líneas casan.
contar_lineas() {
  lineas "$1" | grep -Ec -- "$2" || true
}

# xvfb_para_wine [EJECUTAR]: da esta pantalla a los programas de Wine (su
# guion quita DISPLAY y toma TAVRO_PANTALLA_WINE). Si EJECUTAR es el guion
# de Wine de una compilación, antes para el servidor de Wine de su prefijo:
# el escritorio de Wine guarda el tamaño de la pantalla con la que arrancó,
# y uno que siguiera vivo de la prueba anterior (en su X, de otro tamaño)
# colocaría las ventanas de esta con aquel.
xvfb_para_wine() {
  local servidor
  if [ $# -gt 0 ] && [ "$(basename "$1")" = ejecutar ]; then
    servidor=$(dirname "$1")/servidor
    if [ -x "$servidor" ]; then
      "$servidor" -k >/dev/null 2>&1 || true
      "$servidor" -w >/dev/null 2>&1 || true
    fi
  fi
  export TAVRO_PANTALLA_WINE=$DISPLAY
}
