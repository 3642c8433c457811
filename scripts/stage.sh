# stage.sh - the one way a stage of a script is declared; sourced, not run.
#
#   source scripts/stage.sh
#   build_and_test() {
#       cmake --preset debug
#       cmake --build --preset debug
#   }
#   stage "native build and tests" build_and_test
#
# A stage is a function run in a subshell of its own under errexit, nounset
# and pipefail: the first command of it that fails ends the stage, and the
# stage's failure ends the whole run with that command's status, naming the
# stage and the command. A stage is written one command to a line, never as
# `a && b && c`: in such a list bash does not stop for a failure before the
# last command, so a broken build would go on to a green end.

stage() {
    local name=$1
    shift
    echo "== $name =="
    local started_s=$SECONDS
    local status=0
    # The subshell is run as a plain command, not in an if or a list, so
    # that errexit holds inside it; the caller's errexit is off only while
    # its status is taken.
    set +e
    (
        set -eEuo pipefail
        trap 'echo "stage \"$name\": \`$BASH_COMMAND\` failed with status $?" >&2' ERR
        "$@"
    )
    status=$?
    set -e
    if [ "$status" -ne 0 ]; then
        echo "== FAILED: $name (status $status) ==" >&2
        exit "$status"
    fi
    echo "== passed: $name, $((SECONDS - started_s)) s =="
}
