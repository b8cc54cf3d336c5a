# Biblioteca de los guiones que montan redes enteras de equipos de verdad en
# espacios de red: la demostración (scripts/demo) y las pruebas de escenario
# (escenarios/). Se carga con `source`; quien la carga pone `set -euo pipefail`.
#
# Cada equipo es un espacio de red con su carpeta de datos y su archivo de
# configuración en una carpeta temporal: nada toca /etc ni /var del equipo
# anfitrión, ni su espacio de red (el puente de la LAN vive en un espacio
# propio). Al salir, por error, por Ctrl-C o por SIGTERM se matan los
# procesos que quedan en los espacios, se borran los espacios y la carpeta.
#
#   source scripts/lib/espacios.sh
#   esp_necesita_root 1             # sin root: el aviso y salida 1 (77 en las pruebas)
#   esp_iniciar build/demo/src/tavro
#   esp_equipo casa; esp_equipo tele
#   esp_orden casa red crear familia --ipv4 10.77.0.0/24
#   esp_servicio casa
#   esp_mostrar casa ping -c1 tele.familia.internal

ESP_LAN_V4=192.168.77
ESP_LAN_V6=fd77:7700:0:1
ESP_PUERTO=7700
ESP_FRASE_POR_OMISION="frase de los espacios de prueba"
ESP_PREFIJO=
ESP_TMP=
ESP_TAVRO=
ESP_LIMPIO=0
ESP_SIGUIENTE=10
ESP_ULTIMO=
ESP_ESPACIOS=()
ESP_PIDS=()
declare -A ESP_DIR=() ESP_NS=() ESP_IP4=() ESP_IP6=() ESP_SERVICIO=()

esp_paso() { printf '\n\033[1m== %s\033[0m\n' "$*"; }
esp_nota() { printf '   %s\n' "$*"; }
esp_falla() { printf '\033[31merror:\033[0m %s\n' "$*" >&2; exit 1; }

# Sin root no hay espacios de red: el aviso y el código dado (1 en la
# demostración; 77, «omitida» para ctest, en las pruebas).
esp_necesita_root() {
  local codigo=${1:-1}
  if [ "$(id -u)" -ne 0 ]; then
    echo "$0 necesita root: crea espacios de red, interfaces y reglas de nftables (ejecútalo con sudo)" >&2
    exit "$codigo"
  fi
  command -v ip >/dev/null || { echo "falta «ip» (iproute2)" >&2; exit "$codigo"; }
}

# esp_iniciar PROGRAMA: la carpeta temporal, las trampas y la LAN (un puente
# en su propio espacio de red).
esp_iniciar() {
  # readlink -f falla si falta la carpeta: sin el «|| true» set -e saldría
  # sin decir nada.
  ESP_TAVRO=$(readlink -f "$1" || true)
  [ -n "$ESP_TAVRO" ] && [ -x "$ESP_TAVRO" ] || esp_falla "no existe el programa $1"
  ESP_PREFIJO="tv$$"
  _esp_restos
  ESP_TMP=$(mktemp -d "/tmp/tavro-espacios-$$.XXXXXX")
  chmod 0755 "$ESP_TMP"
  trap 'esp_limpiar' EXIT
  trap 'esp_limpiar; exit 130' INT
  trap 'esp_limpiar; exit 143' TERM
  export TAVRO_FRASE=${TAVRO_FRASE:-$ESP_FRASE_POR_OMISION}
  _esp_espacio lan
  ip -n "$(esp_ns lan)" link add br0 type bridge
  ip -n "$(esp_ns lan)" link set br0 up
}

