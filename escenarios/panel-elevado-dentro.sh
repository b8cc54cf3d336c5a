#!/usr/bin/env bash
# La parte de panel-elevado.sh que corre en el espacio de red de casa y en un
# espacio de montaje propio: /etc es una capa sobre el del anfitrión (lo que
# se escribe queda en la carpeta de la prueba), con /etc/tavro de la prueba y
# la regla de polkit; /run/dbus es un tmpfs con el bus del sistema de la
# prueba. Todo desaparece con este espacio de montaje.
set -euo pipefail
T=$PANEL_TMP
BIN=$PANEL_BIN
U=$PANEL_USUARIO
falla() {
  printf '[panel-elevado] FALLA: %s\n' "$*" >&2
  exit 1
}
ok() { printf '[panel-elevado] ok: %s\n' "$*"; }

source "$(dirname "$0")/panel-polkit.sh"
panel_polkit_arrancar

# La sonda como el usuario, sin nada del entorno de la prueba (ni TAVRO_FRASE).
sonda() { setpriv --reuid "$U" --regid "$U" --clear-groups env -i PATH=/usr/bin:/bin "$BIN/sonda-panel" "$@"; }
# espera SALIDA ORDEN…: la salida entera de la sonda debe ser SALIDA.
espera() {
  local quiero=$1 tengo
  shift
  tengo=$(sonda "$@") || true
  [ "$tengo" = "$quiero" ] || falla "$* dio:
$tengo
y se esperaba:
$quiero"
  ok "$* → $(head -n1 <<<"$tengo")"
}

# Una orden de lectura de verdad: sus tramas vuelven.
espera $'ok 1\ntrama Redes familia*' ejecutar "$BIN/tavro" - redes
# Una operación que firma: con la frase buena sale bien, con la mala no.
espera 'ok 0' ejecutar "$BIN/tavro" "$T/frase" admin etiquetas casa servidores
espera 'error: Frase incorrecta.' ejecutar "$BIN/tavro" "$T/frase-mala" admin etiquetas casa ''

# Los textos de los fallos, con el programa falso.
F=$BIN/tavro-falso
espera 'error: No hay ningún equipo «tele»' ejecutar "$F" - error-con-trama 4 'no hay ningún equipo «tele»' 1
espera 'error: Sin permiso para eso: casa no es administrador.' ejecutar "$F" - error-con-trama 2 'casa no es administrador' 1
espera 'error: Error: se rompió' ejecutar "$F" - errores-sin-trama 'error: se rompió'
espera 'error: tavro terminó con un error (exit code: 1).' ejecutar "$F" - sale 1
espera $'ok 1\ntrama Error 4 aviso' ejecutar "$F" - error-con-trama 4 aviso 0
espera 'error: tavro terminó antes de conectarse con el panel (exit code: 0).' ejecutar "$F" - sale-sin-conectar 0
espera 'error: Otro programa se conectó a las tuberías del panel: se cancela la operación.' \
  ejecutar "$F" - otro-se-conecta
# Una tira larga de «x» se escribe como «x*N».
contar_x() { awk '{ n = match($0, /xxxx+/); if (n) $0 = substr($0, 1, n - 1) "x*" RLENGTH; print }'; }
tramas=$(sonda ejecutar "$F" - tramas-al-limite | contar_x)
[ "$tramas" = $'ok 2\ntrama Huella antes\ntrama Codigo x*4194299' ] \
  || falla "las tramas al límite dieron: $tramas"
ok "una trama de 4 MiB se lee; la de un byte más acaba la lista"

# El flujo interactivo: cada respuesta llega como su línea entera, en orden.
espera $'evento PorAprobar nuevo0 huella\nevento PorAprobar nuevo1 huella\nevento Huella 730a\nevento Huella 6e0a\nfin ok' \
  flujo "$F" - 's+n' respuestas 2
espera $'evento PorAprobar nuevo0 huella\nevento Huella 6e0a\nfin: Guardado' flujo "$F" - n respuestas 1 1
tramas=$(sonda flujo "$F" - - tramas-al-limite | contar_x)
[ "$tramas" = $'evento Huella antes\nevento Codigo x*4194299\nfin ok' ] \
  || falla "el flujo con tramas al límite dio: $tramas"
ok "el flujo reenvía hasta la trama de 4 MiB y acaba cuando acaba el programa"

# Sin autorización: la regla dice que no.
panel_negar
espera 'error: No se autorizó la operación.' ejecutar "$BIN/tavro" - redes
espera 'fin: No se autorizó la operación.' flujo "$BIN/tavro" - - redes
panel_permitir

# Una invitación con aprobación, interactiva: el código llega como evento,
# tele se une con `tavro unirse` y la aprobación "s" lo deja entrar.
FLUJO=$T/flujo-invitar.log
setpriv --reuid "$U" --regid "$U" --clear-groups env -i PATH=/usr/bin:/bin \
  "$BIN/sonda-panel" flujo "$BIN/tavro" "$T/frase" s invitar --nombre tele --aprobar >"$FLUJO" 2>&1 &
SONDA_PID=$!
for _ in $(seq 600); do grep -q '^evento Codigo ' "$FLUJO" && break; kill -0 "$SONDA_PID" 2>/dev/null || break; sleep 0.1; done
grep -q '^evento Codigo ' "$FLUJO" || falla "la invitación no dio su código: $(cat "$FLUJO")"
CODIGO=$(sed -n 's/^evento Codigo //p' "$FLUJO" | head -n1)
ok "invitación en curso, código $CODIGO"

# La frase no está en la línea de órdenes ni en el entorno del programa lanzado.
PID=$(pgrep -u root -f "^$BIN/tavro --tuberias=" | head -n1)
[ -n "$PID" ] || falla "no se encuentra el tavro lanzado"
FRASE=$(head -n1 "$T/frase")
tr '\0' '\n' <"/proc/$PID/cmdline" | grep -qF -- "$FRASE" && falla "la frase está en la línea de órdenes de $PID"
tr '\0' '\n' <"/proc/$PID/environ" | grep -qF -- "$FRASE" && falla "la frase está en el entorno de $PID"
tr '\0' ' ' <"/proc/$PID/cmdline" | grep -q -- '--panel' || falla "el lanzado no es el de la invitación"
ok "la frase no está en /proc/$PID/cmdline ni en /proc/$PID/environ"

ip netns exec "$PANEL_NS_TELE" "$BIN/tavro" unirse "$CODIGO" --nombre tele --config "$PANEL_CONFIG_TELE" \
  >"$T/unirse-tele.log" 2>&1 || falla "tele no pudo unirse: $(tail -n3 "$T/unirse-tele.log")"
wait "$SONDA_PID" || falla "la invitación acabó con error: $(cat "$FLUJO")"
grep -q '^evento PorAprobar tele ' "$FLUJO" || falla "la aprobación no llegó al panel: $(cat "$FLUJO")"
grep -q '^evento Unido tele' "$FLUJO" || falla "el panel no vio unirse a tele: $(cat "$FLUJO")"
tail -n1 "$FLUJO" | grep -qx 'fin ok' || falla "el flujo no acabó bien: $(cat "$FLUJO")"
ok "tele se unió por la invitación del panel: $(tr '\n' '|' <"$FLUJO")"
