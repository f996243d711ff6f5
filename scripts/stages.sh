# The test command's clock: the wall and CPU time of each stage, the time of
# each test program, and a warning when the run would no longer fit CI's
# budget on a two-core machine. Sourced by scripts/test, not run.

STAGE_NAMES=()
STAGE_WALL=()
STAGE_CPU=()
CTEST_TIMES="$(mktemp)"

# CPU seconds (user + system) of every child process of the test command
# waited for so far: $$ names the command's own shell even in a subshell.
_CLK_TCK="$(getconf CLK_TCK)"
_children_cpu() {
  sed 's/.*) //' "/proc/$$/stat" | awk -v hz="$_CLK_TCK" '{ printf "%.1f", ($14 + $15) / hz }'
}

stage_begin() {
  _stage_name="$1"
  _stage_wall0="$(date +%s.%N)"
  _stage_cpu0="$(_children_cpu)"
}

stage_end() {
  STAGE_NAMES+=("$_stage_name")
  STAGE_WALL+=("$(awk -v a="$_stage_wall0" -v b="$(date +%s.%N)" 'BEGIN { printf "%.0f", b - a }')")
  STAGE_CPU+=("$(awk -v a="$_stage_cpu0" -v b="$(_children_cpu)" 'BEGIN { printf "%.0f", b - a }')")
}

# ctest, with each program's time kept for the report.
ctest_timed() {
  local out status
  out="$(mktemp)"
  set +e
  ctest "$@" 2>&1 | tee "$out"
  status=${PIPESTATUS[0]}
  set -e
  # "  12/96 Test  #7: common/tst_connection ........   Passed   64.12 sec"
  sed -n 's/^.*Test *#[0-9]*: \([^ ]*\) .* \([0-9.]*\) sec$/\2 \1/p' "$out" >>"$CTEST_TIMES"
  rm -f "$out"
  return "$status"
}

_minutes() { awk -v s="$1" 'BEGIN { printf "%d min %02d s", s / 60, s % 60 }'; }

# A stage's name padded to 30 characters: printf pads by bytes, and the
# names have accents.
_name30() {
  local chars
  chars="$(printf '%s' "$1" | LC_ALL=C.UTF-8 wc -m)"
  printf '%s%*s' "$1" $((chars < 30 ? 30 - chars : 0)) ''
}

stages_report() {
  local i wall cpu total_wall=0 total_cpu=0 two_cores=0 cores
  cores="$(nproc)"
  echo
  echo "Tempo de cada etapa (parede / CPU), em $cores núcleos:"
  for i in "${!STAGE_NAMES[@]}"; do
    wall=${STAGE_WALL[$i]}; cpu=${STAGE_CPU[$i]}
    printf '  %s %12s  /  %s\n' "$(_name30 "${STAGE_NAMES[$i]}")" "$(_minutes "$wall")" "$(_minutes "$cpu")"
    total_wall=$((total_wall + wall)); total_cpu=$((total_cpu + cpu))
    # On two cores a stage takes at least its wall time here, and at least
    # its CPU spread over two cores.
    two_cores=$((two_cores + (wall > cpu / 2 ? wall : cpu / 2)))
  done
  printf '  %s %12s  /  %s\n' "$(_name30 total)" "$(_minutes "$total_wall")" "$(_minutes "$total_cpu")"
  echo
  echo "Os dez programas de teste mais lentos:"
  # awk reads the whole list: a head that stopped reading after ten lines
  # could end sort with SIGPIPE, which pipefail made the run's failure.
  sort -rn "$CTEST_TIMES" | awk 'NR <= 10 { printf "  %8.1f s  %s\n", $1, $2 }'
  rm -f "$CTEST_TIMES"
  echo
  echo "Estimativa em dois núcleos: $(_minutes "$two_cores")"
  if [ "$two_cores" -gt 2700 ]; then
    echo "AVISO: em dois núcleos esta execução passaria de 45 minutos; o CI tem 90 minutos para tudo." \
      "Veja acima as etapas e os programas que mais pesam."
  fi
}
