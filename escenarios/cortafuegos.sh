#!/usr/bin/env bash
# Cortafuegos con dos equipos y los servicios en marcha: casa («servidores»,
# la raíz de la red, donde se cambia la política) y portatil («laptops»).
# Cada uno escucha en tcp/22, tcp/8080, tcp/9000, udp/5000 y udp/5001, y la
# política es:
#   * → * : tcp/22
#   laptops → servidores : tcp/8080
#   * → * : udp/5000
# Por IPv6 y por IPv4, en los dos sentidos, llega exactamente lo que dicen las
# reglas, en TCP y en UDP. Antes de la política (la abierta de la red nueva)
# todo llega: así un «no» es de la política y no de un enlace caído.
#
# Después:
# - una ráfaga de cincuenta conexiones rechazadas hacia casa deja a lo sumo
#   cinco líneas «tavro rechazado» en su registro, y los rechazos que siguen,
#   una más cada seis segundos; la cuenta de la auditoría los tiene todos;
# - `red politica quitar` de la regla tcp/22 rige en cuanto cada servicio
#   aplica la política nueva: en casa, al volver la orden (la orden pide la
#   recarga a su servicio); en portatil, cuando su registro dice que aplicó la
#   versión nueva. Sin esperas fijas: se mira la aplicación en el registro.
source "$(dirname "$0")/comun.sh"

EQUIPOS=(casa portatil)
for e in "${EQUIPOS[@]}"; do esp_equipo "$e"; done
esc_red casa portatil:laptops
esc_etiquetas casa servidores
for e in "${EQUIPOS[@]}"; do esc_servicio "$e"; done
declare -A IP=()
for e in "${EQUIPOS[@]}"; do
  IP[$e-IPv6]=$(esp_direccion_en_red casa IPv6 "$e")
  IP[$e-IPv4]=$(esp_direccion_en_red casa IPv4 "$e")
  [ -n "${IP[$e-IPv6]}" ] && [ -n "${IP[$e-IPv4]}" ] || esc_falla "«$e» no tiene IPv6 e IPv4 en la red"
done
SERVICIOS=(tcp/22 tcp/8080 tcp/9000 udp/5000 udp/5001)
for e in "${EQUIPOS[@]}"; do
  for s in "${SERVICIOS[@]}"; do
    if [ "${s%/*}" = tcp ]; then esp_escuchar "$e" "${s#*/}"; else esp_escuchar_udp "$e" "${s#*/}"; fi
  done
done
registro() { printf '%s/servicio.log' "$(esp_dir "$1")"; }

# ¿Llega desde A al servicio S de B por la familia F?
llega() {
  local a=$1 b=$2 f=$3 s=$4
  if [ "${s%/*}" = tcp ]; then
    esp_conectar "$a" "${IP[$b-$f]}" "${s#*/}"
  else
    esp_conectar_udp "$a" "${IP[$b-$f]}" "${s#*/}"
  fi
}

# La tabla que piden las reglas: «desde hacia servicio». Con QUITADA=si, sin
# la regla tcp/22.
QUITADA=no
permitido() {
  case "$1 $2 $3" in
    *" tcp/22") [ "$QUITADA" = no ] ;;
    "portatil casa tcp/8080" | *" udp/5000") return 0 ;;
    *) return 1 ;;
  esac
}

# comprobar MODO CASO…: cada caso «A B FAMILIA SERVICIO» contra la tabla (MODO
# «politica») o contra todo abierto («abierta»); todos a la vez, cada uno en
# su proceso. Lo permitido que no llega se prueba hasta tres veces (un
# paquete perdido no es la política); lo rechazado, una sola: si llega, la
# política no rige. Los que no casan quedan en DIFERENCIAS.
comprobar() {
  local modo=$1 caso n=0 esperado llega_ a b f s intento pids=()
  shift
  local dir=$ESP_TMP/casos.$RANDOM
  mkdir -p "$dir"
  for caso in "$@"; do
    read -r a b f s <<<"$caso"
    esperado=si
    [ "$modo" = abierta ] || permitido "$a" "$b" "$s" || esperado=no
    (
      llega_=no
      for intento in 1 2 3; do
        if llega "$a" "$b" "$f" "$s"; then llega_=si; break; fi
        [ "$esperado" = si ] || break
      done
      [ "$llega_" = "$esperado" ] || echo "$a → $b $f $s: llega=$llega_, esperado=$esperado" >"$dir/$n"
    ) &
    pids+=($!)
    n=$((n + 1))
  done
  # Solo los casos: los servidores y los servicios también son hijos.
  wait "${pids[@]}"
  DIFERENCIAS=()
  local d
  for d in "$dir"/*; do [ -e "$d" ] && DIFERENCIAS+=("$(cat "$d")"); done
  rm -rf "$dir"
  [ ${#DIFERENCIAS[@]} -eq 0 ]
}

# Todos los casos: los dos sentidos, las dos familias, los cinco servicios.
CASOS=()
for a in "${EQUIPOS[@]}"; do
  for b in "${EQUIPOS[@]}"; do
    [ "$a" != "$b" ] || continue
    for f in IPv6 IPv4; do
      for s in "${SERVICIOS[@]}"; do CASOS+=("$a $b $f $s"); done
    done
  done
done
matriz() { comprobar "$1" "${CASOS[@]}"; }

# La versión de la política que aplicó por última vez el cortafuegos de un
# equipo, según su registro («cortafuegos aplicado … version=N»).
version_aplicada() {
  grep -F 'cortafuegos aplicado' "$(registro "$1")" | sed -n 's/.*version=\([0-9]*\).*/\1/p' | tail -n1
}
# La versión de la última política firmada en casa, según su auditoría
# («política vN: …», que escribe la propia orden).
version_firmada() {
  sed -n 's/.* política v\([0-9]*\): .*/\1/p' "$(esp_dir casa)/auditoria" | tail -n1
}
# ¿Aplicó ya el equipo la versión V (o una posterior)?
aplico() {
  local v
  v=$(version_aplicada "$1")
  [ -n "$v" ] && [ "$v" -ge "$2" ]
}

