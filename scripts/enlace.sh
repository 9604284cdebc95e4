# Shared by the benchmarks that play a link (scripts/bench-rede, scripts/bench-backup): the
# simulated links and the tests' proxy (bench_proxy: a rate per direction and a one-way delay)
# in front of a local port. Needs PASTA (a work folder of the caller's).

# One-way delay is half the round trip.
ENLACES_PADRAO="1Gbit/s-2ms:125000000:1 100Mbit/s-40ms:12500000:20 20Mbit/s-120ms:2500000:60"
PROXY_PID=

proxy_parar() {
  if [ -n "$PROXY_PID" ]; then
    exec 9>&-
    wait "$PROXY_PID" 2>/dev/null || true
    PROXY_PID=
  fi
}

# Sets PORTA to the proxy's own. The proxy lives while its standard input (fd 9, a fifo) is open.
proxy_iniciar() { # PROXY PORTA_DESTINO TAXA ATRASO_MS [opções do simulador...]
  proxy_parar
  rm -f "$PASTA/proxy.fifo" "$PASTA/proxy.saida"
  mkfifo "$PASTA/proxy.fifo"
  "$1" --destino "$2" --taxa "$3" --atraso "$4" "${@:5}" <"$PASTA/proxy.fifo" >"$PASTA/proxy.saida" &
  PROXY_PID=$!
  exec 9>"$PASTA/proxy.fifo"
  PORTA=
  for _ in $(seq 1 100); do
    PORTA=$(sed -n 's/^porta=//p' "$PASTA/proxy.saida")
    [ -n "$PORTA" ] && break
    sleep 0.05
  done
  [ -n "$PORTA" ] || { echo "ERRO: o simulador de enlace não iniciou" >&2; exit 1; }
}
