#!/usr/bin/env bash
# Runs one program of docs/examples through `oskhost run` and compares what
# it prints with the expected output kept beside it (NAME.out).
# usage: run_example.sh OSKHOST PROGRAM.bas
# OSKHOST_EMULATOR, when set, runs oskhost (qemu for another target).
set -u
oskhost=$1 program=$2
expected="${program%.bas}.out"
actual=$(mktemp) errors=$(mktemp)
trap 'rm -f "$actual" "$errors"' EXIT
# shellcheck disable=SC2086
${OSKHOST_EMULATOR:-} "$oskhost" run "$program" > "$actual" 2> "$errors"
status=$?
ok=1
if [ "$status" -ne 0 ]; then
  echo "oskhost run $program: exit status $status"
  ok=0
fi
if [ -s "$errors" ]; then
  echo "oskhost run $program wrote to standard error:"
  cat "$errors"
  ok=0
fi
if ! diff -u "$expected" "$actual"; then
  echo "the output of $program differs from $expected (above: - expected, + printed)"
  ok=0
fi
[ "$ok" -eq 1 ]
