#!/usr/bin/env bash
# La parte de panel.sh que corre en el espacio de red de casa y en un espacio
# de montaje y de nombre propios: el bus del sistema y polkitd de la prueba
# (panel-polkit.sh, con /etc/tavro/tavro.conf legible para que el panel lea
# de ella la tubería de la API) y tavro-panel como el usuario sin
# privilegios, sin argumentos, en la pantalla DISPLAY, con el volcado de su
# disposición en PANEL_DISPOSICION. Sigue hasta que el panel acaba o le
# llega SIGTERM; entonces cierra el panel (SIGTERM, que SDL convierte en la
# orden de salir) y deja su estado de salida en PANEL_TMP/panel.salida.
set -euo pipefail
falla() {
  printf '[panel] FALLA: %s\n' "$*" >&2
  exit 1
}
source "$(dirname "$0")/panel-polkit.sh"
U=$PANEL_USUARIO
PANEL_PID=""
cerrar() {
  local rc=0 _
  if [ -n "$PANEL_PID" ]; then
    kill -TERM "$PANEL_PID" 2>/dev/null || true
    for _ in $(seq 300); do kill -0 "$PANEL_PID" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$PANEL_PID" 2>/dev/null || true
    wait "$PANEL_PID" || rc=$?
    echo "$rc" >"$PANEL_TMP/panel.salida"
  fi
  panel_polkit_parar
}
# El nombre del sistema (el que toma el equipo al crear la red), en el
# espacio UTS propio.
echo "$PANEL_EQUIPO" >/proc/sys/kernel/hostname
panel_polkit_arrancar 0644
trap cerrar EXIT
trap 'exit 143' TERM INT

# Su casa (la caché de fontconfig) y la carpeta del volcado, suyas.
install -d -m 0700 -o "$U" -g "$U" "$PANEL_TMP/hogar"
install -d -m 0755 -o "$U" -g "$U" "$(dirname "$PANEL_DISPOSICION")"
# Sin bus de sesión (ni portal del esquema de color): el panel sigue con el
# esquema claro; con uno que no existe, libdbus no intenta lanzar otro.
entorno=(PATH=/usr/bin:/bin HOME="$PANEL_TMP/hogar" DISPLAY="$DISPLAY" TELAR_DISPOSICION="$PANEL_DISPOSICION"
  DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent)
for v in ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS; do
  [ -z "${!v:-}" ] || entorno+=("$v=${!v}")
done
setpriv --reuid "$U" --regid "$U" --clear-groups env -i "${entorno[@]}" "$PANEL_BIN/tavro-panel" \
  >"$PANEL_TMP/panel.log" 2>&1 </dev/null &
PANEL_PID=$!
rc=0
wait "$PANEL_PID" || rc=$?
PANEL_PID=""
echo "$rc" >"$PANEL_TMP/panel.salida"