esp_esperar 60 matriz abierta || esc_falla "con la política abierta no llega todo: ${DIFERENCIAS[*]}"
esc_ok "con la política abierta llegan las ${#CASOS[@]} conexiones TCP y UDP, por IPv6 y por IPv4"

# La política: la orden de la raíz pide la recarga a su servicio, que aplica
# antes de contestar; portatil la aplica cuando le llega la declaración.
t0=$(esp_ms)
esp_tavro casa red politica quitar 1 >/dev/null
esp_tavro casa red politica permitir '*' '*' tcp/22 >/dev/null
esp_tavro casa red politica permitir laptops servidores tcp/8080 >/dev/null
esp_tavro casa red politica permitir '*' '*' udp/5000 >/dev/null
esp_tavro casa red politica | grep -c ' → ' | grep -qx 3 || esc_falla "la política no tiene tres reglas"
V=$(version_firmada)
[ -n "$V" ] || esc_falla "la auditoría de casa no dice qué versión de la política firmó"
aplico casa "$V" || esc_falla "al volver la orden, el cortafuegos de casa no aplicó la v$V"
esp_esperar 60 aplico portatil "$V" || esc_falla "portatil no aplicó la política v$V en 60 s"
esc_cifra "portatil aplica la política v$V $(esc_segundos $(($(esp_ms) - t0))) s después de la primera orden"

# rechazar N CADA: N conexiones desde portatil a tcp/9000 de casa, una cada
# CADA segundos, alternando IPv6 e IPv4, abiertas sin esperar por un solo
# proceso, que las deja en el aire hasta 1,5 s después de la última.
rechazar() {
  esp_en portatil perl -MIO::Socket::IP -e '
    my ($v6, $v4, $n, $cada) = @ARGV; my @s;
    for my $i (1 .. $n) {
      select(undef, undef, undef, $cada) if $i > 1 && $cada > 0;
      push @s, IO::Socket::IP->new(PeerHost => ($i % 2 ? $v6 : $v4), PeerPort => 9000, Blocking => 0);
    }
    select(undef, undef, undef, 1.5);' "${IP[casa-IPv6]}" "${IP[casa-IPv4]}" "$1" "$2"
}
lineas_de_rechazo() { grep -F 'tavro rechazado' "$(registro casa)" || true; }
rechazados() { lineas_de_rechazo | wc -l; }

# La ráfaga, antes de ningún otro rechazo en casa (su cubo está lleno): 50
# conexiones a la vez. El evento llega por NFLOG y se escribe en el hilo que
# lo recibe: se espera, como mucho 5 s, a las cinco líneas del cubo lleno
# (si hubiera más, las horas de abajo lo dicen).
antes=$(rechazados)
lineas_desde_antes() { [ $(($(rechazados) - antes)) -ge "$1" ]; }
rechazar 50 0
esp_esperar 5 lineas_desde_antes 5 || true
en_rafaga=$(($(rechazados) - antes))
esc_cifra "una ráfaga de 50 conexiones rechazadas deja $en_rafaga líneas «tavro rechazado»"
[ "$en_rafaga" -ge 1 ] || esc_falla "la ráfaga no dejó ninguna línea «tavro rechazado»"
[ "$en_rafaga" -le 5 ] || esc_falla "la ráfaga dejó $en_rafaga líneas «tavro rechazado» (a lo sumo 5)"

# Los rechazos siguen, dos por segundo durante 20 s.
SEGUIDOS=40
rechazar "$SEGUIDOS" 0.5
esp_esperar 5 lineas_desde_antes $((en_rafaga + 1)) || true
tras_rafaga=$(($(rechazados) - antes - en_rafaga))
esc_cifra "en los 20 s de rechazos que siguen, $tras_rafaga líneas más"
[ "$tras_rafaga" -ge 1 ] || esc_falla "tras la ráfaga no se registró ningún rechazo más en 20 s"

