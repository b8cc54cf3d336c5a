#!/usr/bin/env bash
# Unirse y hablar: «casa» crea la red; «portatil» entra con un código con
# secreto y «tele» con uno que se aprueba por la huella; nadie da
# direcciones (se encuentran en la LAN). Con los tres servicios en marcha,
# `estado` en casa muestra a los otros dos en directo con su RTT, y el ping
# va por el túnel por nombre y por IPv6, y por IPv4.
source "$(dirname "$0")/comun.sh"

for e in casa portatil tele; do esp_equipo "$e"; done
esp_tavro casa red crear familia --equipo casa --ipv4 10.77.0.0/24 --dominio familia.internal >/dev/null 2>&1
esp_tavro casa admin ipv4 casa auto >/dev/null

RESPUESTAS=$ESP_TMP/respuestas
mkfifo "$RESPUESTAS"
exec 7<>"$RESPUESTAS"
# invitar NUEVO OPCIONES…: `tavro invitar` en segundo plano en casa; deja su
# pid en INVITAR y el código en CODIGO.
invitar() {
  local nuevo=$1
  shift
  REG_INVITAR=$ESP_TMP/invitar-$nuevo.log
  ip netns exec "$(esp_ns casa)" "$ESP_TAVRO" invitar "$@" --config "$(esp_config casa)" \
    <"$RESPUESTAS" >"$REG_INVITAR" 2>&1 &
  INVITAR=$!
  ESP_PIDS+=("$INVITAR")
  if ! ESP_MIENTRAS=$INVITAR esp_esperar 30 grep -q "tavro unirse " "$REG_INVITAR"; then
    esc_omitir_si_falta "$REG_INVITAR" "a las invitaciones («tavro invitar»)"
    cat "$REG_INVITAR" >&2
    esc_falla "invitar no mostró el código"
  fi
  CODIGO=$(sed -n 's/.*tavro unirse \([^ ]*\).*/\1/p' "$REG_INVITAR" | head -n1)
}

t0=$(esp_ms)
invitar portatil --nombre portatil --etiquetas laptops
esp_tavro portatil unirse "$CODIGO" --nombre portatil >"$ESP_TMP/unirse-portatil.log" 2>&1 || {
  cat "$ESP_TMP/unirse-portatil.log" >&2
  esc_falla "portatil no pudo unirse con el código"
}
wait "$INVITAR" || esc_falla "invitar terminó con error: $(tail -n1 "$REG_INVITAR")"
grep -q "se unió" "$REG_INVITAR" || esc_falla "invitar no dijo que portatil se unió"
esc_cifra "portatil se unió con su código en $(esc_segundos $(($(esp_ms) - t0))) s"

t0=$(esp_ms)
invitar tele --nombre tele --aprobar
esp_fondo tele "$ESP_TMP/unirse-tele.log" "$ESP_TAVRO" unirse "$CODIGO" --nombre tele --config "$(esp_config tele)"
UNIRSE=$ESP_ULTIMO
ESP_MIENTRAS=$UNIRSE esp_esperar 30 grep -q "Huella de este equipo" "$ESP_TMP/unirse-tele.log" \
  || esc_falla "tele no mostró su huella: $(tail -n1 "$ESP_TMP/unirse-tele.log")"
ESP_MIENTRAS=$INVITAR esp_esperar 60 grep -q "¿Aprobar?" "$REG_INVITAR" || esc_falla "casa no preguntó por la huella"
HUELLA=$(sed -n 's/^Huella de este equipo: //p' "$ESP_TMP/unirse-tele.log")
grep -qF "(huella: $HUELLA)" "$REG_INVITAR" || esc_falla "la huella de la pregunta no es la que muestra tele"
echo s >&7
wait "$UNIRSE" || esc_falla "tele no pudo unirse: $(tail -n1 "$ESP_TMP/unirse-tele.log")"
wait "$INVITAR" || esc_falla "invitar terminó con error: $(tail -n1 "$REG_INVITAR")"
esc_cifra "tele se unió por aprobación en $(esc_segundos $(($(esp_ms) - t0))) s"
esp_tavro casa admin ipv4 portatil auto >/dev/null

for e in casa portatil tele; do esc_servicio "$e"; done
t0=$(esp_ms)
dos_directos() { [ "$(esp_tavro casa estado | grep -c 'directo')" -ge 2 ]; }
esp_esperar 60 dos_directos || esc_falla "casa no ve a los dos en directo: $(esp_tavro casa estado 2>&1)"
esc_cifra "enlaces directos en $(esc_segundos $(($(esp_ms) - t0))) s"
for e in portatil tele; do
  linea=$(esp_tavro casa estado | grep -E "^  $e ")
  grep -q 'directo' <<<"$linea" || esc_falla "$e no está en directo: $linea"
  grep -Eq '[0-9]+([.,][0-9]+)? ?(ms|µs)' <<<"$linea" || esc_falla "$e no muestra su RTT: $linea"
  esc_cifra "casa ve a $e: $linea"
done

# Por nombre (el archivo hosts que escribe el servicio de casa) y por dirección.
por_nombre() { esp_con_hosts casa ping -c1 -W1 portatil.familia.internal; }
esp_esperar 30 por_nombre || esc_falla "el ping a portatil.familia.internal no llegó"
IP6=$(esp_direccion_en_red casa IPv6 portatil)
esp_con_hosts casa getent hosts portatil.familia.internal | grep -qF "$IP6" \
  || esc_falla "portatil.familia.internal no es $IP6"
esc_esperar_ping casa "$IP6" 30
esp_en casa ip -6 route get "$IP6" | grep -q "dev tavro0" || esc_falla "$IP6 no va por la interfaz del túnel"
esc_cifra "ping -6 casa → portatil: $(esp_en casa ping -c 10 -i 0.2 "$IP6" | tail -n1)"
IP4=$(esp_direccion_en_red casa IPv4 portatil)
[ -n "$IP4" ] || esc_falla "portatil no tiene IPv4 en la red"
esc_esperar_ping casa "$IP4" 60
esc_cifra "ping IPv4 casa → portatil: $(esp_en casa ping -c 10 -i 0.2 "$IP4" | tail -n1)"
esc_esperar_ping tele "$(esp_direccion_en_red tele IPv6 casa)" 30
esc_ok "los tres equipos se unieron sin direcciones y hablan por el túnel (IPv6 e IPv4)"
