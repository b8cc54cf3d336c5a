#!/usr/bin/env bash
# Política: tres equipos (casa «servidores», portatil «laptops», tele
# «clientes»), cada uno escuchando en los puertos 22, 8080 y 9000, y una
# política de tres reglas:
#   laptops → servidores : tcp/22
#   clientes → servidores : tcp/8080
#   * → laptops : tcp/9000
# Desde cada equipo hacia los otros dos, en cada puerto, llega exactamente lo
# que las reglas dejan. Antes de la política (la abierta de la red nueva)
# todo llega: así un «no» es de la política y no de un enlace caído.
source "$(dirname "$0")/comun.sh"

for e in casa portatil tele; do esp_equipo "$e"; done
esc_red casa portatil:laptops tele:clientes
esc_etiquetas casa servidores
for e in casa portatil tele; do esc_servicio "$e"; done
declare -A IP=()
for e in casa portatil tele; do IP[$e]=$(esp_direccion_en_red casa IPv6 "$e"); done
PUERTOS=(22 8080 9000)
for e in casa portatil tele; do
  for p in "${PUERTOS[@]}"; do esp_escuchar "$e" "$p"; done
done

# La tabla que piden las reglas: «desde hacia puerto».
permitido() {
  case "$1 $2 $3" in
    "portatil casa 22" | "tele casa 8080" | "casa portatil 9000" | "tele portatil 9000") return 0 ;;
    *) return 1 ;;
  esac
}
# matriz MODO: compara todas las conexiones con la tabla (MODO «politica») o
# con todo abierto («abierta»); escribe las que no casan en DIFERENCIAS.
matriz() {
  local modo=$1 a b p esperado llega
  DIFERENCIAS=()
  for a in casa portatil tele; do
    for b in casa portatil tele; do
      [ "$a" != "$b" ] || continue
      for p in "${PUERTOS[@]}"; do
        esperado=si
        [ "$modo" = abierta ] || permitido "$a" "$b" "$p" || esperado=no
        llega=no
        esp_conectar "$a" "${IP[$b]}" "$p" && llega=si
        [ "$llega" = "$esperado" ] || DIFERENCIAS+=("$a → $b tcp/$p: llega=$llega, esperado=$esperado")
      done
    done
  done
  [ ${#DIFERENCIAS[@]} -eq 0 ]
}

esp_esperar 60 matriz abierta || esc_falla "con la política abierta no llega todo: ${DIFERENCIAS[*]}"
esc_ok "con la política abierta llegan las 18 conexiones"

t0=$(esp_ms)
esp_tavro casa red politica quitar 1 >/dev/null
esp_tavro casa red politica permitir laptops servidores tcp/22 >/dev/null
esp_tavro casa red politica permitir clientes servidores tcp/8080 >/dev/null
esp_tavro casa red politica permitir '*' laptops tcp/9000 >/dev/null
esp_tavro casa red politica | grep -c ' → ' | grep -qx 3 || esc_falla "la política no tiene tres reglas"
esp_esperar 60 matriz politica || esc_falla "la política no rige 60 s después: ${DIFERENCIAS[*]}"
t1=$(esp_ms)
matriz politica || esc_falla "la política dejó de regir: ${DIFERENCIAS[*]}"
esc_cifra "la política rige en los tres equipos a lo sumo $(esc_segundos $((t1 - t0))) s después del cambio (una pasada de las 18 conexiones tarda $(esc_segundos $(($(esp_ms) - t1))) s)"
esc_ok "4 conexiones permitidas y 14 rechazadas, como dicen las tres reglas, desde cada uno de los tres equipos"
