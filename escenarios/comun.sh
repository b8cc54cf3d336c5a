# Lo común de las pruebas de escenario: cada una es un guion que recibe la
# ruta del programa, monta sus propios espacios de red con
# scripts/lib/espacios.sh y los borra al salir. Sale con 0 si pasa, 1 si
# falla y 77 (ctest la da por omitida) sin root o cuando una pieza que
# necesita aún no está en esta versión de tavro; cada omisión dice cuál.
set -euo pipefail
ESC_RAIZ=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$ESC_RAIZ/scripts/lib/espacios.sh"
[ $# -ge 1 ] || { echo "uso: $0 PROGRAMA" >&2; exit 2; }
esp_necesita_root 77
esp_iniciar "$1"

ESC_NOMBRE=$(basename "$0" .sh)
esc_ok() { printf '[%s] ok: %s\n' "$ESC_NOMBRE" "$*"; }
esc_cifra() { printf '[%s] cifra: %s\n' "$ESC_NOMBRE" "$*"; }
esc_falla() {
  printf '[%s] FALLA: %s\n' "$ESC_NOMBRE" "$*" >&2
  exit 1
}
esc_omitir() {
  printf '[%s] omitida: %s\n' "$ESC_NOMBRE" "$*"
  exit 77
}

# Si ARCHIVO dice que la orden aún no existe en esta versión, la prueba se
# omite nombrando la pieza; cualquier otro fallo es un fallo.
esc_omitir_si_falta() {
  local archivo=$1 pieza=$2  # «al servicio…», «a las invitaciones…»
  if grep -q "aún no está disponible" "$archivo"; then
    esc_omitir "espera $pieza ($(grep -m1 'aún no está disponible' "$archivo"))"
  fi
}

# El servicio de un equipo, o la omisión si el servicio aún no existe.
esc_servicio() {
  local equipo=$1
  if ! esp_servicio "$equipo"; then
    esc_omitir_si_falta "$(esp_dir "$equipo")/servicio.log" "al servicio («tavro arrancar»)"
    esc_falla "el servicio de «$equipo» no arrancó"
  fi
}

# esc_red RAIZ MIEMBRO[:ETIQUETAS]…: la red «familia» creada en RAIZ (IPv4
# 10.77.0.0/24, dominio familia.internal) y cada MIEMBRO dado de alta a mano
# (`llave`, `red emitir` con IPv4 y `red importar`), con líneas `pista` entre
# todos: no depende de las invitaciones ni del descubrimiento en la LAN.
esc_red() {
  local raiz=$1 m nombre etiquetas id opciones a b
  shift
  esp_tavro "$raiz" red crear familia --equipo "$raiz" --ipv4 10.77.0.0/24 --dominio familia.internal >/dev/null 2>&1
  esp_tavro "$raiz" admin ipv4 "$raiz" auto >/dev/null
  ESC_EQUIPOS=("$raiz")
  ESC_RAIZ_DE_RED=$raiz
  for m in "$@"; do
    nombre=${m%%:*}
    etiquetas=
    [ "$nombre" = "$m" ] || etiquetas=${m#*:}
    opciones=(--nombre "$nombre" --ipv4 auto)
    [ -z "$etiquetas" ] || opciones+=(--etiquetas "$etiquetas")
    id=$(esp_tavro "$nombre" llave 2>/dev/null)
    esp_tavro "$raiz" red emitir "$id" "${opciones[@]}" --salida "$ESP_TMP/$nombre.tavro" >/dev/null
    esp_tavro "$nombre" red importar "$ESP_TMP/$nombre.tavro" >/dev/null
    ESC_EQUIPOS+=("$nombre")
  done
  for a in "${ESC_EQUIPOS[@]}"; do
    for b in "${ESC_EQUIPOS[@]}"; do
      [ "$a" = "$b" ] || esp_pista "$a" "$b"
    done
  done
}

# esc_etiquetas EQUIPO ETIQUETAS: las etiquetas de un equipo, firmadas en la raíz.
esc_etiquetas() { esp_tavro "$ESC_RAIZ_DE_RED" admin etiquetas "$1" "$2" >/dev/null; }

# ¿Llega un ping de A a la dirección D por el túnel? (un paquete, 1 s)
esc_ping() { esp_en "$1" ping -c1 -W1 "$2" >/dev/null 2>&1; }

# esc_esperar_ping A D [SEGUNDOS]: espera a que el ping llegue; falla si no.
esc_esperar_ping() {
  local a=$1 d=$2 s=${3:-60}
  esp_esperar "$s" esc_ping "$a" "$d" || esc_falla "el ping de «$a» a $d no llegó en $s s"
}

# Milisegundos como segundos con un decimal.
esc_segundos() { awk -v ms="$1" 'BEGIN { printf "%.1f", ms / 1000 }'; }
