#!/usr/bin/env bash
# Suplantación: portatil mete en su túnel 10.000 datagramas hacia casa con
# orígenes falsos (la dirección de tele, otras de la red, de fuera, la propia
# de casa; en IPv6 y en IPv4). Ninguno llega. Los mismos datagramas hechos a
# mano con el origen verdadero de portatil sí llegan: el camino funciona.
source "$(dirname "$0")/comun.sh"
ENVIAR="$(dirname "$0")/enviar-crudo.pl"

for e in casa portatil tele; do esp_equipo "$e"; done
esc_red casa portatil tele
for e in casa portatil tele; do esc_servicio "$e"; done
declare -A IP6=() IP4=()
for e in casa portatil tele; do
  IP6[$e]=$(esp_direccion_en_red casa IPv6 "$e")
  IP4[$e]=$(esp_direccion_en_red casa IPv4 "$e")
done
# Sin el filtro de ruta inversa de casa: lo que tenga que parar los orígenes
# falsos es tavro, no el núcleo.
esp_en casa sh -c 'for f in /proc/sys/net/ipv4/conf/*/rp_filter; do echo 0 >"$f"; done'
esc_esperar_ping portatil "${IP6[casa]}"
esc_esperar_ping portatil "${IP4[casa]}"

# Casa anota el origen de cada datagrama al puerto 5001 y una línea
# «centinela» por cada uno al 5002.
esp_fondo casa "$ESP_TMP/recibidos" perl -MIO::Socket::IP -MIO::Select -e '
  $| = 1;
  my $s = IO::Socket::IP->new(LocalHost => "::", LocalPort => 5001, Proto => "udp", V6Only => 0) or die "$@";
  my $c = IO::Socket::IP->new(LocalHost => "::", LocalPort => 5002, Proto => "udp", V6Only => 0) or die "$@";
  my $sel = IO::Select->new($s, $c);
  while (my @listos = $sel->can_read) {
    for my $x (@listos) {
      defined $x->recv(my $d, 100) or exit;
      (my $h = $x->peerhost) =~ s/^::ffff://;
      print $x == $c ? "centinela\n" : "$h\n";
    }
  }'
esp_esperar 5 esp_en casa sh -c "ss -Huln | grep -q ':5001 ' && ss -Huln | grep -q ':5002 '"

# Tras una tanda, un datagrama con el origen verdadero al 5002 por cada
# familia, repetido hasta que casa anote los dos (como mucho 10 s): van por
# el mismo túnel detrás de la tanda, así que lo que de ella iba a llegar ya
# llegó.
centinelas() { grep -cxF centinela "$ESP_TMP/recibidos" || true; }
esperar_la_tanda() {
  local antes fin
  antes=$(centinelas)
  fin=$(($(date +%s) + 10))
  while [ "$(centinelas)" -lt $((antes + 2)) ]; do
    [ "$(date +%s)" -lt "$fin" ] || esc_falla "los centinelas no llegaron a casa en 10 s"
    echo "${IP6[portatil]}" | esp_en portatil perl "$ENVIAR" "${IP6[casa]}" 5002 >/dev/null
    echo "${IP4[portatil]}" | esp_en portatil perl "$ENVIAR" "${IP4[casa]}" 5002 >/dev/null
    esp_esperar 1 sh -c "[ \"\$(grep -cxF centinela '$ESP_TMP/recibidos')\" -ge $((antes + 2)) ]" || true
  done
}

# Orígenes: N líneas, de la red (prefijo /48 o rango IPv4), de fuera, la de
# tele y la de casa.
origenes6() {
  local prefijo
  prefijo=$(esp_tavro casa red info | sed -n 's/^ *IPv6: *\(.*\)::\/48.*/\1/p')
  awk -v n="$1" -v p="$prefijo" -v t="${IP6[tele]}" -v c="${IP6[casa]}" 'BEGIN {
    srand(6);
    for (i = 0; i < n; i++) {
      k = i % 4
      if (k == 0) print t
      else if (k == 1) printf "%s:%x:%x:%x:%x:%x\n", p, rand() * 65535, rand() * 65535, rand() * 65535, rand() * 65535, rand() * 65535
      else if (k == 2) printf "2001:db8:%x::%x\n", rand() * 65535, rand() * 65535
      else print c
    } }'
}
origenes4() {
  awk -v n="$1" -v t="${IP4[tele]}" -v c="${IP4[casa]}" 'BEGIN {
    srand(4);
    for (i = 0; i < n; i++) {
      k = i % 4
      if (k == 0) print t
      else if (k == 1) printf "10.77.0.%d\n", 2 + int(rand() * 250)
      else if (k == 2) printf "198.51.100.%d\n", 1 + int(rand() * 254)
      else print c
    } }'
}

repetir() { awk -v x="$1" -v n="$2" 'BEGIN { for (i = 0; i < n; i++) print x }'; }
# Testigo: 100 y 100 con el origen verdadero.
repetir "${IP6[portatil]}" 100 | esp_en portatil perl "$ENVIAR" "${IP6[casa]}" 5001 >/dev/null
repetir "${IP4[portatil]}" 100 | esp_en portatil perl "$ENVIAR" "${IP4[casa]}" 5001 >/dev/null
esperar_la_tanda
verdaderos=$(grep -cxF -e "${IP6[portatil]}" -e "${IP4[portatil]}" "$ESP_TMP/recibidos" || true)
[ "$verdaderos" -gt 0 ] || esc_falla "ni los datagramas con el origen verdadero llegan: el camino no sirve para la prueba"
esc_cifra "testigo: $verdaderos de 200 datagramas con el origen verdadero llegaron"

enviados6=$(origenes6 5000 | esp_en portatil perl "$ENVIAR" "${IP6[casa]}" 5001)
enviados4=$(origenes4 5000 | esp_en portatil perl "$ENVIAR" "${IP4[casa]}" 5001)
esperar_la_tanda
falsos=$({ grep -vxF -e "${IP6[portatil]}" -e "${IP4[portatil]}" -e centinela "$ESP_TMP/recibidos" || true; } | wc -l)
esc_cifra "$((enviados6 + enviados4)) datagramas con origen falso enviados ($enviados6 IPv6, $enviados4 IPv4); entregados: $falsos"
[ "$((enviados6 + enviados4))" -eq 10000 ] || esc_falla "no se enviaron los 10.000"
[ "$falsos" -eq 0 ] || esc_falla "llegaron $falsos datagramas con origen falso: $(grep -vxF -e "${IP6[portatil]}" -e "${IP4[portatil]}" -e centinela "$ESP_TMP/recibidos" | sort | uniq -c | head)"
esc_ok "ninguno de los 10.000 datagramas con origen falso llegó a casa"