# Los restos de una ejecución anterior de esta biblioteca que murió sin
# limpiar (un SIGKILL, el plazo de ctest): espacios «tvPID-…» y carpetas
# «tavro-espacios-PID.…» cuyo PID ya no vive.
_esp_restos() {
  local ns pid carpeta p
  for ns in $(ip netns list | awk '{print $1}' | grep -E '^tv[0-9]+-'); do
    pid=${ns#tv}
    pid=${pid%%-*}
    kill -0 "$pid" 2>/dev/null && continue
    for p in $(ip netns pids "$ns" 2>/dev/null); do kill -KILL "$p" 2>/dev/null; done
    ip netns del "$ns" 2>/dev/null || true
  done
  for carpeta in /tmp/tavro-espacios-*.*; do
    [ -d "$carpeta" ] || continue
    pid=${carpeta#/tmp/tavro-espacios-}
    pid=${pid%%.*}
    kill -0 "$pid" 2>/dev/null || rm -rf "$carpeta"
  done
}

esp_ns() { printf '%s-%s' "$ESP_PREFIJO" "$1"; }
esp_dir() { printf '%s' "${ESP_DIR[$1]}"; }
esp_config() { printf '%s/tavro.conf' "${ESP_DIR[$1]}"; }
esp_ip4() { printf '%s' "${ESP_IP4[$1]}"; }
esp_ip6() { printf '%s' "${ESP_IP6[$1]}"; }

# Crea el espacio de red de NOMBRE y lo apunta para la limpieza (sin
# subshell: la lista es de este proceso).
_esp_espacio() {
  local ns
  ns=$(esp_ns "$1")
  ip netns add "$ns"
  ESP_ESPACIOS+=("$ns")
  ip -n "$ns" link set lo up
  # Sin detección de duplicados: las direcciones IPv6 sirven al instante.
  ip netns exec "$ns" sysctl -qw net.ipv6.conf.all.accept_dad=0 net.ipv6.conf.default.accept_dad=0
}

# _esp_a_la_lan ESPACIO NOMBRE_CORTO: una veth del espacio («lan0» dentro) al puente.
_esp_a_la_lan() {
  local ns=$1 corto=$2 lan
  lan=$(esp_ns lan)
  ip link add lan0 netns "$ns" type veth peer name "$corto" netns "$lan"
  ip -n "$lan" link set "$corto" master br0 up
  ip -n "$ns" link set lan0 up
}

# esp_equipo NOMBRE [--tras ROUTER]: un equipo con su espacio, su carpeta de
# datos y su configuración. En la LAN recibe 192.168.77.N y fd77:7700:0:1::N;
# tras un router, la red privada de ese router y la salida por él.
esp_equipo() {
  local nombre=$1 router=${3:-} ns dir n
  _esp_espacio "$nombre"
  ns=$(esp_ns "$nombre")
  n=$ESP_SIGUIENTE
  ESP_SIGUIENTE=$((n + 1))
  if [ -z "$router" ]; then
    _esp_a_la_lan "$ns" "e$n"
    ESP_IP4[$nombre]=$ESP_LAN_V4.$n
    ESP_IP6[$nombre]=$ESP_LAN_V6::$n
    ip -n "$ns" addr add "${ESP_IP4[$nombre]}/24" dev lan0
    ip -n "$ns" addr add "${ESP_IP6[$nombre]}/64" dev lan0
  else
    local rns privada
    rns=$(esp_ns "$router")
    privada=${ESP_IP4[$router-privada]}
    ip link add lan0 netns "$ns" type veth peer name "p$n" netns "$rns"
    ip -n "$rns" addr add "$privada.1/24" dev "p$n"
    ip -n "$rns" link set "p$n" up
    ip -n "$ns" link set lan0 up
    ESP_IP4[$nombre]=$privada.2
    ip -n "$ns" addr add "${ESP_IP4[$nombre]}/24" dev lan0
    ip -n "$ns" route add default via "$privada.1"
  fi
  ESP_NS[$nombre]=$ns
  dir=$ESP_TMP/$nombre
  mkdir -m 0700 "$dir"
  ESP_DIR[$nombre]=$dir
  printf '127.0.0.1\tlocalhost\n::1\tlocalhost\n' >"$dir/hosts"
  # El archivo lo lee un proceso con privilegios: de root y solo suyo.
  (umask 077 && cat >"$dir/tavro.conf" <<FIN
# Equipo «$nombre» de los espacios de prueba: todo en su carpeta.
directorio = $dir/datos
registro = $dir/registro
auditoria = $dir/auditoria
api = $dir/tavro.sock
hosts = $dir/hosts
puerto = $ESP_PUERTO
FIN
  )
}

# esp_router NOMBRE N: un router con su WAN en la LAN (192.168.77.N) y una
# red privada 10.N.0.0/24 detrás, con enmascaramiento de nftables. Como el de
# cualquier casa, tira lo que le llega por la WAN para él mismo sin que lo
# pidiera. Eso importa para atravesarlo: sin ese filtro, el primer paquete
# UDP del otro lado que llega antes que la salida del equipo de dentro hacia
# él se queda en conntrack como una entrada hacia el propio router, que ocupa
# el puerto del enmascaramiento; la salida del equipo toma entonces otro
# puerto y los dos lados se cierran el paso el uno al otro.
esp_router() {
  local nombre=$1 n=$2 ns
  _esp_espacio "$nombre"
  ns=$(esp_ns "$nombre")
  _esp_a_la_lan "$ns" "r$n"
  ESP_IP4[$nombre]=$ESP_LAN_V4.$n
  ESP_IP4[$nombre-privada]=10.$n.0
  ip -n "$ns" addr add "${ESP_IP4[$nombre]}/24" dev lan0
  ip netns exec "$ns" sysctl -qw net.ipv4.ip_forward=1
  ip netns exec "$ns" nft -f - <<FIN
table ip nat {
  chain postrouting {
    type nat hook postrouting priority srcnat; policy accept;
    oifname "lan0" masquerade
  }
}
table ip filtro {
  chain input {
    type filter hook input priority filter; policy accept;
    iifname "lan0" ct state != { established, related } drop
  }
  chain forward {
    type filter hook forward priority filter; policy drop;
    ct state established,related accept
    iifname != "lan0" accept
  }
}
FIN
}

# esp_en EQUIPO ORDEN…: la orden dentro del espacio del equipo, sin mostrarla.
esp_en() {
  local ns
  ns=$(esp_ns "$1")
  shift
  ip netns exec "$ns" "$@"
}

# esp_tavro EQUIPO ARGUMENTOS…: tavro en el equipo, con su configuración.
esp_tavro() {
  local equipo=$1
  shift
  esp_en "$equipo" "$ESP_TAVRO" "$@" --config "$(esp_config "$equipo")"
}

# esp_mostrar EQUIPO ORDEN…: imprime la orden como la escribiría el usuario
# en ese equipo y la ejecuta; su salida va tal cual. Devuelve su estado.
esp_mostrar() {
  local equipo=$1
  shift
  printf '\n\033[36m%s#\033[0m %s\n' "$equipo" "$*"
  esp_en "$equipo" "$@"
}

# esp_orden EQUIPO ARGUMENTOS…: `tavro ARGUMENTOS…` mostrada y ejecutada (el
# --config del equipo se añade sin mostrarlo).
esp_orden() {
  local equipo=$1
  shift
  printf '\n\033[36m%s#\033[0m tavro %s\n' "$equipo" "$*"
  esp_tavro "$equipo" "$@"
}

# esp_con_hosts EQUIPO ORDEN…: la orden en el espacio del equipo viendo su
# archivo hosts (el que reescribe su servicio) como /etc/hosts, en un espacio
# de montaje propio que desaparece con la orden.
esp_con_hosts() {
  local equipo=$1
  shift
  esp_en "$equipo" unshare --mount --propagation private \
    sh -c 'mount --bind "$0" /etc/hosts && exec "$@"' "$(esp_dir "$equipo")/hosts" "$@"
}

# esp_fondo EQUIPO REGISTRO ORDEN…: la orden en segundo plano en el equipo,
# con su salida en REGISTRO; su pid queda en ESP_ULTIMO.
esp_fondo() {
  local equipo=$1 registro=$2
  shift 2
  # Sin función ni subshell en medio: el pid es el de la propia orden (ip
  # netns exec la ejecuta en su lugar), para que las señales le lleguen.
  ip netns exec "$(esp_ns "$equipo")" "$@" >"$registro" 2>&1 </dev/null &
  ESP_ULTIMO=$!
  ESP_PIDS+=("$ESP_ULTIMO")
}

# esp_esperar SEGUNDOS ORDEN…: repite la orden (sin salida) hasta que salga
# bien; falla si no lo hace en ese tiempo. Con ESP_MIENTRAS=PID deja de
# esperar en cuanto ese proceso termina.
esp_esperar() {
  local limite=$1 fin
  shift
  fin=$(($(date +%s%N) + limite * 1000000000))
  until "$@" >/dev/null 2>&1; do
    [ "$(date +%s%N)" -lt "$fin" ] || return 1
    if [ -n "${ESP_MIENTRAS:-}" ] && ! kill -0 "$ESP_MIENTRAS" 2>/dev/null; then
      "$@" >/dev/null 2>&1
      return
    fi
    sleep 0.2
  done
}

# El servicio en primer plano (`tavro arrancar`) de un equipo, con su salida
# en servicio.log de su carpeta; espera a que su API conteste.
esp_servicio() {
  local equipo=$1 registro
  registro=$(esp_dir "$equipo")/servicio.log
  esp_fondo "$equipo" "$registro" "$ESP_TAVRO" arrancar --config "$(esp_config "$equipo")"
  ESP_SERVICIO[$equipo]=$ESP_ULTIMO
  if ! ESP_MIENTRAS=$ESP_ULTIMO esp_esperar 30 esp_tavro "$equipo" estado || ! esp_servicio_vivo "$equipo"; then
    echo "el servicio de «$equipo» no arrancó o no contestó en 30 s; su salida:" >&2
    sed 's/^/    /' "$registro" >&2
    return 1
  fi
}

# ¿Sigue vivo el servicio del equipo?
esp_servicio_vivo() { kill -0 "${ESP_SERVICIO[$1]:-0}" 2>/dev/null; }

# Para el servicio de un equipo con SIGTERM (SIGKILL si en 10 s no acabó).
esp_parar_servicio() {
  local pid=${ESP_SERVICIO[$1]:-}
  [ -n "$pid" ] || return 0
  _esp_terminar "$pid"
  unset "ESP_SERVICIO[$1]"
}

# ¿Es PID aún un hijo de este guion? Un pid apuntado que ya terminó puede
# ser ahora de otro proceso cualquiera (la máquina recicla los pids en
# minutos): a ese no se le manda nada.
_esp_hijo() {
  local s padre
  s=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  # Tras el nombre entre paréntesis: el estado y el pid del padre.
  s=${s##*) }
  read -r _ padre _ <<<"$s"
  [ "$padre" = "$$" ]
}

_esp_terminar() {
  local pid=$1 i
  _esp_hijo "$pid" || { wait "$pid" 2>/dev/null; return 0; }
  kill -TERM "$pid" 2>/dev/null || return 0
  for i in $(seq 1 50); do
    kill -0 "$pid" 2>/dev/null || { wait "$pid" 2>/dev/null; return 0; }
    sleep 0.2
  done
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  return 0
}

# El pid del proceso de red (`tavro __red`) del servicio de un equipo.
esp_pid_de_red() {
  local ns pid
  ns=$(esp_ns "$1")
  for pid in $(ip netns pids "$ns"); do
    if tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -q ' __red'; then
      echo "$pid"
      return 0
    fi
  done
  return 1
}

# Una línea `pista` en la configuración de A con la dirección de B en la LAN.
esp_pista() {
  local a=$1 b=$2 id linea
  id=$(esp_tavro "$b" llave 2>/dev/null)
  linea="pista = $id ${ESP_IP4[$b]}:$ESP_PUERTO"
  [ -z "${ESP_IP6[$b]:-}" ] || linea+=" [${ESP_IP6[$b]}]:$ESP_PUERTO"
  echo "$linea" >>"$(esp_config "$a")"
}

# esp_escuchar EQUIPO PUERTO: un servidor TCP mínimo (perl) que contesta
# «hola» a cada conexión; su pid queda en ESP_ULTIMO.
esp_escuchar() {
  local equipo=$1 puerto=$2
  esp_fondo "$equipo" "$(esp_dir "$equipo")/escucha-$puerto.log" perl -MIO::Socket::IP -e '
    my $s = IO::Socket::IP->new(LocalHost => "::", LocalPort => $ARGV[0], Listen => 16, ReuseAddr => 1,
                                V6Only => 0) or die "no se pudo escuchar: $@";
    while (my $c = $s->accept) { print $c "hola\n"; close $c; }' "$puerto"
  esp_esperar 5 esp_en "$equipo" sh -c "ss -Htln | grep -q ':$puerto '"
}

# esp_conectar EQUIPO DIRECCION PUERTO: 0 si la conexión TCP se abre y el
# servidor contesta en 2 s.
esp_conectar() {
  local equipo=$1 direccion=$2 puerto=$3
  esp_en "$equipo" timeout 2 perl -MIO::Socket::IP -e '
    my $s = IO::Socket::IP->new(PeerHost => $ARGV[0], PeerPort => $ARGV[1], Timeout => 1) or exit 1;
    my $l = <$s>; exit(defined $l && $l eq "hola\n" ? 0 : 1);' "$direccion" "$puerto"
}

# Una dirección del equipo en la red activa («IPv6» o «IPv4»), según `red info`
# del propio equipo; vacío si no tiene.
esp_direccion_en_red() {
  local equipo=$1 familia=$2 quien=${3:-$1}
  esp_tavro "$equipo" red info 2>/dev/null | awk -v n="$quien" -v f="$familia" '
    /^Equipos:/ { dentro = 1; next }
    dentro && /^$/ { dentro = 0 }
    dentro { sub(/^\* /, "  "); if ($1 == n) { if (f == "IPv6") print $2; else if ($3 != "-") print $3; exit } }'
}

# Milisegundos desde la época, para las cifras de los escenarios.
esp_ms() { echo $(($(date +%s%N) / 1000000)); }

# Limpieza de todo lo creado; idempotente y sin fallar nunca.
esp_limpiar() {
  [ "$ESP_LIMPIO" -eq 0 ] || return 0
  ESP_LIMPIO=1
  set +e
  local pid ns
  for pid in "${ESP_SERVICIO[@]}" "${ESP_PIDS[@]}"; do
    _esp_hijo "$pid" && kill -TERM "$pid" 2>/dev/null
  done
  # Lo que quede dentro de los espacios (procesos de red, órdenes a medias)
  # también es de este guion.
  sleep 0.3
  for ns in "${ESP_ESPACIOS[@]}"; do
    for pid in $(ip netns pids "$ns" 2>/dev/null); do kill -KILL "$pid" 2>/dev/null; done
  done
  for pid in "${ESP_PIDS[@]}"; do
    _esp_hijo "$pid" && kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  for ns in "${ESP_ESPACIOS[@]}"; do ip netns del "$ns" 2>/dev/null; done
  [ -n "$ESP_TMP" ] && [ -d "$ESP_TMP" ] && rm -rf "$ESP_TMP"
  return 0
}

# esp_escuchar_udp EQUIPO PUERTO: un servidor UDP mínimo (perl) que contesta
# «hola» a cada datagrama, en IPv6 e IPv4; su pid queda en ESP_ULTIMO.
esp_escuchar_udp() {
  local equipo=$1 puerto=$2
  esp_fondo "$equipo" "$(esp_dir "$equipo")/escucha-udp-$puerto.log" perl -MIO::Socket::IP -e '
    my $s = IO::Socket::IP->new(LocalHost => "::", LocalPort => $ARGV[0], Proto => "udp", ReuseAddr => 1,
                                V6Only => 0) or die "no se pudo escuchar: $@";
    while (defined(my $de = $s->recv(my $m, 512))) { $s->send("hola\n", 0, $de); }' "$puerto"
  esp_esperar 5 esp_en "$equipo" sh -c "ss -Huln | grep -q ':$puerto '"
}

# esp_conectar_udp EQUIPO DIRECCION PUERTO: 0 si el servidor contesta «hola».
# El datagrama va hasta tres veces, con 0,6 s de espera cada una: uno perdido
# no es un rechazo.
esp_conectar_udp() {
  local equipo=$1 direccion=$2 puerto=$3
  esp_en "$equipo" timeout 3 perl -MIO::Socket::IP -MIO::Select -e '
    my $s = IO::Socket::IP->new(PeerHost => $ARGV[0], PeerPort => $ARGV[1], Proto => "udp") or exit 1;
    my $sel = IO::Select->new($s);
    for (1 .. 3) {
      $s->send("hola?\n") or exit 1;
      next unless $sel->can_read(0.6);
      defined $s->recv(my $l, 512) or exit 1;
      exit($l eq "hola\n" ? 0 : 1);
    }
    exit 1;' "$direccion" "$puerto"
}
