# shellcheck shell=bash
# Sourced by a script that runs commands with children of their own (a build's ninja, compilers
# and linkers; test programs or ctest, which start brokers, media peers and Xvfb children): a
# signal to the script alone would leave all of those running.
# run_group runs a command in a session of its own (setsid), returns its status and ends whatever
# is left of it: of that session, and of the sessions its processes made (each test program runs
# in one of its own, tests/support/TestMain.cpp), found by a mark in their environment
# (PEMVO_GROUP), which every process it starts inherits. While it runs, a HUP, INT or TERM to the
# script ends all of those and then the script with 128+signal, so the script's EXIT trap
# (scripts/private-audio.sh's) runs after it.
# Replaces the script's HUP, INT and TERM traps while a command runs, and resets them after.
#
#   source scripts/process-group.sh
#   run_group NAME COMMAND [ARGUMENT...]    # NAME: what the messages call the command

group_running='' group_name='' group_mark=''

# The processes, zombies left out, of session $1 and those marked $2 (PEMVO_GROUP in their
# environment).
group_members() {
    local pid
    # Under the callers' pipefail and errexit: finding none is no failure.
    {
        ps -o pid=,stat= -s "$1" | awk '$2 !~ /^Z/ { print $1 }' || true
        { grep -lxzs "PEMVO_GROUP=$2" /proc/[0-9]*/environ || true; } | cut -d/ -f3 | while read -r pid; do
            # shellcheck disable=SC2009 # pgrep cannot leave zombies out
            if ps -o stat= -p "$pid" | grep -qv '^Z'; then echo "$pid"; fi
        done
    } | sort -un
}

# Ends session $1 and the processes marked $2 (what $3 left running): TERM, then KILL after 5 s.
end_group() {
    local session=$1 mark=$2 name=$3 members
    members=$(group_members "$session" "$mark")
    [[ -n $members ]] || return 0
    # Each command line cut short: a compiler's runs to thousands of characters.
    # shellcheck disable=SC2086 # one PID per word
    echo "${0##*/}: ending what $name left running: $(ps -o pid=,args= -p ${members//$'\n'/,} | cut -c1-120 | sed -z 's/\n/; /g; s/; $//')" >&2
    # shellcheck disable=SC2086
    kill -TERM $members 2>/dev/null || true
    local until=$((SECONDS + 5))
    while ((SECONDS < until)); do
        members=$(group_members "$session" "$mark")
        [[ -n $members ]] || return 0
        sleep 0.1
    done
    # shellcheck disable=SC2086
    kill -KILL $members 2>/dev/null || true
}

# shellcheck disable=SC2317 # called by the traps of run_group
group_on_signal() {
    [[ -z $group_running ]] || end_group "$group_running" "$group_mark" "$group_name"
    exit "$1"
}

run_group() {
    local code=0
    group_name=$1
    shift
    trap 'group_on_signal 129' HUP
    trap 'group_on_signal 130' INT
    trap 'group_on_signal 143' TERM
    # Without job control the child is no group leader, so setsid needs no fork: $! leads the
    # session. <&0: the script's standard input, which a background command would not get.
    group_mark="$$.$BASHPID.$RANDOM.$SECONDS"
    PEMVO_GROUP=$group_mark setsid "$@" <&0 &
    group_running=$!
    wait "$group_running" || code=$?
    end_group "$group_running" "$group_mark" "$group_name"
    group_running=''
    trap - HUP INT TERM
    return "$code"
}
