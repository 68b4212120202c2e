#!/usr/bin/env bash
# Programs that `oskhost run` must refuse or stop, each with the exit status
# and the message it must give on standard error (and, where it matters, what
# it printed before stopping).
# usage: run_cases.sh OSKHOST WORK_DIR
# OSKHOST_EMULATOR, when set, runs oskhost (qemu for another target).
set -u
oskhost=$1 W=$2
rm -rf "$W" && mkdir -p "$W" || exit 1
failures=0

# bad STATUS 'PROGRAM' 'TEXT ON STDERR' ['TEXT ON STDOUT'] [-- OPTIONS...]
bad() {
  local want=$1 program=$2 message=$3 printed=${4:-}
  shift 3
  [ $# -gt 0 ] && shift
  [ "${1:-}" = "--" ] && shift
  printf '%s\n' "$program" > "$W/bad.bas"
  # shellcheck disable=SC2086
  env ${CASE_ENV:-} ${OSKHOST_EMULATOR:-} "$oskhost" "$@" run "$W/bad.bas" > "$W/out" 2> "$W/err"
  local got=$? problems=()
  [ "$got" -eq "$want" ] || problems+=("exit status $got, expected $want")
  grep -qF -- "$message" "$W/err" || problems+=("stderr lacks: $message")
  if [ -n "$printed" ]; then grep -qF -- "$printed" "$W/out" || problems+=("stdout lacks: $printed"); fi
  if [ ${#problems[@]} -gt 0 ]; then
    failures=$((failures + 1))
    echo "FAILED: $(head -1 "$W/bad.bas") ..."
    printf '  %s\n' "${problems[@]}"
    echo "  --- stdout:"; sed 's/^/  /' "$W/out"
    echo "  --- stderr:"; sed 's/^/  /' "$W/err"
  else
    echo "ok: $(head -1 "$W/err")"
  fi
}
F="$W/bad.bas"

# Syntax errors: file, line, column and what was expected.
bad 1 'Dim x As' "$F:1:9: syntax error: expected a type name, found the end of the line"
bad 1 $'Print 1\nIf True Then\n  Print 2' "$F:4:1: syntax error: expected 'End If', found the end of the file"
bad 1 'Print (1 + 2' "$F:1:13: syntax error: expected ')', found the end of the line"
bad 1 $'For i As Integer = 1 To 3\nNext j' "$F:2:6: syntax error: expected 'Next' or 'Next i', found 'j'"
bad 1 'Print "abc' "$F:1:7: syntax error: expected the closing \" of this string"
bad 1 'Print 1 $ 2' "$F:1:9: syntax error: unexpected character '\$'"
bad 1 $'While True\n  Sub Inner()\n  End Sub\nWend' "$F:2:3: syntax error: expected a statement (Sub, Function and Class belong at the top level)"
bad 1 $'Class C\n  Print 1\nEnd Class' "$F:2:3: syntax error: expected 'Dim', 'Sub', 'Function' or 'End Class' in a class"
bad 1 'x = = 1' "$F:1:5: syntax error: expected a value, found '='"
bad 1 'Dim 5 As Integer' "$F:1:5: syntax error: expected a variable name, found the number 5"
# Nesting and chains are bounded, so that no program can overflow the parser's stack.
bad 1 "Print $(printf '(%.0s' {1..300})1$(printf ')%.0s' {1..300})" "$F:1:207: syntax error: expressions and blocks nested more than 200 deep"
bad 1 "Print 1$(printf '+1%.0s' {1..1200})" "$F:1:2008: syntax error: an expression chains more than 1000 operations"

# Run-time errors: the line, and the program stops with exit status 1.
bad 1 $'Dim t As AVLTree\nPrint "before"\nt.Add 1, Nil' "$F:3: run-time error: calling .Add on Nil" "before"
bad 1 $'Dim t As New AVLTree\nt.Frobnicate' "$F:2: run-time error: class AVLTree has no method or property Frobnicate"
bad 1 $'Dim t As New AVLTree\nt.Add 1, 2' "$F:2: run-time error: no method AVLTree.Add takes (Integer, Integer); the class has:"
bad 1 $'Dim s As New ObjectSet\ns.Sort True, New AVLTree' "$F:2: run-time error: no method ObjectSet.Sort takes (Boolean, AVLTree)"
bad 1 'Dim w As New Widget' "$F:1: run-time error: no class or interface named Widget (is its plug-in loaded?)"
bad 1 $'Dim o As Object\no = New Widget' "$F:2: run-time error: no class named Widget (is its plug-in loaded?)"
bad 1 'Dim n As Integer = "seven"' "$F:1: run-time error: n must be Integer, not String"
bad 1 $'Dim t As AVLTree = New ObjectSet' "$F:1: run-time error: t must be AVLTree, not an object of class ObjectSet"
bad 1 'count = 1' "$F:1: run-time error: count is not declared (declare it with Dim)"
bad 1 'Print 1 \ 0' "$F:1: run-time error: division by zero"
bad 1 'Print 9223372036854775807 + 1' "$F:1: run-time error: integer overflow"
bad 1 'Print 1 + "a"' "$F:1: run-time error: '+' cannot combine Integer and String"
bad 1 $'If 1 Then\nEnd If' "$F:1: run-time error: a condition must be a Boolean, not Integer"
bad 1 $'Dim t As New AVLTree\nFor Each k As Integer In t\nNext' \
  "$F:2: run-time error: class AVLTree cannot be used in For Each"
bad 1 $'Dim s As New ObjectSet\nFor Each o As Object In s\nNext' \
  "$F:2: run-time error: class ObjectSet cannot be used in For Each" "" -- --version 2010.04
bad 1 $'Class C Implements IComparer\nEnd Class\nPrint 1' \
  "$F:1: run-time error: class C implements IComparer but has no method \"Compare(a as Object,b as Object) as Integer\""
bad 1 $'Class C Implements IComparer\n  Function Compare(a As Object, b As Object) As String\n    Return ""\n  End Function\nEnd Class' \
  "$F:2: run-time error: Compare does not match \"Compare(a as Object,b as Object) as Integer\" of IComparer"
# Limits: calls nest as deep as the program's stack allows, and a program
# that would fill it, runs too long or too deep stops with a message.
bad 1 $'Sub Deep(n As Integer)\n  Deep n + 1\nEnd Sub\nDeep 1' \
  "$F:2: run-time error: calls nested too deeply: " "" -- --stack-size 8
# The sanitizer build's own stack size: the error unwinds from its full depth.
bad 1 $'Sub Deep(n As Integer)\n  Deep n + 1\nEnd Sub\nDeep 1' \
  "$F:2: run-time error: calls nested too deeply: " "" -- --stack-size 56
bad 1 $'Sub Deep(n As Integer)\n  Deep n + 1\nEnd Sub\nDeep 1' \
  "$F:2: run-time error: calls nested deeper than 2000 (the limit --max-depth sets)" "" -- --max-depth 2000
bad 1 $'Print "looping"\nWhile True\nWend' "$F:2: run-time error: stopped after 1000 steps (the limit --max-steps sets)" \
  "looping" -- --max-steps 1000
bad 1 $'Dim i As Integer\nFor i = 1 To 10\nNext' "stopped after 5 steps" "" -- --max-steps 5
bad 1 $'Dim t As New AVLTree\nt.Count = 3' "$F:2: run-time error: AVLTree.Count is read-only"
# Messages show control bytes and bytes that are not UTF-8 escaped.
bad 1 $'Print 1 \x01' "$F:1:9: syntax error: unexpected character '\\x01'"
bad 1 $'Print 1 \xff' "$F:1:9: syntax error: unexpected character '\\xff'"
LC_ALL=C grep -q $'[\x01\xff]' "$W/err" && { failures=$((failures + 1)); echo "FAILED: a raw byte in a message"; }
bad 1 $'Function F(n As Integer) As Integer\n  Return n\nEnd Function\nPrint F(1, 2)' "$F:4: run-time error: F takes 1 argument(s), given 2"
# An error inside a method that a plug-in calls stops the program once the
# plug-in returns, at the line of the method; nothing is left behind.
bad 1 $'Class Bad Implements IComparer\n  Function Compare(a As Object, b As Object) As Integer\n    Return 1 \\ 0\n  End Function\nEnd Class\nDim s As New ObjectSet\ns.Add New ObjectSet\ns.Add New ObjectSet\ns.Sort True, New Bad\nPrint "not reached"' \
  "$F:3: run-time error: division by zero"
grep -q "not reached\|ledger" "$W/out" "$W/err" && { failures=$((failures + 1)); echo "FAILED: the comparer error went on or leaked"; }

# The ledger after the run: objects the program leaves in a cycle leak.
bad 1 $'Class Node\n  Dim Other As Node\nEnd Class\nDim n As New Node\nn.Other = n\nPrint "done"' \
  "$F: the reference ledger after the run:" "done"
grep -q "leak" "$W/err" || { failures=$((failures + 1)); echo "FAILED: the cycle is not reported as a leak"; cat "$W/err"; }
# Plug-in objects in a cycle leak the plug-ins' own memory too, which the
# leak sanitizer would report on top of the ledger.
CASE_ENV="ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
  bad 1 $'Dim s As New ObjectSet\nDim holder As New ObjectSet\ns.Add holder\nholder.Add s' "$F: the reference ledger after the run:"

# An honest deep recursion runs, in every build.
printf '%s\n' 'Function Sum(n As Integer) As Integer' '  If n = 0 Then' '    Return 0' '  End If' \
  '  Return n + Sum(n - 1)' 'End Function' 'Print Sum(5000)' > "$W/deep.bas"
${OSKHOST_EMULATOR:-} "$oskhost" run "$W/deep.bas" > "$W/out" 2> "$W/err"
if [ $? -eq 0 ] && [ "$(cat "$W/out")" = 12502500 ] && [ ! -s "$W/err" ]; then
  echo "ok: a recursion 5000 deep"
else
  failures=$((failures + 1)); echo "FAILED: a recursion 5000 deep"; cat "$W/out" "$W/err"
fi

# A byte-order mark is skipped; a string that is not UTF-8 gets a warning
# with its line, and the program still runs.
printf '\xef\xbb\xbfPrint "marked"\nPrint "caf\xe9"\nPrint "done"\n' > "$W/encoding.bas"
${OSKHOST_EMULATOR:-} "$oskhost" run "$W/encoding.bas" > "$W/out" 2> "$W/err"
if [ $? -eq 0 ] && [ "$(head -1 "$W/out")" = marked ] && [ "$(tail -1 "$W/out")" = done ] &&
  grep -qF "$W/encoding.bas:2: warning: this string holds bytes that are not UTF-8: \"caf\xe9\"" "$W/err"; then
  echo "ok: byte-order mark and a string that is not UTF-8"
else
  failures=$((failures + 1)); echo "FAILED: byte-order mark and a string that is not UTF-8"; cat "$W/out" "$W/err"
fi

# Ctrl-C stops a program that does not end: "interrupted", exit status 130.
printf '%s\n' 'Print "started"' 'While True' 'Wend' > "$W/endless.bas"
${OSKHOST_EMULATOR:-} "$oskhost" run "$W/endless.bas" > "$W/out" 2> "$W/err" &
running=$!
for _ in $(seq 300); do grep -q started "$W/out" && break; sleep 0.1; done
kill -INT "$running"
wait "$running"
got=$?
if [ "$got" -eq 130 ] && [ "$(cat "$W/err")" = interrupted ]; then
  echo "ok: Ctrl-C"
else
  failures=$((failures + 1)); echo "FAILED: Ctrl-C gave exit status $got"; cat "$W/out" "$W/err"
fi

# Files and plug-ins.
mkdir -p "$W/folder.bas"
${OSKHOST_EMULATOR:-} "$oskhost" run "$W/folder.bas" > "$W/out" 2> "$W/err"
if [ $? -eq 1 ] && grep -qF "$W/folder.bas: is a directory" "$W/err" && [ ! -s "$W/out" ]; then
  echo "ok: a directory as the program"
else
  failures=$((failures + 1)); echo "FAILED: a directory as the program"; cat "$W/out" "$W/err"
fi
${OSKHOST_EMULATOR:-} "$oskhost" run "$W/missing.bas" > /dev/null 2> "$W/err"
if [ $? -eq 1 ] && grep -qF "$W/missing.bas: cannot open: No such file or directory" "$W/err"; then
  echo "ok: missing program"
else
  failures=$((failures + 1)); echo "FAILED: missing program"; cat "$W/err"
fi
mkdir -p "$W/empty-folder"
bad 1 'Print 1' "the plug-in folder $W/empty-folder holds no plug-ins" "" -- --plugins "$W/empty-folder"

# Text rules are the host's: a program compares strings as StrComp mode 1 on
# the same host, so it agrees with the plug-ins (all of Unicode on a
# case-folding host, ASCII letters otherwise), and Len counts characters.
printf '%s\n' 'Print "ÉTÉ" = "été"' 'Print "ABC" = "abc"' 'Print Len("été")' > "$W/text.bas"
for fold in 0 1; do
  env OSK_HOST_FOLD_CASE=$fold ${OSKHOST_EMULATOR:-} "$oskhost" run "$W/text.bas" > "$W/out" 2> "$W/err"
  want=$([ $fold = 1 ] && echo True || echo False)
  if [ "$(tr '\n' ' ' < "$W/out")" = "$want True 3 " ]; then
    echo "ok: text rules with OSK_HOST_FOLD_CASE=$fold"
  else
    failures=$((failures + 1)); echo "FAILED: text rules with OSK_HOST_FOLD_CASE=$fold"; cat "$W/out" "$W/err"
  fi
done

echo "$failures case(s) failed"
[ "$failures" -eq 0 ]
