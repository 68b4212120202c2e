#!/usr/bin/env bash
# Runs every runnable block of the reference pages through `oskhost run` and
# compares what it prints with the output block shown under it.
#
# A runnable block is a fenced block whose info string is "basic runnable";
# the next fenced block on the page must have the info string "output" and
# holds exactly what the program prints (text between the two is allowed).
#
# usage: run_page_blocks.sh OSKHOST DOCS_DIR [--without-queues]
# --without-queues skips blocks that use the queue and stack classes (their
# plug-in is not built for 32-bit targets). OSKHOST_EMULATOR, when set, runs
# oskhost (qemu for another target).
set -u
oskhost=$1 docs=$2 without_queues=${3:-}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/osk-page-blocks.XXXXXX") || exit 1
case "$scratch" in
  */osk-page-blocks.*) trap 'rm -rf -- "$scratch"' EXIT ;;
  *) echo "mktemp gave an unexpected path: $scratch"; exit 1 ;;
esac

# Splits one page into numbered files in $scratch: N.bas, N.out and N.where
# (page:line of the block). Prints "error: ..." lines for malformed pages.
split_page() {
  awk -v dir="$scratch" -v page="$1" -v first="$2" '
    function close_files() { if (file != "") close(file); file = "" }
    BEGIN { n = first; state = "text"; file = "" }
    {
      if (state == "text") {
        if ($0 ~ /^```basic runnable[ \t]*$/) {
          n++; state = "program"; file = dir "/" n ".bas"; printf "" > file
          print page ":" NR > (dir "/" n ".where"); close(dir "/" n ".where")
        } else if ($0 ~ /^```output[ \t]*$/) {
          print "error: " page ":" NR ": an output block with no runnable block before it"
        } else if ($0 ~ /^```/) {
          state = "other"
        }
      } else if (state == "other") {
        if ($0 ~ /^```[ \t]*$/) state = "text"
      } else if (state == "program" || state == "output") {
        if ($0 ~ /^```[ \t]*$/) {
          close_files(); state = (state == "program") ? "wait" : "text"
        } else {
          print $0 > file
        }
      } else if (state == "wait") {
        if ($0 ~ /^```output[ \t]*$/) {
          state = "output"; file = dir "/" n ".out"; printf "" > file
        } else if ($0 ~ /^```/) {
          print "error: " page ":" NR ": the runnable block above has no output block"
          state = ($0 ~ /^```basic runnable/) ? "text" : "other"
        }
      }
    }
    END {
      if (state == "wait") print "error: " page ": the last runnable block has no output block"
      if (state == "program" || state == "output" || state == "other") print "error: " page ": a block is not closed"
      print "count " n
    }' "$1"
}

failures=0 count=0 checked=0 skipped=0
for page in "$docs"/*.md; do
  result=$(split_page "$page" "$count")
  while IFS= read -r line; do
    case "$line" in
      "count "*) count=${line#count } ;;
      error:*) echo "$line"; failures=$((failures + 1)) ;;
    esac
  done <<< "$result"
done

for ((i = 1; i <= count; i++)); do
  where=$(cat "$scratch/$i.where")
  if [ ! -f "$scratch/$i.out" ]; then
    continue  # reported above
  fi
  if [ "$without_queues" = "--without-queues" ] && grep -Eq '(Object|Variant)(Queue|Stack)' "$scratch/$i.bas"; then
    skipped=$((skipped + 1))
    continue
  fi
  # shellcheck disable=SC2086
  ${OSKHOST_EMULATOR:-} "$oskhost" run "$scratch/$i.bas" > "$scratch/$i.actual" 2> "$scratch/$i.errors"
  status=$?
  checked=$((checked + 1))
  ok=1
  if [ "$status" -ne 0 ]; then
    echo "$where: oskhost run exited with status $status"
    ok=0
  fi
  if [ -s "$scratch/$i.errors" ]; then
    echo "$where: oskhost run wrote to standard error:"
    sed "s|$scratch/$i.bas|block|" "$scratch/$i.errors"
    ok=0
  fi
  if ! diff -u --label "shown under the block" --label "printed" "$scratch/$i.out" "$scratch/$i.actual"; then
    echo "$where: the output differs from the block shown under it (above: - shown, + printed)"
    ok=0
  fi
  [ "$ok" -eq 1 ] || failures=$((failures + 1))
done

echo "runnable blocks: $count found, $checked run, $skipped skipped (queues and stacks), $failures failed"
if [ "$count" -eq 0 ]; then
  echo "no runnable block found in $docs"
  exit 1
fi
[ "$failures" -eq 0 ]
