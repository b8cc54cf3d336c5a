#!/usr/bin/env bash
# El panel lleva sus órdenes a tavro elevado de verdad: un usuario sin
# privilegios (creado aquí y borrado al salir) corre el código del panel (la
# sonda), que lanza tavro con pkexec; polkit lo autoriza por una regla de la
# prueba sobre la acción de ejecución estándar. El bus del sistema y polkitd
# son de la prueba, en un espacio de montaje propio donde /etc es una capa
# sobre el del equipo: ni /etc/tavro ni las reglas de polkit del anfitrión se
# tocan. Después, el cliente del servicio contra un servicio de verdad.
#
#   panel-elevado.sh TAVRO SONDA-PANEL TAVRO-FALSO
source "$(dirname "$0")/comun.sh"
[ $# -ge 3 ] || esc_omitir "faltan la sonda del panel y el programa falso (se compilan con el panel)"
source "$(dirname "$0")/panel-comun.sh"

# Los programas, donde el usuario de la prueba puede ejecutarlos.
panel_programas "$1" "$2" "$3"
panel_usuario

esp_equipo casa
esp_equipo tele
esp_tavro casa red crear familia --equipo casa --ipv4 10.77.0.0/24 --dominio familia.internal >/dev/null 2>&1 \
  || esc_falla "no se pudo crear la red en casa"
# El usuario atraviesa la carpeta del equipo (no la lee) hasta el socket de la API.
chmod 0711 "$(esp_dir casa)"

# Las frases, en archivos del usuario: nunca en la línea de órdenes de nadie.
install -m 0600 -o "$USUARIO" /dev/null "$ESP_TMP/frase"
printf '%s\n' "$TAVRO_FRASE" >"$ESP_TMP/frase"
install -m 0600 -o "$USUARIO" /dev/null "$ESP_TMP/frase-mala"
printf 'no es la frase\n' >"$ESP_TMP/frase-mala"

export PANEL_USUARIO=$USUARIO PANEL_BIN=$BIN PANEL_TMP=$ESP_TMP PANEL_NS_TELE=$(esp_ns tele)
export PANEL_CONFIG_CASA=$(esp_config casa) PANEL_CONFIG_TELE=$(esp_config tele)
esp_en casa unshare --mount --propagation private bash "$(dirname "$0")/panel-elevado-dentro.sh" \
  || esc_falla "las ejecuciones elevadas fallaron (arriba, el caso)"

# El cliente del servicio del panel, como el usuario, contra el servicio de casa.
esc_servicio casa
esc_servicio tele
como_usuario() { esp_en casa setpriv --reuid "$USUARIO" --regid "$USUARIO" --clear-groups env -i PATH=/usr/bin:/bin "$@"; }
SOCK=$(esp_dir casa)/tavro.sock
salida=$(como_usuario "$BIN/sonda-panel" pedir estado "$SOCK") || esc_falla "el estado falló: $salida"
grep -q '^ok equipos=2' <<<"$salida" || esc_falla "el estado no trae los dos equipos: $salida"
esc_ok "estado del servicio: $salida"
salida=$(como_usuario "$BIN/sonda-panel" pedir ping "$SOCK" tele) || esc_falla "el ping falló: $salida"
grep -q '^ok .*pong=' <<<"$salida" || esc_falla "el ping no trae su resultado: $salida"
esc_ok "ping a tele: $salida"

# Un servicio que toma la conexión y no contesta nunca (de root, así que pasa
# la prueba del dueño): a los 5 s, "El servicio no responde.".
MUDO=$ESP_TMP/mudo.sock
esp_fondo casa "$ESP_TMP/mudo.log" python3 -c '
import socket, sys, time
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.bind(sys.argv[1]); s.listen(4)
import os; os.chmod(sys.argv[1], 0o666)
conexiones = []
while True:
    c, _ = s.accept(); conexiones.append(c)' "$MUDO"
esp_esperar 10 test -S "$MUDO" || esc_falla "el servicio mudo no arrancó"
t0=$(esp_ms)
salida=$(como_usuario "$BIN/sonda-panel" pedir estado "$MUDO") && esc_falla "el servicio mudo contestó: $salida"
[ "$salida" = "error: El servicio no responde." ] || esc_falla "con un servicio mudo: $salida"
[ $(($(esp_ms) - t0)) -ge 5000 ] || esc_falla "el plazo del estado no llegó a los 5 s"
esc_ok "servicio mudo: $salida ($(esc_segundos $(($(esp_ms) - t0))) s)"
salida=$(como_usuario "$BIN/sonda-panel" pedir estado "$ESP_TMP/nadie.sock") && esc_falla "sin servicio contestó algo"
[ "$salida" = "error: El servicio de Tavro no está en marcha." ] || esc_falla "sin servicio: $salida"
esc_ok "sin servicio: $salida"
