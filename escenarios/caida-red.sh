#!/usr/bin/env bash
# Caída del proceso de red: kill -9 del `tavro __red` de casa; el servicio lo
# vuelve a lanzar y el tráfico sigue. Dos veces, con las cifras de cada una.
source "$(dirname "$0")/comun.sh"

esp_equipo casa
esp_equipo portatil
esc_red casa portatil
esc_servicio casa
esc_servicio portatil
PORTATIL=$(esp_direccion_en_red casa IPv6 portatil)
esc_esperar_ping casa "$PORTATIL"
for vez in 1 2; do
  viejo=$(esp_pid_de_red casa) || esc_falla "no se encuentra el proceso de red de casa"
  t0=$(esp_ms)
  kill -KILL "$viejo"
  relanzado() { local p; p=$(esp_pid_de_red casa) && [ "$p" != "$viejo" ]; }
  esp_esperar 60 relanzado || esc_falla "el proceso de red no se relanzó en 60 s (vez $vez)"
  t1=$(esp_ms)
  esp_servicio_vivo casa || esc_falla "el servicio de casa murió con su proceso de red"
  esc_esperar_ping casa "$PORTATIL" 60
  t2=$(esp_ms)
  esc_cifra "vez $vez: relanzado a los $(esc_segundos $((t1 - t0))) s, el ping vuelve a los $(esc_segundos $((t2 - t0))) s"
done
esp_tavro casa estado >/dev/null || esc_falla "la API de casa no contesta tras las caídas"
esc_ok "tras dos kill -9 del proceso de red, el servicio lo relanzó y el tráfico siguió"