# Cada línea dice el origen (portatil, por la familia que sea), el protocolo
# y el puerto; y con las horas del registro: la línea 5+k no llega antes de
# 6·k s tras la primera (medio segundo de margen por la escritura).
mal=$(lineas_de_rechazo | tail -n +$((antes + 1)) | grep -vE \
  "origen=Some\((${IP[portatil-IPv6]}|${IP[portatil-IPv4]//./\\.})\) protocolo=Some\(6\) puerto=Some\(9000\)" || true)
[ -z "$mal" ] || esc_falla "líneas de rechazo que no son las de portatil a tcp/9000: $mal"
pronta=$(lineas_de_rechazo | tail -n +$((antes + 1)) | awk '
  { split(substr($1, 12, 12), h, ":"); t = h[1] * 3600 + h[2] * 60 + h[3]
    if (NR == 1) t0 = t; if (t < t0) t += 86400
    k = NR - 5; if (k > 0 && t - t0 < 6 * k - 0.5) { printf "la línea %d a los %.1f s de la primera", NR, t - t0; exit } }')
[ -z "$pronta" ] || esc_falla "más de cinco rechazos más uno cada seis segundos: $pronta"

# Todos los rechazos cuentan, también los que no se registran: la recarga
# (SIGHUP) anota en la auditoría los rechazados desde el último informe.
auditados() {
  grep -F 'paquete(s) rechazados por la política' "$(esp_dir casa)/auditoria" 2>/dev/null |
    awk '{ s += $2 } END { print s + 0 }'
}
recargas() { grep -c 'recargando el estado de disco' "$(registro casa)" || true; }
r0=$(recargas)
recargado() { [ "$(recargas)" -gt "$r0" ]; }
contados() { [ "$(auditados)" -ge $((50 + SEGUIDOS)) ]; }
kill -HUP "${ESP_SERVICIO[casa]}"
esp_esperar 30 recargado || esc_falla "el servicio de casa no se recargó con SIGHUP"
esp_esperar 10 contados ||
  esc_falla "la auditoría cuenta $(auditados) rechazos; hubo al menos $((50 + SEGUIDOS))"
esc_cifra "la auditoría de casa cuenta $(auditados) paquetes rechazados; su registro dice $((en_rafaga + tras_rafaga))"
esc_ok "de una ráfaga de 50 rechazos se registran $en_rafaga, luego uno cada seis segundos; se cuentan todos"

# La política rige por las dos familias, en TCP y en UDP, en los dos sentidos:
# una sola pasada (lo rechazado se prueba una vez).
matriz politica || esc_falla "la política aplicada no rige: ${DIFERENCIAS[*]}"
si=0 no=0
for caso in "${CASOS[@]}"; do
  read -r a b f s <<<"$caso"
  if permitido "$a" "$b" "$s"; then si=$((si + 1)); else no=$((no + 1)); fi
done
esc_ok "$si conexiones permitidas y $no rechazadas, como dicen las tres reglas, por IPv6 y por IPv4, en TCP y en UDP"

# Se quita la regla tcp/22. Casa la aplica antes de que vuelva la orden;
# portatil, en su recarga con la declaración nueva.
N=$(esp_tavro casa red politica | sed -n 's|^ *\([0-9]*\)\. \* → \* : tcp/22$|\1|p')
[ -n "$N" ] || esc_falla "«red politica» no muestra la regla tcp/22"
t0=$(esp_ms)
esp_tavro casa red politica quitar "$N" >/dev/null
t_casa=$(esp_ms)
V2=$(version_firmada)
[ "$V2" -gt "$V" ] || esc_falla "«red politica quitar $N» no firmó una versión nueva"
aplico casa "$V2" || esc_falla "al volver «red politica quitar $N», el cortafuegos de casa no aplicó la v$V2"
QUITADA=si
comprobar politica "portatil casa IPv6 tcp/22" "portatil casa IPv4 tcp/22" \
  "portatil casa IPv6 tcp/8080" "portatil casa IPv4 tcp/8080" ||
  esc_falla "en casa, al volver la orden: ${DIFERENCIAS[*]}"
esc_cifra "casa aplica la v$V2 sin la regla en $(esc_segundos $((t_casa - t0))) s (lo que tarda la orden, con la recarga de su servicio)"
esp_esperar 60 aplico portatil "$V2" || esc_falla "portatil no aplicó la política v$V2 en 60 s"
t_portatil=$(esp_ms)
comprobar politica "casa portatil IPv6 tcp/22" "casa portatil IPv4 tcp/22" \
  "casa portatil IPv6 udp/5000" "casa portatil IPv4 udp/5000" ||
  esc_falla "en portatil, tras aplicar la v$V2: ${DIFERENCIAS[*]}"
esc_cifra "portatil aplica la v$V2 $(esc_segundos $((t_portatil - t0))) s después de la orden"
matriz politica || esc_falla "sin la regla tcp/22, la política no rige: ${DIFERENCIAS[*]}"
esc_ok "«red politica quitar» rige en cada equipo en cuanto su servicio aplica la versión nueva"
