#!/usr/bin/env bash
# Caída durante una escritura del estado: `red politica permitir` se mata con
# SIGKILL en muchos puntos de su vida, concentrados alrededor del momento en
# que guarda el estado. Tras cada muerte el archivo de estado es el anterior
# o el nuevo, entero (nunca uno a medias), y la orden siguiente lo lee y
# escribe sobre él. No necesita el servicio.
source "$(dirname "$0")/comun.sh"

esp_equipo casa
esp_tavro casa red crear familia --equipo casa --ipv4 10.77.0.0/24 >/dev/null 2>&1
CARPETA=$(esp_dir casa)/datos/redes/familia
ESTADO=$CARPETA/estado
NS=$(esp_ns casa)
CONFIG=$(esp_config casa)
[ -f "$ESTADO" ] || esc_falla "red crear no dejó $ESTADO"

# Una regla nueva por vuelta, con su propio puerto: así se sabe si el estado
# que quedó es el nuevo.
PUERTO=1000
regla() { printf 'tcp/%d' "$PUERTO"; }
orden_de_regla() { ip netns exec "$NS" "$ESP_TAVRO" red politica permitir '*' '*' "$(regla)" --config "$CONFIG"; }
politica() { esp_tavro casa red politica 2>/dev/null; }

# Lo que tarda una vuelta entera, sin matarla: la mediana de tres.
duraciones=()
for _ in 1 2 3; do
  PUERTO=$((PUERTO + 1))
  t0=$(date +%s%N)
  orden_de_regla >/dev/null 2>&1 || esc_falla "red politica permitir no fue bien sin matarla"
  duraciones+=($((($(date +%s%N) - t0) / 1000)))
done
DURACION=$(printf '%s\n' "${duraciones[@]}" | sort -n | sed -n 2p)
esc_cifra "una orden entera tarda $((DURACION / 1000)) ms"

antes=0 durante=0 despues=0 rotos=0
# vuelta RETRASO_US: lanza la orden, la mata tras RETRASO_US y clasifica lo
# que queda. Devuelve 0 si el estado quedó nuevo, 1 si quedó el anterior.
vuelta() {
  local retraso=$1 previo pid temporal r
  PUERTO=$((PUERTO + 1))
  previo=$(sha256sum <"$ESTADO")
  ip netns exec "$NS" "$ESP_TAVRO" red politica permitir '*' '*' "$(regla)" --config "$CONFIG" >/dev/null 2>&1 &
  pid=$!
  sleep "$(awk -v us="$retraso" 'BEGIN { printf "%.6f", us / 1000000 }')"
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  temporal=$(find "$CARPETA" -maxdepth 1 -name "estado.tmp$pid" | head -n1)
  [ -s "$ESTADO" ] || esc_falla "tras matar a los $retraso µs el estado está vacío o no existe"
  # El estado que quedó lo lee la orden siguiente, sea cual sea.
  r=$(politica) || esc_falla "tras matar a los $retraso µs el estado no se lee: $(esp_tavro casa red politica 2>&1 | tail -n1)"
  if [ "$(sha256sum <"$ESTADO")" = "$previo" ]; then
    if [ -n "$temporal" ]; then durante=$((durante + 1)); else antes=$((antes + 1)); fi
    return 1
  fi
  grep -qF ": $(regla)" <<<"$r" || esc_falla "tras matar a los $retraso µs el estado cambió pero no tiene la regla nueva"
  despues=$((despues + 1))
  return 0
}

# Primero se busca el instante en que el estado nuevo aparece (bisección);
# luego se mata en muchos puntos alrededor de él y a lo largo de toda la orden.
bajo=0 alto=$((DURACION * 2))
for _ in $(seq 1 10); do
  medio=$(((bajo + alto) / 2))
  if vuelta "$medio"; then alto=$medio; else bajo=$medio; fi
done
esc_cifra "el estado nuevo aparece hacia los $((alto / 1000)) ms"
for i in $(seq 0 39); do
  vuelta $((alto - 25000 + i * 750)) || true
done
for i in $(seq 0 14); do
  vuelta $((DURACION * i / 15)) || true
done
TOTAL=$((antes + durante + despues))
esc_cifra "$TOTAL muertes: $antes antes de escribir, $durante con el temporal a medias, $despues con el estado nuevo; 0 estados rotos"
[ "$despues" -gt 0 ] && [ $((antes + durante)) -gt 0 ] || esc_falla "las muertes no cayeron a los dos lados de la escritura"

# Tras todas las muertes, otra orden entera escribe sobre lo que quedó.
PUERTO=$((PUERTO + 1))
orden_de_regla >/dev/null 2>&1 || esc_falla "la orden tras las muertes no fue bien"
politica | grep -qF ": $(regla)" || esc_falla "la orden tras las muertes no dejó su regla"
esp_tavro casa red info >/dev/null || esc_falla "red info no lee el estado final"
esc_ok "cada muerte dejó el estado anterior o el nuevo, entero, y la orden siguiente lo leyó"

# El arranque siguiente del servicio también lo lee.
if esp_servicio casa; then
  esp_tavro casa estado >/dev/null || esc_falla "el servicio arrancó pero no contesta"
  esc_ok "el servicio arrancó con el estado que quedó"
else
  grep -q "aún no está disponible" "$(esp_dir casa)/servicio.log" || esc_falla "el servicio no arrancó con el estado que quedó"
  printf '[%s] (el arranque del servicio espera a «tavro arrancar»)\n' "$ESC_NOMBRE"
fi
