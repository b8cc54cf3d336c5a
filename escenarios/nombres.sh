#!/usr/bin/env bash
# Nombres con los servicios en marcha: el servidor de nombres del proceso de
# red contesta por el dominio de la red en la dirección 53 del prefijo de la
# red (AAAA y A de un miembro, nada para un nombre de fuera), y el bloque del
# archivo hosts que escribe el servicio resuelve al otro equipo.
source "$(dirname "$0")/comun.sh"
command -v dig >/dev/null || esc_omitir "falta dig (dnsutils)"

esp_equipo casa
esp_equipo portatil
esc_red casa portatil
esc_servicio casa
esc_servicio portatil
PREFIJO=$(esp_tavro casa red info | sed -n 's|^ *IPv6: *\(.*\)::/48$|\1|p')
[ -n "$PREFIJO" ] || esc_falla "«red info» no da el prefijo de la red"
DNS="$PREFIJO::53"
P6=$(esp_direccion_en_red casa IPv6 portatil)
P4=$(esp_direccion_en_red casa IPv4 portatil)
esc_esperar_ping casa "$P6"

pregunta() { esp_en casa dig +time=2 +tries=3 @"$DNS" "$@"; }
t0=$(esp_ms)
aaaa=$(pregunta +short AAAA portatil.familia.internal)
esc_cifra "AAAA contestada en $(($(esp_ms) - t0)) ms por $DNS"
[ "$aaaa" = "$P6" ] || esc_falla "AAAA de portatil: «$aaaa», se esperaba $P6"
if [ -n "$P4" ]; then
  a=$(pregunta +short A portatil.familia.internal)
  [ "$a" = "$P4" ] || esc_falla "A de portatil: «$a», se esperaba $P4"
fi
fuera=$(pregunta AAAA ejemplo.org)
estado=$(printf '%s\n' "$fuera" | sed -n 's/.*status: \([A-Z]*\).*/\1/p')
[ -n "$estado" ] || esc_falla "el servidor de nombres no contestó a un nombre de fuera: $fuera"
[ -z "$(pregunta +short AAAA ejemplo.org)" ] || esc_falla "un nombre de fuera del dominio tuvo respuesta"
esc_cifra "un nombre de fuera del dominio: $estado, sin direcciones"

esp_con_hosts casa getent hosts portatil.familia.internal | grep -qF "$P6" \
  || esc_falla "getent no resuelve portatil.familia.internal con el archivo hosts del servicio"
esc_ok "el servidor de nombres de la red y el archivo hosts resuelven a los miembros"
