# Lo común de los escenarios del panel, tras comun.sh: los programas en una
# carpeta que el usuario de la prueba puede ejecutar y ese usuario sin
# privilegios, creado aquí y borrado al salir (también si algo falla).
#
#   panel_programas RUTA…   copia cada programa a $BIN con su nombre
#   panel_usuario           crea $USUARIO (tvpanelPID)
#   panel_al_salir ORDEN    lo que hay que deshacer antes que los espacios
#
# Dentro del espacio de montaje propio, panel-polkit.sh pone el bus del
# sistema y polkitd de la prueba.
for falta in /usr/bin/pkexec /usr/lib/polkit-1/polkitd /usr/bin/dbus-daemon /usr/bin/setpriv /usr/sbin/useradd; do
  [ -x "$falta" ] || esc_omitir "falta $falta (scripts/preparar instala pkexec, polkitd y dbus-daemon)"
done

# La autorización de polkit (panel_permitir, panel_negar) y, dentro del
# espacio de montaje, el bus y polkitd.
export PANEL_TMP=$ESP_TMP
source "$(dirname "${BASH_SOURCE[0]}")/panel-polkit.sh"

BIN=$ESP_TMP/bin
mkdir -m 0755 "$BIN"
USUARIO=tvpanel$$
PANEL_AL_SALIR=()
_panel_usuario_creado=0

panel_programas() {
  local p
  for p in "$@"; do install -m 0755 "$p" "$BIN/$(basename "$p")"; done
}

panel_al_salir() { PANEL_AL_SALIR+=("$1"); }

# Las órdenes de panel_al_salir ven en PANEL_SALIDA el estado con que sale
# la prueba (para dejar lo que ayude a ver un fallo).
panel_limpiar() {
  PANEL_SALIDA=${PANEL_SALIDA:-$?}
  # Una vez: tras una señal, la salida vuelve a llamarla.
  [ -z "${_panel_limpio:-}" ] || return 0
  _panel_limpio=1
  local orden
  for orden in "${PANEL_AL_SALIR[@]}"; do eval "$orden" || true; done
  esp_limpiar
  [ "$_panel_usuario_creado" -eq 0 ] || userdel "$USUARIO" 2>/dev/null || true
}
trap 'panel_limpiar' EXIT
trap 'PANEL_SALIDA=130; panel_limpiar; exit 130' INT
trap 'PANEL_SALIDA=143; panel_limpiar; exit 143' TERM

# Los usuarios de una ejecución anterior que murió sin limpiar (un SIGKILL,
# el plazo de ctest), como los espacios de red en _esp_restos.
_panel_usuarios_restantes() {
  local u pid
  for u in $(getent passwd | cut -d: -f1 | grep -E '^tvpanel[0-9]+$'); do
    pid=${u#tvpanel}
    kill -0 "$pid" 2>/dev/null || userdel "$u" 2>/dev/null || true
  done
}

panel_usuario() {
  _panel_usuarios_restantes
  useradd --system --no-create-home --shell /usr/sbin/nologin "$USUARIO" || esc_falla "useradd no creó $USUARIO"
  _panel_usuario_creado=1
}
