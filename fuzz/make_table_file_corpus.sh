#!/bin/sh
# Writes the seed corpus of fuzz_table_file: small table files made by the
# sqlite3 program (512-byte pages keep each one a few KB) and a few broken ones.
set -eu
out="$(dirname "$0")/corpus/table_file"
mkdir -p "$out"
rm -f "$out"/*.qmb

table() {
  sqlite3 -bail "$out/$1" "PRAGMA page_size=512; $2" >/dev/null
}

table valid_all_types.qmb "CREATE TABLE cdsProposta (codigo_lote TEXT(5), item TEXT(5),
  quantidade FLOAT, vlr_unitario CURRENCY, n INTEGER, obs MEMO);
  INSERT INTO cdsProposta VALUES ('L1', '1', 2.5, 10.25, 3, 'ação'), (NULL, '', 0, 0, NULL, ''),
  ('', '2', '1.234,5', '7', '12', NULL);"
table valid_numbers_as_text.qmb "CREATE TABLE t (a text ( 10 ), b float, c Integer);
  INSERT INTO t VALUES ('x', '12,5', '42'), ('y', ' ', '');"
table valid_repeated_rows.qmb "CREATE TABLE t (codigo TEXT(8), objeto TEXT(8000), v CURRENCY);
  WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < 20)
  INSERT INTO t SELECT printf('%08d', i), 'Aquisição de material de expediente', i * 1.5 FROM n;"
table valid_without_rowid.qmb "CREATE TABLE t (k TEXT(5) PRIMARY KEY, v FLOAT) WITHOUT ROWID;
  INSERT INTO t VALUES ('b', 1), ('a', 2);"
table valid_index_and_sequence.qmb "CREATE TABLE t (id INTEGER PRIMARY KEY AUTOINCREMENT, a TEXT(5));
  CREATE INDEX t_a ON t(a); INSERT INTO t(a) VALUES ('x'), ('y');"
table bad_trigger.qmb "CREATE TABLE t (a TEXT(5));
  CREATE TRIGGER tr AFTER INSERT ON t BEGIN SELECT 1; END;"
table bad_view.qmb "CREATE TABLE t (a TEXT(5)); CREATE VIEW v AS SELECT a FROM t;"
table bad_two_tables.qmb "CREATE TABLE a (x TEXT(5)); CREATE TABLE b (y INTEGER);"
table bad_unknown_type.qmb "CREATE TABLE t (a VARCHAR(5)); INSERT INTO t VALUES ('x');"
table bad_not_a_number.qmb "CREATE TABLE t (q FLOAT); INSERT INTO t VALUES ('doze');"
head -c 1500 "$out/valid_repeated_rows.qmb" > "$out/bad_truncated.qmb"
printf 'SQLite format 3\000not really a database' > "$out/bad_header_only.qmb"
