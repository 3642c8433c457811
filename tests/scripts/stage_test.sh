#!/usr/bin/env bash
# A stage declared with scripts/stage.sh stops the whole run at a failing
# command in its middle: the rest of the stage and every later stage are
# skipped, the run's status is not zero and the stage is named.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fails=0

# run_case NAME BODY EXPECT_STATUS(0|nonzero) EXPECT_FILES...
# BODY is the stage's function body; "mark X" leaves the file X behind.
run_case() {
    local name=$1 body=$2 want=$3
    shift 3
    rm -rf "$work/case"
    mkdir "$work/case"
    cat >"$work/case/run.sh" <<SCRIPT
set -euo pipefail
source "$root/scripts/stage.sh"
mark() { touch "$work/case/\$1"; }
first() {
$body
}
second() {
    mark second
}
stage "the first stage" first
stage "the second stage" second
mark end
SCRIPT
    local status=0
    bash "$work/case/run.sh" >"$work/case/out" 2>"$work/case/err" || status=$?
    local got=zero
    [ "$status" -ne 0 ] && got=nonzero
    local left
    left=$(cd "$work/case" && ls | grep -v -E '^(run.sh|out|err)$' | sort | tr '\n' ' ' || true)
    local want_left
    want_left=$(printf '%s\n' "$@" | grep . | sort | tr '\n' ' ' || true)
    if [ "$got" != "$want" ] || [ "$left" != "$want_left" ]; then
        echo "FAIL $name: status $status ($got, want $want), files [$left] (want [$want_left])"
        sed 's/^/  err: /' "$work/case/err"
        fails=$((fails + 1))
        return
    fi
    if [ "$want" = nonzero ] && ! grep -q 'FAILED: the first stage' "$work/case/err"; then
        echo "FAIL $name: the failed stage is not named"
        sed 's/^/  err: /' "$work/case/err"
        fails=$((fails + 1))
        return
    fi
    echo "ok   $name"
}

run_case "every command passes" '    mark a
    mark b' zero a b second end
run_case "a failing command in the middle" '    mark a
    false
    mark b' nonzero a
run_case "a failing command in the middle of a pipeline" '    mark a
    false | cat
    mark b' nonzero a
run_case "a failing command inside a loop" '    for i in 1 2; do
        mark "loop$i"
        [ "$i" -ne 1 ]
    done
    mark b' nonzero loop1
run_case "a failing command in a function the stage calls" '    inner() { false; mark inner; }
    inner
    mark b' nonzero
run_case "an unset variable" '    echo "$no_such_variable"
    mark b' nonzero

# The test command declares its stages this way, one command to a line: an
# && list in it would let a failure before the last command pass.
if grep -n -E '^[^#]*[^&]&&[^&]' "$root/scripts/test.sh"; then
    echo "FAIL scripts/test.sh chains commands with &&"
    fails=$((fails + 1))
else
    echo "ok   scripts/test.sh chains no commands with &&"
fi

[ "$fails" -eq 0 ]
