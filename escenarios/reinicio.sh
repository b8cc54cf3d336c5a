#!/usr/bin/env bash
# Reinicio: parar (SIGTERM) y volver a arrancar el servicio de casa conserva
# su red (mismo id, mismas direcciones) y los enlaces vuelven.
source "$(dirname "$0")/comun.sh"

esp_equipo casa
esp_equipo portatil
esc_red casa portatil
esc_servicio casa
esc_servicio portatil
ID=$(esp_tavro casa red info | sed -n 's/^ *id: *//p')
CASA=$(esp_direccion_en_red casa IPv6)
PORTATIL=$(esp_direccion_en_red casa IPv6 portatil)
esc_esperar_ping casa "$PORTATIL"
for vez in 1 2; do
  t0=$(esp_ms)
  esp_parar_servicio casa
  esp_en casa ip link show tavro0 >/dev/null 2>&1 && esc_falla "la interfaz sigue tras parar el servicio"
  esp_pid_de_red casa >/dev/null && esc_falla "el proceso de red sigue tras parar el servicio"
  t1=$(esp_ms)
  esc_servicio casa
  [ "$(esp_tavro casa red info | sed -n 's/^ *id: *//p')" = "$ID" ] || esc_falla "la red cambió al reiniciar"
  [ "$(esp_direccion_en_red casa IPv6)" = "$CASA" ] || esc_falla "la dirección de casa cambió al reiniciar"
  esc_esperar_ping casa "$PORTATIL" 60
  esc_esperar_ping portatil "$CASA" 30
  esc_cifra "vez $vez: parado en $(esc_segundos $((t1 - t0))) s; enlace de vuelta $(esc_segundos $(($(esp_ms) - t1))) s tras arrancar"
done
esc_ok "parar y arrancar el servicio conserva la red y los enlaces vuelven"
