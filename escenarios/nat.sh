#!/usr/bin/env bash
# Tras NAT: casa y portatil, cada uno detrás de su router con
# enmascaramiento, sin ninguna dirección del otro; un nexo-relay en la red de
# fuera, nombrado en la red. El enlace sube primero por el relay y el ping
# pasa por él; después se mira si pasa a directo (perforación de los NAT).
# Con el programa entero ese paso aún no ocurre: se dice como cifra y no
# hace fallar el escenario. Uso: nat.sh PROGRAMA [NEXO_RELAY].
source "$(dirname "$0")/comun.sh"
RELAY=${2:-}
[ -n "$RELAY" ] && [ -x "$RELAY" ] || esc_omitir "espera a los relays (no hay programa nexo-relay en esta compilación)"

esp_equipo relay
esp_router r1 21
esp_router r2 22
esp_equipo casa --tras r1
esp_equipo portatil --tras r2
esp_fondo relay "$ESP_TMP/relay.log" "$RELAY" --escuchar 0.0.0.0 --puerto 8443
esp_esperar 10 esp_en relay sh -c "ss -Htln | grep -q ':8443 '" || esc_falla "nexo-relay no escucha: $(tail -n3 "$ESP_TMP/relay.log")"
URL="http://$(esp_ip4 relay):8443/"
for e in casa portatil; do
  printf 'relay = %s\ndescubrimiento = no\n' "$URL" >>"$(esp_config "$e")"
done

esp_tavro casa red crear familia --equipo casa --ipv4 10.77.0.0/24 >/dev/null 2>&1
id=$(esp_tavro portatil llave 2>/dev/null)
esp_tavro casa red emitir "$id" --nombre portatil --salida "$ESP_TMP/portatil.tavro" >/dev/null
esp_tavro portatil red importar "$ESP_TMP/portatil.tavro" >/dev/null
esp_tavro casa red politica relay "$URL" >/dev/null

t0=$(esp_ms)
esc_servicio casa
esc_servicio portatil
PORTATIL=$(esp_direccion_en_red casa IPv6 portatil)
camino() { esp_tavro casa equipos 2>/dev/null | grep -w portatil; }
por_relay() { camino | grep -qi relay; }
directo() { camino | grep -qi directo; }
# El primer camino puede ser ya el directo si la perforación gana a la
# observación: se mira cada 0,2 s y se apunta cuándo se vio cada uno.
t_relay= t_directo=
fin=$(($(esp_ms) + 90000))
while [ "$(esp_ms)" -lt "$fin" ]; do
  if [ -z "$t_relay" ] && por_relay; then t_relay=$(esp_ms); fi
  if directo; then t_directo=$(esp_ms); break; fi
  sleep 0.2
done
[ -n "$t_relay" ] || esc_falla "el enlace no subió por el relay: $(camino)"
esc_cifra "por el relay a los $(esc_segundos $((t_relay - t0))) s del arranque"
esc_esperar_ping casa "$PORTATIL" 30
esc_cifra "el ping pasa con el camino: $(camino)"
if [ -n "$t_directo" ]; then
  esc_cifra "directo a los $(esc_segundos $((t_directo - t0))) s del arranque"
  esc_ok "tras dos NAT el enlace subió por el relay y pasó a directo"
else
  esc_cifra "sin paso a directo en 90 s (la perforación con el programa entero está pendiente): $(camino)"
  esc_ok "tras dos NAT el enlace subió por el relay y el ping pasa por él"
fi
