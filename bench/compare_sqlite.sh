#!/usr/bin/env bash
# Times reading and writing a 10,000-row proposal with the sqlite3 command-line tool
# and with the table engine (bench_table_file), prints the medians side by side, and
# the loaded table's memory against the file size.
#
#   bench/compare_sqlite.sh [BUILD_DIR] [RUNS]
set -euo pipefail

build=${1:-build}
runs=${2:-11}
qmbtool=$build/tools/qmbtool/qmbtool
generator=$build/examples/make_large_csv
bench=$build/bench/bench_table_file
memload=$build/bench/mem_load
for tool in "$qmbtool" "$generator" "$bench" "$memload"; do
  [[ -x $tool ]] || { echo "compare_sqlite: falta $tool (compile antes)" >&2; exit 1; }
done
command -v sqlite3 >/dev/null || { echo "compare_sqlite: falta o sqlite3" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
file=$work/proposta_10000.qmb
copy=$work/copia.qmb

"$generator" "$work/itens.csv" 10000 --priced-half
"$qmbtool" create "$work/itens.csv" -o "$file"

# median_ms PREPARE COMMAND: median wall time of COMMAND over $runs runs, in ms.
median_ms() {
  local prepare=$1 command=$2
  if command -v hyperfine >/dev/null; then
    hyperfine --style none --warmup 1 --runs "$runs" --prepare "$prepare" \
      --export-json "$work/h.json" "$command" >/dev/null
    python3 -c 'import json,sys; print("%.2f" % (json.load(open(sys.argv[1]))["results"][0]["median"] * 1000))' "$work/h.json"
    return
  fi
  local times=() start end
  eval "$prepare"; eval "$command"   # warm-up
  for ((i = 0; i < runs; i++)); do
    eval "$prepare"
    start=$(date +%s%N)
    eval "$command"
    end=$(date +%s%N)
    times+=($((end - start)))
  done
  printf '%s\n' "${times[@]}" | sort -n | awk -v n="$runs" '
    { t[NR] = $1 }
    END { m = (n % 2) ? t[(n + 1) / 2] : (t[n / 2] + t[n / 2 + 1]) / 2; printf "%.2f\n", m / 1e6 }'
}

select_ms=$(median_ms "true" "sqlite3 '$file' 'SELECT * FROM proposta' > /dev/null")
vacuum_ms=$(median_ms "rm -f '$copy'" "sqlite3 '$file' \"VACUUM INTO '$copy'\"")

# Medians of the engine's benchmarks at 10,000 rows, in ms.
"$bench" --benchmark_filter='/10000$' --benchmark_repetitions="$runs" \
  --benchmark_report_aggregates_only=true --benchmark_format=csv >"$work/bench.csv" 2>/dev/null
engine_ms() {
  awk -F, -v name="\"$1/10000_median\"" '
    $1 == name {
      f = ($5 == "ns") ? 1e-6 : ($5 == "us") ? 1e-3 : ($5 == "s") ? 1e3 : 1
      printf "%.2f\n", $3 * f
    }' "$work/bench.csv"
}
load_ms=$(engine_ms BM_LoadFromFile)
save_ms=$(engine_ms BM_SaveToFile)
pass_ms=$(engine_ms BM_FilteredPass)

size=$(stat -c %s "$file")
echo "Proposta de 10.000 linhas, 51 colunas: $size bytes; mediana de $runs execuções"
printf '%-42s %14s %14s\n' "operação" "sqlite3 (ms)" "DataSet (ms)"
printf '%-42s %14s %14s\n' "ler todas as linhas (SELECT * / load)" "$select_ms" "$load_ms"
printf '%-42s %14s %14s\n' "gravar o arquivo (VACUUM INTO / save)" "$vacuum_ms" "$save_ms"
printf '%-42s %14s %14s\n' "passagem com filtro vlr_unitario > 0" "-" "$pass_ms"
echo "(o tempo do sqlite3 inclui iniciar o processo e, no SELECT, formatar o texto)"
echo
echo "Memória da tabela carregada (mem_load):"
"$memload" "$file"
