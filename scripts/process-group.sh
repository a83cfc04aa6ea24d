# shellcheck shell=bash
# Sourced by a script that runs commands with children of their own (a build's ninja, compilers
# and linkers; test programs or ctest, which start brokers, media peers and Xvfb children): a
# signal to the script alone would leave all of those running.
# run_group runs a command in a session of its own (setsid; a test may put a child in a process
# group of its own, never in another session), returns its status and ends whatever is left of
# that session. While it runs, a HUP, INT or TERM to the script ends the session and then the
# script with 128+signal, so the script's EXIT trap (scripts/private-audio.sh's) runs after it.
# Replaces the script's HUP, INT and TERM traps while a command runs, and resets them after.
#
#   source scripts/process-group.sh
#   run_group NAME COMMAND [ARGUMENT...]    # NAME: what the messages call the command

group_running='' group_name=''

# Whether session $1 has a process that is not a zombie (a leader ended by a signal stays one
# until the script reaps it).
session_alive() {
    # shellcheck disable=SC2009 # pgrep cannot leave zombies out
    ps -o stat= -s "$1" | grep -qv '^Z'
}

# Ends session $1 (what $2 left running): TERM, then KILL after 5 s.
end_group() {
    local session=$1 name=$2
    session_alive "$session" || return 0
    # Each command line cut short: a compiler's runs to thousands of characters.
    echo "${0##*/}: ending what $name left running: $(pgrep -a -s "$session" | cut -c1-120 | sed -z 's/\n/; /g; s/; $//')" >&2
    pkill -TERM -s "$session" || true
    local until=$((SECONDS + 5))
    while ((SECONDS < until)); do
        session_alive "$session" || return 0
        sleep 0.1
    done
    pkill -KILL -s "$session" || true
}

# shellcheck disable=SC2317 # called by the traps of run_group
group_on_signal() {
    [[ -z $group_running ]] || end_group "$group_running" "$group_name"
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
    setsid "$@" <&0 &
    group_running=$!
    wait "$group_running" || code=$?
    end_group "$group_running" "$group_name"
    group_running=''
    trap - HUP INT TERM
    return "$code"
}
