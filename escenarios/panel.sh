#!/usr/bin/env bash
# El panel de punta a punta, manejado solo por su ventana: casa y portatil,
# cada uno en su espacio de red; en casa corre el servicio y tavro-panel,
# como un usuario sin privilegios, en un X virtual, con pkexec autorizado por
# la regla de polkit de la prueba en su propio bus del sistema
# (panel-ventana.sh). Todo se hace con el ratón y el teclado de XTest
# (manejar-ventana.py), en los sitios que da el volcado de la disposición de
# la propia ventana:
#   1. crear la red (sin red, la página del equipo ya trae el formulario de
#      crear una), con la frase nueva dos veces: la CLI de casa la ve y, con
#      el servicio en marcha, la ventana pasa a la disposición de
#      administrador;
#   2. invitar desde «Equipos»: el código sale en la ventana, portatil se une
#      con `tavro unirse CÓDIGO` y aparece en la lista antes de 6 s, con
#      «directa · N ms» en cuanto corre su servicio;
#   3. una regla desde su formulario y quitada la abierta: la conexión TCP
#      que deja pasa y otra no;
#   4. revocar a portatil desde su ficha: queda cortado (sus conexiones
#      dejan de llegar a casa; la cifra, como en revocacion.sh);
#   5. la auditoría muestra las operaciones anteriores y el registro, el de
#      hoy;
#   6. con una frase equivocada sale "Frase incorrecta." y con polkit
#      negando, "No se autorizó la operación."; ninguna de las dos cambia
#      nada.
# Cada paso deja una captura de la ventana en CAPTURAS (que dice la salida).
#
#   panel.sh TAVRO TAVRO-PANEL CAPTURAS
source "$(dirname "$0")/comun.sh"
[ $# -ge 3 ] || esc_omitir "faltan tavro-panel y la carpeta de las capturas (se compila con el panel)"
for falta in Xvfb xdotool xwd python3; do
  command -v "$falta" >/dev/null || esc_omitir "falta $falta (scripts/preparar instala xvfb, xdotool y x11-apps)"
done
source "$(dirname "$0")/panel-comun.sh"
source "$ESC_RAIZ/scripts/lib/xvfb.sh"
AQUI=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$3"
CAPTURAS=$(readlink -f "$3")
rm -f "$CAPTURAS"/*.png "$CAPTURAS"/*.xwd
panel_programas "$1" "$2"
panel_usuario

# Las frases, en archivos: nunca en la línea de órdenes de nadie.
FRASE=$ESP_TMP/frase
printf '%s' "frase del panel de casa" >"$FRASE"
FRASE_MALA=$ESP_TMP/frase-mala
printf '%s' "no es la frase de casa" >"$FRASE_MALA"
chmod 0600 "$FRASE" "$FRASE_MALA"

esp_equipo casa
esp_equipo portatil
# El usuario atraviesa la carpeta del equipo (no la lee) hasta el socket de la API.
chmod 0711 "$(esp_dir casa)"
CASA() { esp_tavro casa "$@"; }

# La pantalla, y el panel en ella (en casa, en su espacio de montaje).
# Más grande que la ventana (1040 × 660), que así se ve y se toca entera.
xvfb_arrancar "$ESP_TMP" -screen 0 1280x1024x24
export DISPOSICION=$ESP_TMP/ventana/disposicion.tsv
export PANEL_EQUIPO=casa PANEL_USUARIO=$USUARIO PANEL_BIN=$BIN PANEL_CONFIG_CASA=$(esp_config casa) PANEL_DISPOSICION=$DISPOSICION
# Con sanitizadores: lo que pierde libdbus bajo SDL no es del panel.
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$ESC_RAIZ/parches/pincel/pruebas/ventana/fugas_ajenas.supp:print_suppressions=0"
# El python3 del sistema: el de PATH puede ser un envoltorio (pyenv) que
# tarda en arrancar en una máquina cargada.
PYTHON=/usr/bin/python3
[ -x "$PYTHON" ] || PYTHON=python3
v() { "$PYTHON" "$AQUI/manejar-ventana.py" "$@"; }

N_CAPTURA=0
captura() {
  N_CAPTURA=$((N_CAPTURA + 1))
  v captura "$CAPTURAS/$(printf '%02d' "$N_CAPTURA")-$1.png"
}
# Si algo falla: la ventana como quedó, lo que dijo el panel y su volcado.
al_fallar() {
  [ "$PANEL_SALIDA" -ne 0 ] || return 0
  [ -z "${VENTANA:-}" ] || v captura "$CAPTURAS/fallo.png" || true
  echo "--- el panel dijo:" >&2
  tail -n 40 "$ESP_TMP/panel.log" >&2 || true
  echo "--- la ventana mostraba:" >&2
  cat "$DISPOSICION" >&2 || true
  echo "--- el registro de casa termina con:" >&2
  esp_tavro casa registro 2>&1 | tail -n 25 >&2 || true
  echo "--- polkitd:" >&2
  tail -n 10 "$ESP_TMP/polkitd.log" >&2 || true
  echo "(capturas en $CAPTURAS)" >&2
}
panel_al_salir al_fallar
# El panel se cierra antes que su pantalla: tiene que salir con 0.
cerrar_panel() {
  [ -n "${VENTANA_SH:-}" ] || return 0
  kill -TERM "$VENTANA_SH" 2>/dev/null || true
  wait "$VENTANA_SH" 2>/dev/null || true
  VENTANA_SH=""
}
panel_al_salir cerrar_panel
panel_al_salir xvfb_parar

# Sin red aún, el servicio de casa no arranca: el panel empieza sin él.
esp_fondo casa "$ESP_TMP/ventana.log" unshare --mount --uts --propagation private bash "$AQUI/panel-ventana.sh"
VENTANA_SH=$ESP_ULTIMO
ESP_MIENTRAS=$VENTANA_SH esp_esperar 60 test -s "$DISPOSICION" \
  || esc_falla "el panel no presentó su ventana: $(cat "$ESP_TMP/ventana.log" "$ESP_TMP/panel.log" 2>/dev/null)"
VENTANA=$(xdotool search --sync --name '^Tavro$' | head -n1)
export VENTANA
esc_ok "el panel está en la pantalla $DISPLAY (ventana $VENTANA); capturas en $CAPTURAS"

# 1. La red, creada desde la ventana. Sin red, la página del equipo ya trae
# el formulario de crear una.
v esperar "Este equipo no está en ninguna red" >/dev/null
captura inicio
printf 'familia' | v escribir "nombre: casa, oficina…"
printf 'familia.internal' | v escribir "dominio (opcional): internal"
v pulsar "Crear"
v escribir --secreta "Frase nueva" <"$FRASE"
v escribir --secreta "Repite la frase nueva" <"$FRASE"
# Con las dos frases iguales y largas, «Confirmar» se activa.
v esperar --tipo boton --tocable "Confirmar" >/dev/null
captura frase-nueva
# Intro en la frase confirma, como el botón.
v tecla Return
red_en_casa() { CASA redes | grep -q familia; }
esp_esperar 30 red_en_casa || esc_falla "la CLI de casa no ve la red: $(CASA redes 2>&1)"
esc_ok "red creada desde la ventana: $(CASA redes | tr '\n' ' ')"
# Con la red, el servicio arranca y el panel pasa a la disposición de
# administrador en su siguiente refresco.
esc_servicio casa
t0=$(esp_ms)
v esperar --tipo boton "Equipos" >/dev/null
esc_cifra "disposición de administrador $(esc_segundos $(($(esp_ms) - t0))) s después de que el servicio contestara"
captura red-creada

# 2. Una invitación desde «Equipos»; portatil se une por la línea de órdenes.
v pulsar "Equipos"
v pulsar "+ Añadir equipo"
printf 'portatil' | v escribir "el de su sistema"
v pulsar "Crear invitación"
v escribir --secreta "Frase de la llave" <"$FRASE"
v pulsar "Confirmar"
CODIGO=$(v esperar --patron '^tavro unirse ' | cut -f3 | sed 's/^tavro unirse //')
[ -n "$CODIGO" ] || esc_falla "la ventana no dio el código"
captura invitacion
esc_ok "la ventana da el código de la invitación"
esp_tavro portatil unirse "$CODIGO" >"$ESP_TMP/unirse.log" 2>&1 \
  || esc_falla "portatil no pudo unirse: $(tail -n3 "$ESP_TMP/unirse.log")"
t0=$(esp_ms)
v esperar --tipo texto "portatil" --segundos 6 >/dev/null \
  || esc_falla "la ventana no lista a portatil 6 s después de que se uniera"
esc_cifra "portatil en la lista de la ventana $(esc_segundos $(($(esp_ms) - t0))) s después de unirse"
v pulsar "Listo"
esc_servicio portatil
t0=$(esp_ms)
v esperar --tipo texto --patron '^directa · ' --segundos 60 >/dev/null
esc_cifra "portatil «directa» en la ventana $(esc_segundos $(($(esp_ms) - t0))) s después de que arrancara su servicio"
captura portatil-directo

# 3. Una regla desde su formulario: todos con todos para la web (tcp/80 y
# 443). Con la regla abierta de la red nueva aún puesta llega todo (así un
# «no» después es de la política y no de un enlace caído); quitada esa,
# tcp/80 llega y tcp/8080 no. casa apunta cada conexión a tcp/80 (para medir
# la revocación del paso 4).
CASA_IP=$(esp_direccion_en_red casa IPv6)
esp_fondo casa "$ESP_TMP/web.log" perl -MIO::Socket::IP -MTime::HiRes=time -e '
  $| = 1;
  my $s = IO::Socket::IP->new(LocalHost => "::", LocalPort => 80, Listen => 16, ReuseAddr => 1, V6Only => 0)
    or die "no se pudo escuchar: $@";
  while (my $c = $s->accept) { printf "%d %s\n", time * 1000, $c->peerhost; print $c "hola\n"; close $c; }'
esp_esperar 5 esp_en casa sh -c "ss -Htln | grep -q ':80 '" || esc_falla "casa no escucha en tcp/80"
esp_escuchar casa 8080
abierta() { esp_conectar portatil "$CASA_IP" 80 && esp_conectar portatil "$CASA_IP" 8080; }
esp_esperar 60 abierta || esc_falla "con la política abierta portatil no llega a tcp/80 y tcp/8080 de casa"
v pulsar "Política"
v pulsar "+ Añadir regla"
v esperar "Añadir una regla" >/dev/null
v pulsar --tipo desplegable "SSH (22)"
v pulsar --tipo opcion "Web (80 y 443)"
v esperar --tipo texto "Todos los equipos pueden conectar con todos los equipos · Web (80 y 443)" >/dev/null
captura regla
v pulsar "Añadir"
v escribir --secreta "Frase de la llave" <"$FRASE"
v pulsar "Confirmar"
v ausente "Frase de la llave"
v ausente "Añadir una regla" --segundos 60
v esperar --tipo texto "* → * : tcp/80,443" >/dev/null
# Quitar la primera, la abierta.
v esperar --tipo texto "* → * : todo" >/dev/null
v pulsar "Quitar…"
v esperar "Cambiar la política de acceso" >/dev/null
v escribir --secreta "Frase de la llave" <"$FRASE"
v pulsar "Confirmar"
v ausente --tipo texto "* → * : todo" --segundos 60
captura politica
CASA red politica | grep -q '^  1\. \* → \* : tcp/80,443$' || esc_falla "la política de casa no es la regla añadida: $(CASA red politica)"
CASA red politica | grep -q '^  2\.' && esc_falla "a la política le sobran reglas: $(CASA red politica)"
solo_web() { esp_conectar portatil "$CASA_IP" 80 && ! esp_conectar portatil "$CASA_IP" 8080; }
esp_esperar 60 solo_web || esc_falla "con la regla, portatil no llega a tcp/80 de casa o sí a tcp/8080"
esc_ok "la regla del formulario deja pasar tcp/80 de portatil a casa y tcp/8080 no"

# 4. portatil revocado desde su ficha; deja de llegar a casa.
esp_fondo portatil /dev/null perl -MIO::Socket::IP -MTime::HiRes=sleep -e '
  while (1) { my $s = IO::Socket::IP->new(PeerHost => $ARGV[0], PeerPort => 80, Timeout => 1); close $s if $s; sleep 0.05; }' \
  "$CASA_IP"
esp_esperar 10 grep -qF "$(esp_direccion_en_red casa IPv6 portatil)" "$ESP_TMP/web.log" \
  || esc_falla "las conexiones de portatil no llegan a casa"
v pulsar "Equipos"
v pulsar --tipo texto "portatil"
v pulsar --en pagina "Revocar…"
v esperar "Revocar «portatil»" >/dev/null
captura revocar
v escribir --secreta "Frase de la llave" <"$FRASE"
v pulsar "Revocar"
t0=$(esp_ms)
PORTATIL_IP=$(esp_direccion_en_red casa IPv6 portatil)
# Cortado: ni una conexión de portatil llega a casa durante 2 s seguidos.
cortado() {
  local antes
  antes=$(grep -cF "$PORTATIL_IP" "$ESP_TMP/web.log")
  sleep 2
  [ "$(grep -cF "$PORTATIL_IP" "$ESP_TMP/web.log")" -eq "$antes" ] && ! esp_conectar portatil "$CASA_IP" 80
}
esp_esperar 60 cortado || esc_falla "portatil sigue llegando a casa 60 s después de revocarlo en la ventana"
t1=$(esp_ms)
ultimo=$(grep -F "$PORTATIL_IP" "$ESP_TMP/web.log" | tail -n1 | cut -d' ' -f1)
[ $((ultimo - t0)) -le 60000 ] || esc_falla "la última conexión de portatil llegó $((ultimo - t0)) ms después de revocarlo"
esc_cifra "la última conexión de portatil llegó a casa $(esc_segundos $((ultimo - t0))) s después de pulsar «Revocar»"
esc_cifra "portatil cortado (sin conexiones 2 s seguidos) a los $(esc_segundos $((t1 - t0))) s"
v ausente --tipo texto "portatil" --segundos 30
captura revocado
esc_ok "portatil revocado desde la ventana"

# 5. La auditoría y el registro.
v pulsar "Auditoría"
# Lo más reciente primero: de la revocación hacia atrás hasta la red creada.
for linea in '^revocado «portatil»' '^política v3: quitar \* → \* : todo$' \
  '^política v2: permitir \* → \* : tcp/80,443$' '^alta «portatil»' '^invitación creada nombre=portatil ' \
  '^red creada «familia» '; do
  v esperar --tipo texto --patron --en pagina "$linea" >/dev/null
  [ "$linea" != '^revocado «portatil»' ] || captura auditoria
done
esc_ok "la auditoría de la ventana tiene la red creada, la invitación, el alta, las dos políticas y la revocación"
v pulsar "Registro"
HOY=$(date -u +%F)
v esperar --tipo desplegable "$HOY" >/dev/null
v esperar --tipo texto --en pagina "tavro::orden: «revocar»: hecha" >/dev/null
captura registro
esc_ok "el registro de la ventana es el de hoy ($HOY), con la revocación"

# 6. Ni una frase equivocada ni una autorización negada cambian nada.
politica_antes=$(CASA red politica)
# intentar FRASE: una regla más (SSH) desde el formulario, confirmada con esa
# frase.
intentar() {
  v pulsar "Política"
  v pulsar "+ Añadir regla"
  v esperar "Añadir una regla" >/dev/null
  # El formulario recuerda el servicio de la última vez.
  if v hay --tipo desplegable "Web (80 y 443)"; then
    v pulsar --tipo desplegable "Web (80 y 443)"
    v pulsar --tipo opcion "SSH (22)"
  fi
  v esperar --tipo desplegable "SSH (22)" >/dev/null
  v pulsar "Añadir"
  v escribir --secreta "Frase de la llave" <"$1"
  v pulsar "Confirmar"
}
# El aviso queda en lo alto de la página, bajo el formulario, que sigue
# abierto con lo escrito: se ve al cerrarlo.
fallido() {
  v esperar --tipo texto "$1" --segundos 60 >/dev/null
  v pulsar "Cancelar"
  v esperar --tipo texto --tocable "$1" >/dev/null
}
intentar "$FRASE_MALA"
fallido "Frase incorrecta."
captura frase-incorrecta
[ "$(CASA red politica)" = "$politica_antes" ] || esc_falla "la frase equivocada cambió la política: $(CASA red politica)"
esc_ok "con la frase equivocada, «Frase incorrecta.» y la política sigue igual"
panel_negar
intentar "$FRASE"
fallido "No se autorizó la operación."
captura no-autorizada
panel_permitir
[ "$(CASA red politica)" = "$politica_antes" ] || esc_falla "la operación negada cambió la política: $(CASA red politica)"
esc_ok "con polkit negando, «No se autorizó la operación.» y la política sigue igual"

# El panel se cierra con la ventana (SIGTERM, que SDL convierte en la orden
# de salir) y sale con 0: sin fugas ni errores de los sanitizadores.
cerrar_panel
[ "$(cat "$ESP_TMP/panel.salida" 2>/dev/null)" = 0 ] \
  || esc_falla "el panel salió con $(cat "$ESP_TMP/panel.salida" 2>/dev/null || echo '?'): $(tail -n 20 "$ESP_TMP/panel.log")"
esc_ok "los seis pasos, solo con la ventana; capturas en $CAPTURAS"
