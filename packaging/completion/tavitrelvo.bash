# bash completion for tavitrelvo                               -*- shell-script -*-

_tavitrelvo()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    local targets="antigravity claudeCode qwenCode qoder devin openCode cursor windsurf geminiCLI codexCLI"
    local panes="overview agents locks activity rewind integrations"
    local options="--headless --no-notify --port --preferred-port --lock-ttl --data-dir --snapshot-limit
        --background --settings --pane --integrate --render-ui --render-demo --demo --demo-animate
        --demo-tripped --help --version"
    COMPREPLY=()

    # Every argument after --integrate is the integrator's: a target, then on, off or status.
    local i
    for ((i = 1; i < COMP_CWORD; i++)); do
        if [[ ${COMP_WORDS[i]} == --integrate ]]; then
            case $((COMP_CWORD - i)) in
            1) mapfile -t COMPREPLY < <(compgen -W "$targets" -- "$cur") ;;
            2) mapfile -t COMPREPLY < <(compgen -W "on off status" -- "$cur") ;;
            esac
            return 0
        fi
    done

    case $prev in
    --pane)
        mapfile -t COMPREPLY < <(compgen -W "$panes" -- "$cur")
        return 0
        ;;
    --data-dir | --render-ui)
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -d -- "$cur")
        return 0
        ;;
    --render-demo)
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
        return 0
        ;;
    --port | --preferred-port | --lock-ttl | --snapshot-limit)
        return 0
        ;;
    esac
    mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
    return 0
}
complete -F _tavitrelvo tavitrelvo
