# bash completion for quorvel-cli                             -*- shell-script -*-

_quorvel_cli()
{
    local cur prev words cword split
    _init_completion -s || return

    case $prev in
        --to | --seconds | --port)
            return
            ;;
    esac
    $split && return

    # The command is the first word that is neither an option nor an option's value.
    local command="" i
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            --to | --seconds | --port) ((i++)) ;;
            -*) ;;
            *)
                command=${words[i]}
                break
                ;;
        esac
    done

    local options
    case $command in
        "")
            if [[ $cur == -* ]]; then
                options="--help --version --verbose"
            else
                mapfile -t COMPREPLY < <(compgen -W "upload watch discover check" -- "$cur")
                return
            fi
            ;;
        upload)
            # Any number of job files.
            if [[ $cur != -* ]]; then
                _filedir '@(nc|cnc|gcode)'
                return
            fi
            options="--to --quiet --json --verbose"
            ;;
        watch)
            if [[ $cur != -* ]]; then
                _filedir -d
                return
            fi
            options="--to --quiet --json --verbose"
            ;;
        discover) options="--seconds --port --json --verbose" ;;
        check) options="--verbose" ;;
        *) return ;;
    esac
    mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
} &&
    complete -F _quorvel_cli quorvel-cli

# ex: filetype=sh
