#!/usr/bin/env bash
# The oskhost command as a user meets it. Each row: a command line, the exit
# status it must give, and texts that must (+) or must not (-) appear on
# standard output (out) or standard error (err). Every case runs with TMPDIR
# set to an empty folder, which must be empty again afterwards.
# usage: oskhost_cases.sh OSKHOST PLUGIN_DIR TEST_PLUGIN_DIR WORK_DIR
# OSKHOST_EMULATOR, when set, runs oskhost (qemu for another target).
set -u
oskhost=$1 P=$2 T=$3 W=$4

rm -rf "$W" && mkdir -p "$W/tmp" "$W/no-plugins" "$W/folder.so" || exit 1
: > "$W/empty.so"
echo "not a library" > "$W/text.so"
export TMPDIR="$W/tmp"

failures=0
run_case() {  # run_case STATUS "ARGS" [out+|out-|err+|err- TEXT]...
  local want=$1 args=$2
  shift 2
  # shellcheck disable=SC2086
  eval "${OSKHOST_EMULATOR:-} \"$oskhost\" $args" > "$W/out" 2> "$W/err"
  local got=$? problems=()
  [ "$got" -eq "$want" ] || problems+=("exit status $got, expected $want")
  while [ $# -gt 0 ]; do
    local check=$1 text=$2 stream
    shift 2
    stream="$W/${check%?}"
    if [ "${check: -1}" = "+" ]; then
      grep -qF -- "$text" "$stream" || problems+=("${check%?} lacks: $text")
    else
      grep -qF -- "$text" "$stream" && problems+=("${check%?} has: $text")
    fi
  done
  [ -z "$(ls -A "$TMPDIR")" ] || problems+=("left behind in TMPDIR: $(ls -A "$TMPDIR")")
  rm -rf "${TMPDIR:?}"/* 2>/dev/null
  if [ ${#problems[@]} -gt 0 ]; then
    failures=$((failures + 1))
    echo "FAILED: oskhost $args"
    printf '  %s\n' "${problems[@]}"
    echo "  --- stdout:"; head -20 "$W/out" | sed 's/^/  /'
    echo "  --- stderr:"; head -20 "$W/err" | sed 's/^/  /'
  else
    echo "ok: oskhost $args"
  fi
}

I="$P/oskinterfaces.so"

# Help: versions, the folder variable, oskinterfaces, notes and errors.
run_case 0 "--help" out+ "from 2010.04" out+ "from 2019.02" out+ "exactly 100" out+ "from 5.5" \
  out+ "OSK_PLUGIN_DIR" out+ "oskinterfaces.so with them" out+ "Notes are not faults" out+ "Errors are faults" out+ "TMPDIR"

# Versions: only finite, non-negative decimal numbers, in both spellings.
for bad in nan inf -1 0x10 1e999 1e3 "''" . 1.2.3 "'5 '" +5 \
  99999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999; do
  run_case 2 "--version $bad $I" err+ "--version needs a finite, non-negative decimal number" out- "host version"
  run_case 2 "--version=$bad $I" err+ "--version needs a finite, non-negative decimal number"
done
run_case 2 "--version" err+ "--version needs a value"
# Printed as given; 2019.019999 is an older host than 2019.02.
run_case 0 "--version=2019.019999 $I $P/osktokenizer.so" out+ "host version: 2019.019999" out- "Iterable"
run_case 0 "--reference --version=2019.019999 $I" out+ "Host version: 2019.019999." out- "Host version: 2019.02."
run_case 2 "--reference=yes $I" err+ "--reference takes no value"
run_case 0 "--version 2019.02 $I $P/osktokenizer.so" out+ "host version: 2019.02" \
  out+ "interfaces: IStringIterator,Iterable,Iterator"
run_case 0 "--version=100 $I $P/osktokenizer.so" out+ "host version: 100" out+ "IStringIterator,Iterable,Iterator"
run_case 0 "--version=100.5 $I $P/osktokenizer.so" out+ "host version: 100.5" out- "Iterable"
run_case 0 "--version 5.50 $I" out+ "host version: 5.50" out+ "interface IArray (oskinterfaces), 8 method(s)"
run_case 0 "--no-version $I $P/oskavltree.so" out+ "host version: none" out+ "notes (not faults"
# Flags in words beside their numbers.
run_case 0 "--plugins=$P" out+ "flags 0x4 (console-safe)" out+ "[flags 0x4 (ordinary row)]" \
  out+ "[flags 0x84 (ordinary row, implements the host's Iterable/Iterator)]"

# Files that are not plug-ins: the user's path and the system's reason, on stderr.
run_case 1 "$W/missing.so" err+ "$W/missing.so: cannot open: No such file or directory" out- "missing.so"
run_case 1 "$W/empty.so" err+ "$W/empty.so: is empty, not a plug-in library" err- "cannot read"
run_case 1 "$W/folder.so" err+ "$W/folder.so: is a folder, not a plug-in library"
run_case 1 "$W/text.so" err+ "$W/text.so: cannot load as a plug-in library: $W/text.so:" err- "oskhost."
run_case 1 "$I $W/missing.so $P/oskavltree.so" err+ "missing.so: cannot open" out+ "class AVLTree"
# Private copies go to TMPDIR.
# shellcheck disable=SC2086
TMPDIR="$W/not-there" ${OSKHOST_EMULATOR:-} "$oskhost" "$I" > /dev/null 2> "$W/err"
if [ $? -eq 1 ] && grep -qF "cannot make a folder for a private copy in $W/not-there" "$W/err"; then
  echo "ok: TMPDIR=$W/not-there oskhost $I"
else
  failures=$((failures + 1)); echo "FAILED: TMPDIR=$W/not-there oskhost $I"; cat "$W/err"
fi

# Plug-in folders.
run_case 1 "--plugins $W/no-plugins" err+ "the plug-in folder $W/no-plugins holds no plug-ins" out- "host version"
run_case 1 "--plugins=$W/not-there" err+ "cannot read the plug-in folder $W/not-there: No such file or directory"
run_case 1 "$P/oskavltree.so" err+ "unknown type \"IVariantComparer\""

# A plug-in that crashes while registering is named with its signal; the others still load.
run_case 1 "$I $T/crashing.so $P/oskavltree.so" \
  err+ "$T/crashing.so: crashed while loading or registering: signal" out+ "class AVLTree" out- "crashing"

# Sessions: names in any letter case.
run_case 0 "--plugins=$P --session avltree" out+ "session AVLTree: ok"
run_case 0 "--plugins $P --session=BITARRAY" out+ "session BitArray: ok"
run_case 2 "--session nosuch" err+ "no session named nosuch"
run_case 2 "--sessions=yes" err+ "--sessions takes no value"
run_case 2 "--frobnicate" err+ "unknown option --frobnicate"

# A word that is neither a command nor a file: the commands, and nothing before them.
run_case 2 "runn $I" err+ "oskhost: unknown command or plug-in file: runn" err+ "run FILE.bas" out- "host version"
run_case 2 "$I frobnicate" err+ "unknown command or plug-in file: frobnicate" out- "interface"
head -1 "$W/err" | grep -qx "oskhost: unknown command or plug-in file: frobnicate" ||
  { failures=$((failures + 1)); echo "FAILED: something came before the unknown command"; cat "$W/err"; }

# The limits of run are stated and checked.
run_case 0 "--help" out+ "--max-steps N" out+ "--max-depth N" out+ "--stack-size MB" out+ "calls nested" \
  out+ "interrupted" out+ "not UTF-8"
for bad in 0 -1 x 1.5 "''" 99999999999999999999999; do
  run_case 2 "--max-steps $bad run $W/missing.bas" err+ "--max-steps needs a whole number of at least 1"
done
run_case 2 "--max-depth=0 run $W/missing.bas" err+ "--max-depth needs a whole number of at least 1"
run_case 2 "--stack-size 4 run $W/missing.bas" err+ "--stack-size needs a number of MB from 8 to"

echo "$failures case(s) failed"
[ "$failures" -eq 0 ]
