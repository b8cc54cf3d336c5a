#!/usr/bin/env bash
# Tras NAT: casa y portatil, cada uno detrás de su router con
# enmascaramiento, sin ninguna dirección del otro; un nexo-relay en la red de
# fuera, nombrado en la red. El enlace sube por el relay y el ping pasa por
# él; después pasa a directo (la perforación de los dos NAT) y el ping va por
# ahí. Para que el tramo por el relay se vea, el UDP entre los dos routers
# está cortado al arrancar y mientras dura el ping por el relay (unos 5 s: la
# primera perforación ya acabó sin llegar); al quitar el corte, el transporte
# vuelve a perforar por su cuenta y el enlace pasa a directo.
# Uso: nat.sh PROGRAMA [NEXO_RELAY].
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
# El corte: r1 no deja salir UDP hacia la WAN de r2, y lo que r2 mande sin
# que casa lo pidiera se queda en el filtro de entrada de r1. El relay (TCP,
# y la observación UDP hacia él) sigue abierto.
esp_en r1 nft -f - <<FIN
table ip corte {
  chain paso {
    type filter hook forward priority filter - 10; policy accept;
    ip daddr $(esp_ip4 r2) meta l4proto udp drop
  }
}
FIN

esp_tavro casa red crear familia --equipo casa --ipv4 10.77.0.0/24 >/dev/null 2>&1
id=$(esp_tavro portatil llave 2>/dev/null)
esp_tavro casa red emitir "$id" --nombre portatil --salida "$ESP_TMP/portatil.tavro" >/dev/null
esp_tavro portatil red importar "$ESP_TMP/portatil.tavro" >/dev/null
esp_tavro casa red politica relay "$URL" >/dev/null

camino() { esp_tavro casa equipos 2>/dev/null | grep -w portatil; }
por_relay() { camino | grep -qi relay; }
directo() { camino | grep -qi directo; }
# La media del RTT de 20 pings en 5 s, en ms.
rtt() { esp_en casa ping -c20 -i0.25 -W1 "$1" 2>/dev/null | awk -F/ '/^rtt/ { print $5 }'; }
# espera_camino SEGUNDOS PRUEBA: los ms hasta que PRUEBA se cumple, mirando
# cada 0,2 s; vacío si no se cumplió en ese tiempo.
espera_camino() {
  local fin=$(($(esp_ms) + $1 * 1000))
  while [ "$(esp_ms)" -lt "$fin" ]; do
    if "$2"; then esp_ms; return; fi
    sleep 0.2
  done
}

t0=$(esp_ms)
esc_servicio casa
esc_servicio portatil
PORTATIL=$(esp_direccion_en_red casa IPv6 portatil)
t_relay=$(espera_camino 60 por_relay)
[ -n "$t_relay" ] || esc_falla "el enlace no subió por el relay en 60 s: $(camino)"
esc_esperar_ping casa "$PORTATIL" 30
rtt_relay=$(rtt "$PORTATIL")
[ -n "$rtt_relay" ] || esc_falla "el ping por el relay no pasa"
por_relay || esc_falla "con el paso directo cortado, el camino no es el del relay: $(camino)"
esc_cifra "por el relay a los $(esc_segundos $((t_relay - t0))) s del arranque; RTT medio del ping por el relay: $rtt_relay ms"

esp_en r1 nft delete table ip corte
t_abierto=$(esp_ms)
t_directo=$(espera_camino 90 directo)
[ -n "$t_directo" ] || esc_falla "el enlace no pasó a directo en 90 s tras abrir el paso: $(camino)"
esc_esperar_ping casa "$PORTATIL" 30
rtt_directo=$(rtt "$PORTATIL")
[ -n "$rtt_directo" ] || esc_falla "el ping directo no pasa"
directo || esc_falla "el camino dejó de ser directo tras el ping: $(camino)"
esc_cifra "directo a los $(esc_segundos $((t_directo - t_abierto))) s de abrir el paso ($(esc_segundos $((t_directo - t0))) s del arranque); RTT medio del ping directo: $rtt_directo ms"
esc_ok "tras dos NAT el enlace subió por el relay, el ping pasó por él, y luego pasó a directo con el ping por ahí"
