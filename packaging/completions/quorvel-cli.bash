# bash completion for quorvel-cli                             -*- shell-script -*-

_quorvel_cli()
{
    local cur prev words cword split
    _init_completion -s || return

    case $prev in
        --to | --seconds | --port | --retry-wait | --name | --rapid)
            return
            ;;
        --svg)
            # A picture's file, or the folder of several.
            _filedir
            return
            ;;
        --retry)
            # A count after upload's, none after watch's.
            [[ " ${words[*]} " == *" watch "* ]] || return
            ;;
        --progress)
            mapfile -t COMPREPLY < <(compgen -W "bar lines none" -- "$cur")
            return
            ;;
    esac
    $split && return

    # The command is the first word that is neither an option nor an option's value.
    local command="" i
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            --to | --seconds | --port | --retry | --retry-wait | --name | --progress | --svg | --rapid) ((i++)) ;;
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
                mapfile -t COMPREPLY < <(compgen -W "upload watch discover check inspect help" -- "$cur")
                return
            fi
            ;;
        upload)
            # Any number of job files.
            if [[ $cur != -* ]]; then
                _filedir '@(nc|cnc|gcode)'
                return
            fi
            options="--to --quiet --progress --json --retry --retry-wait --name --verbose"
            ;;
        watch)
            if [[ $cur != -* ]]; then
                _filedir -d
                return
            fi
            options="--to --retry --quiet --progress --json --verbose"
            ;;
        inspect)
            if [[ $cur != -* ]]; then
                _filedir '@(nc|cnc|gcode)'
                return
            fi
            options="--json --svg --rapid --verbose"
            ;;
        discover) options="--seconds --port --json --verbose" ;;
        check) options="--json --verbose" ;;
        help)
            mapfile -t COMPREPLY < <(compgen -W "upload watch discover check inspect" -- "$cur")
            return
            ;;
        *) return ;;
    esac
    mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
} &&
    complete -F _quorvel_cli quorvel-cli

# ex: filetype=sh
