#!/usr/bin/env bash
# Revocación: con tele hablando con casa, `tavro revocar tele --si` en casa
# la deja fuera. Sus paquetes dejan de llegar antes de 60 s desde la orden
# (la cifra se imprime), y portatil sigue hablando con casa.
source "$(dirname "$0")/comun.sh"

for e in casa portatil tele; do esp_equipo "$e"; done
esc_red casa portatil tele
for e in casa portatil tele; do esc_servicio "$e"; done
CASA=$(esp_direccion_en_red casa IPv6)
TELE=$(esp_direccion_en_red casa IPv6 tele)
esc_esperar_ping tele "$CASA"
esc_esperar_ping portatil "$CASA"
# casa escucha en UDP y cuenta lo que le llega de tele por el túnel.
esp_fondo casa "$ESP_TMP/udp.log" perl -MIO::Socket::IP -MTime::HiRes=time -e '
  $| = 1;
  my $s = IO::Socket::IP->new(LocalHost => "::", LocalPort => 5000, Proto => "udp") or die "$@";
  while (defined $s->recv(my $d, 100)) { printf "%d %s\n", time * 1000, $s->peerhost; }'
esp_fondo tele /dev/null perl -MIO::Socket::IP -MTime::HiRes=sleep -e '
  my $s = IO::Socket::IP->new(PeerHost => $ARGV[0], PeerPort => 5000, Proto => "udp") or die "$@";
  while (1) { $s->send("x"); sleep 0.05; }' "$CASA"
esp_esperar 10 grep -qF "$TELE" "$ESP_TMP/udp.log" || esc_falla "los datagramas de tele no llegan a casa"

t0=$(esp_ms)
esp_tavro casa revocar tele --si >/dev/null || esc_falla "revocar tele falló"
# Cortada: ni el ping ni los datagramas de tele llegan durante 2 s seguidos.
cortada() {
  local antes
  esc_ping tele "$CASA" && return 1
  antes=$(wc -l <"$ESP_TMP/udp.log")
  sleep 2
  [ "$(wc -l <"$ESP_TMP/udp.log")" -eq "$antes" ]
}
esp_esperar 60 cortada || esc_falla "tele sigue llegando a casa 60 s después de la revocación"
t1=$(esp_ms)
ultimo=$(grep -F "$TELE" "$ESP_TMP/udp.log" | tail -n1 | cut -d' ' -f1)
[ $((ultimo - t0)) -le 60000 ] || esc_falla "el último datagrama de tele llegó $((ultimo - t0)) ms después de la orden"
esc_cifra "el último datagrama de tele llegó a casa $(esc_segundos $((ultimo - t0))) s después de la orden de revocación"
esc_cifra "tele cortada (ping y datagramas sin llegar 2 s seguidos) a los $(esc_segundos $((t1 - t0))) s"
esc_ping portatil "$CASA" || esc_esperar_ping portatil "$CASA" 10
esp_servicio_vivo tele && esc_cifra "el servicio de tele sigue en marcha" || esc_cifra "el servicio de tele se paró"
esc_ok "tele quedó fuera antes de 60 s y portatil sigue hablando con casa"
