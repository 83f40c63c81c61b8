# bash completion for kestrova-cli

_kestrova_cli_files() {
    # $1: the extensions to offer, such as "ros kve kvp", or empty for any file; folders are
    # always offered. Extensions are compared without case: files from Windows say ".ROS".
    local cur=$2 f extension
    local -a candidates
    compopt -o filenames 2>/dev/null
    COMPREPLY=()
    mapfile -t candidates < <(compgen -f -- "$cur")
    for f in "${candidates[@]}"; do
        extension=${f##*.}
        if [[ -d $f || -z $1 || ($f == *.* && " $1 " == *" ${extension,,} "*) ]]; then
            COMPREPLY+=("$f")
        fi
    done
}

_kestrova_cli() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
    local command=${COMP_WORDS[1]:-} rosters="ros kve kvp"
    local -a words=("${COMP_WORDS[@]}")
    local opts=""

    if ((COMP_CWORD == 1)); then
        COMPREPLY=($(compgen -W "decode encode new info resave fabricate people fill export import-schedule send-queue remind kvr report reports share profile paths --help --version" -- "$cur"))
        return
    fi

    case $prev in
    --password | --new-password | --user | --user-password | --people | --roles | --weeks | \
        --events | --seed | --start | --person | --columns | --iterations | --time | --no-change | --threads | \
        --days | --today | --from | --to)
        COMPREPLY=()
        return
        ;;
    --out)
        _kestrova_cli_files "$rosters" "$cur"
        return
        ;;
    --pdf)
        _kestrova_cli_files "pdf" "$cur"
        return
        ;;
    --kvr)
        _kestrova_cli_files "kvr" "$cur"
        return
        ;;
    --docx)
        _kestrova_cli_files "docx" "$cur"
        return
        ;;
    --vbs)
        _kestrova_cli_files "vbs" "$cur"
        return
        ;;
    --pdf-dir)
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -d -- "$cur")
        return
        ;;
    --name)
        COMPREPLY=()
        return
        ;;
    --dates)
        COMPREPLY=($(compgen -W "all period horizon" -- "$cur"))
        return
        ;;
    --ca-file)
        _kestrova_cli_files "pem crt" "$cur"
        return
        ;;
    esac

    local login="--user --user-password"
    case $command in
    decode) opts="--password" ;;
    encode) opts="--password --plain" ;;
    new) opts="" ;;
    info) opts="--password --json $login" ;;
    resave) opts="--password --new-password --plain $login" ;;
    fabricate) opts="--people --roles --weeks --events --seed --start --plain" ;;
    kvr) opts="--pdf" ;;
    reports) opts="--password $login" ;;
    share)
        if ((COMP_CWORD == 2)); then
            COMPREPLY=($(compgen -W "list get put release" -- "$cur"))
            return
        fi
        case ${COMP_WORDS[2]} in
        list) opts="--json" ;;
        get) opts="--read-only" ;;
        put) _kestrova_cli_files "$rosters" "$cur"; return ;;
        esac
        ;;
    profile)
        if ((COMP_CWORD == 2)); then
            COMPREPLY=($(compgen -W "write apply" -- "$cur"))
            return
        fi
        case ${words[2]} in
        write) opts="--person --password $login" ;;
        apply) opts="--dry-run --password --plain $login" ;;
        esac
        ;;
    report) opts="--name --pdf --pdf-dir --kvr --transcript --docx --vbs --queue --password $login" ;;
    fill) opts="--out --seed --iterations --time --no-change --quick --threads --no-repair --json --password --plain $login" ;;
    send-queue) opts="--ca-file --json --password $login" ;;
    remind) opts="--days --today --calendar --dry-run --json --password $login" ;;
    export) opts="--text --html --kvd --ics --csv --roles --events --dates --from --to --password $login" ;;
    import-schedule) opts="--out --password --plain $login" ;;
    people)
        if ((COMP_CWORD == 2)); then
            COMPREPLY=($(compgen -W "export import" -- "$cur"))
            return
        fi
        case ${words[2]} in
        export) opts="--password $login" ;;
        import) opts="--columns --households --delete-old --password --plain $login" ;;
        esac
        ;;
    paths | --help | --version | -h)
        COMPREPLY=()
        return
        ;;
    esac

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$opts" -- "$cur"))
        return
    fi

    # The arguments that name files: text in and out of decode and encode, people files after
    # the roster of people import and export, any file out of export, a data file into
    # import-schedule; a roster everywhere else.
    local position=0 i
    for ((i = 2; i < COMP_CWORD; i++)); do
        case ${words[i]} in
        --plain | --json | --quick | --households | --delete-old | --calendar | --dry-run | --read-only | \
            --text | --html | --kvd | --ics | --csv) ;;
        -*) ((i++)) ;;
        *) ((position++)) ;;
        esac
    done
    case $command in
    decode) [[ $position == 0 ]] && _kestrova_cli_files "$rosters" "$cur" || _kestrova_cli_files "" "$cur" ;;
    encode) [[ $position == 0 ]] && _kestrova_cli_files "" "$cur" || _kestrova_cli_files "$rosters" "$cur" ;;
    people) [[ $position == 1 ]] && _kestrova_cli_files "$rosters" "$cur" || _kestrova_cli_files "" "$cur" ;;
    paths) COMPREPLY=() ;;
    kvr) _kestrova_cli_files "kvr" "$cur" ;;
    export) [[ $position == 0 ]] && _kestrova_cli_files "$rosters" "$cur" || _kestrova_cli_files "" "$cur" ;;
    import-schedule) [[ $position == 0 ]] && _kestrova_cli_files "$rosters" "$cur" || _kestrova_cli_files "kvd" "$cur" ;;
    *) _kestrova_cli_files "$rosters" "$cur" ;;
    esac
}

complete -F _kestrova_cli kestrova-cli
