#!/usr/bin/env bash
# The check of scripts/process-group.sh: run_group passes on its command's status and ends whatever
# the command left running, in its own session or in sessions its processes made (as each test
# program does), under the callers' errexit and pipefail; with nothing left, it ends nothing.
#
#   bash ProcessGroupTest.sh <repository>
set -euo pipefail

if (($# != 1)); then
    echo "usage: $0 <repository>" >&2
    exit 2
fi
# shellcheck source=scripts/process-group.sh
source "$1/scripts/process-group.sh"
failures=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Whether the process whose PID the file $1 holds still runs (a zombie has ended).
runs() {
    # shellcheck disable=SC2009 # pgrep cannot leave zombies out
    [[ -s $1 ]] && ps -o stat= -p "$(cat "$1")" | grep -qv '^Z'
}

# A command that ends at once, leaving nothing: its status, and no message.
code=0
said=$(run_group "nothing left" bash -c 'exit 3' 2>&1) || code=$?
if ((code != 3)) || [[ -n $said ]]; then
    echo "nothing left: status $code (3 expected), said \"$said\""
    failures=$((failures + 1))
fi

# One left in the command's session, one in a session of its own (each writes its PID, and the
# command ends once both did): both are ended.
code=0
# shellcheck disable=SC2016 # expanded by the command's shell
said=$(run_group "two left" bash -c '
    bash -c "echo \$\$ >$1/a; exec sleep 60 </dev/null >/dev/null 2>&1" &
    setsid bash -c "echo \$\$ >$1/b; exec sleep 60 </dev/null >/dev/null 2>&1" &
    until [[ -s $1/a && -s $1/b ]]; do sleep 0.05; done' - "$work" 2>&1) || code=$?
if ((code != 0)) || runs "$work/a" || runs "$work/b" || [[ $said != *"two left left running"* ]]; then
    echo "two left: status $code, in the session still running: $(runs "$work/a" && echo yes || echo no)," \
        "in its own: $(runs "$work/b" && echo yes || echo no), said \"$said\""
    failures=$((failures + 1))
fi
for f in "$work/a" "$work/b"; do
    if runs "$f"; then kill "$(cat "$f")"; fi
done

if ((failures > 0)); then
    echo "process-group: $failures case(s) failed" >&2
    exit 1
fi
echo "process-group: every case passed"
