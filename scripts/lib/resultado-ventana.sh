# El resultado de una prueba de ventana de verdad para el resumen de
# scripts/pruebas (como el `main` de las pruebas de Windows) y el cierre de lo
# que arrancó. Se carga con `source` tras scripts/lib/xvfb.sh.
#
# Quien la carga pone VENTANA_NOMBRE (el nombre si no llega
# TAVRO_NOMBRE_PRUEBA), y usa `programa` (el PID de la ventana), `omitida`
# (el motivo si la prueba se omite) y, si quiere, `partes_omitidas`
# («caso<TAB>motivo» de lo que el sistema no tiene).

programa=""
omitida=""
partes_omitidas=()

# ventana_resultado ESTADO [MOTIVO]: escribe TAVRO_RESULTADOS_VENTANA/NOMBRE.tsv
# (nada sin esa carpeta).
ventana_resultado() {
  [ -n "${TAVRO_RESULTADOS_VENTANA:-}" ] || return 0
  local nombre=${TAVRO_NOMBRE_PRUEBA:-$VENTANA_NOMBRE} p
  {
    printf '%s\tventana.%s%s\n' "$1" "$nombre" "${2:+$'\t'$2}"
    for p in ${partes_omitidas[@]+"${partes_omitidas[@]}"}; do
      printf 'omitida\tventana.%s.%s\n' "$nombre" "$p"
    done
    echo fin
  } >"$TAVRO_RESULTADOS_VENTANA/$nombre.tsv"
}

# ventana_terminar RC QUIEN: el resultado según `omitida` y RC, la ventana
# parada si sigue viva y el X virtual parado. QUIEN va en el motivo de un
# fallo («QUIEN no se comportó como se esperaba»).
ventana_terminar() {
  local rc=$1 quien=$2
  if [ -n "$omitida" ]; then
    ventana_resultado omitida "$omitida"
  elif [ "$rc" -eq 0 ]; then
    ventana_resultado pasada
  else
    ventana_resultado fallida "$quien no se comportó como se esperaba (salida $rc)"
  fi
  if [ -n "$programa" ] && kill -0 "$programa" 2>/dev/null; then
    kill "$programa" 2>/dev/null || true
    wait "$programa" 2>/dev/null || true
  fi
  xvfb_parar
}

# ventana_esperar_salida QUIEN COMO: tras pedirle que se cierre, espera hasta
# 30 s a que `programa` acabe, y falla si sigue vivo o no sale con 0.
ventana_esperar_salida() {
  local quien=$1 como=$2 fin=$((SECONDS + 30)) rc=0
  while kill -0 "$programa" 2>/dev/null && ((SECONDS < fin)); do sleep 0.05; done
  if kill -0 "$programa" 2>/dev/null; then
    echo "$quien no se cerró con $como" >&2
    exit 1
  fi
  wait "$programa" || rc=$?
  programa=""
  [ "$rc" -eq 0 ] || { echo "$quien salió con $rc al cerrarse con $como" >&2; exit 1; }
}
