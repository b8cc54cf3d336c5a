#!/usr/bin/env bash
# Rotación: `tavro red rotar --excluir tele --si` en casa lleva a casa y a
# portatil a la red nueva, con direcciones nuevas y el ping entre ellos
# funcionando; tele se queda fuera y no llega a ninguna de las dos.
source "$(dirname "$0")/comun.sh"

for e in casa portatil tele; do esp_equipo "$e"; done
esc_red casa portatil tele
for e in casa portatil tele; do esc_servicio "$e"; done
ID_VIEJO=$(esp_tavro casa red info | sed -n 's/^ *id: *//p')
CASA_VIEJA=$(esp_direccion_en_red casa IPv6)
PORTATIL_VIEJA=$(esp_direccion_en_red casa IPv6 portatil)
esc_esperar_ping casa "$PORTATIL_VIEJA"
esc_esperar_ping tele "$CASA_VIEJA"

t0=$(esp_ms)
esp_tavro casa red rotar --excluir tele --si >"$ESP_TMP/rotar.log" 2>&1 || esc_falla "red rotar falló: $(tail -n1 "$ESP_TMP/rotar.log")"
ID_NUEVO=$(sed -n 's/.*id nuevo \([0-9a-f]*\).*/\1/p' "$ESP_TMP/rotar.log")
[ -n "$ID_NUEVO" ] && [ "$ID_NUEVO" != "$ID_VIEJO" ] || esc_falla "red rotar no dio un id nuevo"
en_la_nueva() { [ "$(esp_tavro "$1" red info 2>/dev/null | sed -n 's/^ *id: *//p')" = "$ID_NUEVO" ]; }
for e in casa portatil; do
  esp_esperar 60 en_la_nueva "$e" || esc_falla "$e no pasó a la red nueva en 60 s"
done
esc_cifra "casa y portatil en la red nueva $(esc_segundos $(($(esp_ms) - t0))) s después de la orden"
CASA_NUEVA=$(esp_direccion_en_red casa IPv6)
PORTATIL_NUEVA=$(esp_direccion_en_red casa IPv6 portatil)
[ "$CASA_NUEVA" != "$CASA_VIEJA" ] && [ "$PORTATIL_NUEVA" != "$PORTATIL_VIEJA" ] || esc_falla "las direcciones no cambiaron"
esp_tavro casa red info | grep -qE '^\*? *tele ' && esc_falla "tele está en la red nueva"
esc_esperar_ping casa "$PORTATIL_NUEVA" 60
esc_esperar_ping portatil "$CASA_NUEVA" 30
esc_cifra "ping por la red nueva $(esc_segundos $(($(esp_ms) - t0))) s después de la orden"
en_la_nueva tele && esc_falla "tele pasó a la red nueva"
for d in "$CASA_NUEVA" "$PORTATIL_NUEVA" "$CASA_VIEJA" "$PORTATIL_VIEJA"; do
  esc_ping tele "$d" && esc_falla "tele llega a $d tras la rotación"
done
esc_ok "casa y portatil pasaron a la red nueva ($CASA_NUEVA, $PORTATIL_NUEVA) y tele se quedó fuera"
