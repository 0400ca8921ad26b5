# bash completion for tolvan16ctl: commands, their options, option values and files.
_tolvan16ctl()
{
    local cur prev words cword
    if declare -F _init_completion >/dev/null; then
        _init_completion -n = || return
    else
        cur=${COMP_WORDS[COMP_CWORD]}
        prev=${COMP_WORDS[COMP_CWORD - 1]}
        words=("${COMP_WORDS[@]}")
        cword=$COMP_CWORD
    fi

    local commands="new show apply curve report search pull push programs recall delete lock unlock banner ports
        backup restore verify diff help"
    local global="--trace --verbose --quiet --help --version"
    local online="--port --address --model --json"

    # The command word: the first word that is neither an option nor an option's value.
    local i command=""
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
        --port | --address | --model | --range | --program | --name | --level | --password | --output | \
            --into | --programs | --trace | --out | -o) ((i++)) ;;
        -*) ;;
        *)
            command=${words[i]}
            break
            ;;
        esac
    done

    case $prev in
    --port)
        local ports
        ports=$(tolvan16ctl ports 2>/dev/null | sed 's/ .*//')
        COMPREPLY=($(compgen -W "$ports" -- "$cur") $(compgen -f -- "$cur"))
        return
        ;;
    --model)
        COMPREPLY=($(compgen -W "4x4 4x8 4x16 8x4 8x8 8x16 16x4 16x8 16x16" -- "$cur"))
        return
        ;;
    --range)
        COMPREPLY=($(compgen -W "1-64 65-128 129-192 193-255" -- "$cur"))
        return
        ;;
    --level)
        COMPREPLY=($(compgen -W "change change+view change+mute everything" -- "$cur"))
        return
        ;;
    --address | --program | --name | --password | --output | --programs) return ;;
    --into)
        COMPREPLY=($(compgen -d -- "$cur"))
        return
        ;;
    --trace | --out | -o)
        COMPREPLY=($(compgen -f -- "$cur"))
        return
        ;;
    esac

    if [[ -z $command ]]; then
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "$global $online" -- "$cur"))
        else
            COMPREPLY=($(compgen -W "$commands" -- "$cur"))
        fi
        return
    fi

    local options=""
    case $command in
    new) options="--model" ;;
    show) options="--strict --json" ;;
    apply) options="" ;;
    curve) options="--output --shadow --json" ;;
    report) options="--out --json" ;;
    search) options="--range --port --json" ;;
    pull | programs | recall | delete | banner) options=$online ;;
    push) options="--program --name --force $online" ;;
    lock) options="--level --password $online" ;;
    unlock) options="--password $online" ;;
    ports) options="--json" ;;
    backup) options="--into $online" ;;
    restore) options="--programs --running --dry-run --force --into $online" ;;
    verify) options="--force --into $online" ;;
    diff) options=$online ;;
    help)
        COMPREPLY=($(compgen -W "$commands" -- "$cur"))
        return
        ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options $global" -- "$cur"))
    else
        COMPREPLY=($(compgen -f -- "$cur"))
        [[ $command == diff ]] && COMPREPLY+=($(compgen -W "unit unit:" -- "$cur"))
    fi
}
complete -F _tolvan16ctl -o filenames tolvan16ctl
