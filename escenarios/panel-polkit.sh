# El bus del sistema y polkitd de la prueba, para los escenarios del panel.
# Se carga con `source` en un espacio de montaje propio (unshare --mount
# --propagation private): /etc pasa a ser una capa sobre el del anfitrión
# (lo escrito queda en PANEL_TMP), /etc/tavro/tavro.conf es la configuración
# de PANEL_CONFIG_CASA y /run/dbus un tmpfs con el bus de la prueba. Todo
# desaparece con el espacio de montaje; el bus y polkitd, con quien lo carga
# (panel_polkit_parar, o su trampa EXIT).
#
# La regla autoriza la acción de ejecución de pkexec al usuario PANEL_USUARIO
# mientras exista $PANEL_PERMISO (en la carpeta de la prueba, así también lo
# cambia quien está fuera de este espacio de montaje): quitar el archivo es
# negar, y polkit lo consulta en cada petición, así que no hay que esperar a
# que relea sus reglas.
#
# Quien llama a panel_polkit_arrancar define `falla TEXTO`.

PANEL_PERMISO=$PANEL_TMP/polkit-permitir

panel_polkit_arrancar() {
  local modo=${1:-0600} t=$PANEL_TMP
  mkdir -p "$t/etc-arriba" "$t/etc-trabajo"
  mount -t overlay overlay -o "lowerdir=/etc,upperdir=$t/etc-arriba,workdir=$t/etc-trabajo" /etc
  mkdir -p /run/dbus
  mount -t tmpfs -o mode=0755 tmpfs /run/dbus
  # La configuración por omisión de los programas elevados es la de casa.
  mkdir -p /etc/tavro
  install -m "$modo" "$PANEL_CONFIG_CASA" /etc/tavro/tavro.conf
  cat >/etc/polkit-1/rules.d/10-tavro-prueba.rules <<FIN
polkit.addRule(function(action, subject) {
  if (action.id == "org.freedesktop.policykit.exec" && subject.user == "$PANEL_USUARIO") {
    try {
      polkit.spawn(["/usr/bin/test", "-e", "$PANEL_PERMISO"]);
      return polkit.Result.YES;
    } catch (e) {
      return polkit.Result.NO;
    }
  }
});
FIN
  touch "$PANEL_PERMISO"
  PANEL_BUS_PID=$(dbus-daemon --system --fork --nopidfile --print-pid)
  /usr/lib/polkit-1/polkitd --no-debug >"$t/polkitd.log" 2>&1 &
  PANEL_POLKIT_PID=$!
  trap 'panel_polkit_parar' EXIT
  local _
  for _ in $(seq 300); do _panel_polkit_en_el_bus && break; sleep 0.1; done
  _panel_polkit_en_el_bus || falla "polkitd no apareció en el bus de la prueba: $(cat "$t/polkitd.log")"
}

panel_polkit_parar() {
  kill "${PANEL_POLKIT_PID:-}" "${PANEL_BUS_PID:-}" 2>/dev/null || true
}

_panel_polkit_en_el_bus() {
  dbus-send --system --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
    string:org.freedesktop.PolicyKit1 2>/dev/null | grep -q 'boolean true'
}

# Autorizar o negar lo que el usuario pida por pkexec.
panel_permitir() { touch "$PANEL_PERMISO"; }
panel_negar() { rm -f "$PANEL_PERMISO"; }
