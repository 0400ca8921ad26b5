#!/usr/bin/env bash
# check-install.sh BUILD_DIR VERSION gui|nogui
# Installs BUILD_DIR into an empty temporary prefix and checks the installed tree. Prints one
# line per fault and exits 1 when there was any.
set -uo pipefail
build=$1
version=$2
gui=$3

# The prefix is ROOT/usr, so that ROOT looks like a system to the tree validator.
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
prefix=$root/usr
faults=0
fault() {
  echo "FAULT: $*"
  faults=$((faults + 1))
}

if ! cmake --install "$build" --prefix "$prefix" >"$root/install.log" 2>&1; then
  cat "$root/install.log"
  echo "FAULT: cmake --install failed"
  exit 1
fi

share=$prefix/share
bin=$prefix/bin
programs=(tolvan16ctl tolvan16-sim)
[ "$gui" = gui ] && programs+=(tolvan16-designer)

# The programs, and that they start from where they were installed.
for p in "${programs[@]}"; do
  [ -x "$bin/$p" ] || fault "bin/$p missing or not executable"
done
[ -x "$bin/tolvan16ctl" ] && { "$bin/tolvan16ctl" --help >/dev/null 2>&1 || fault "installed tolvan16ctl --help failed"; }
[ -x "$bin/tolvan16-sim" ] && { "$bin/tolvan16-sim" --help >/dev/null 2>&1 || fault "installed tolvan16-sim --help failed"; }
# The command-line programs name the commit they were built from beside the version.
for p in tolvan16ctl tolvan16-sim; do
  [ -x "$bin/$p" ] || continue
  got=$("$bin/$p" --version 2>&1)
  case $got in
  "$p $version (commit "?*")") ;;
  *) fault "installed $p --version said '$got'" ;;
  esac
done
if [ "$gui" = gui ] && [ -x "$bin/tolvan16-designer" ]; then
  got=$("$bin/tolvan16-designer" --version 2>&1)
  [ "$got" = "tolvan16-designer $version" ] || fault "installed tolvan16-designer --version said '$got'"
fi

# Files every installation has.
need_file() {
  [ -f "$1" ] && [ -s "$1" ] || fault "${1#"$prefix"/} missing or empty"
}
mime_xml=$share/mime/packages/tolvan16-designer.xml
need_file "$mime_xml"
for p in tolvan16-designer tolvan16ctl tolvan16-sim; do
  page=$share/man/man1/$p.1.gz
  need_file "$page"
  [ -f "$page" ] && { gzip -t "$page" 2>/dev/null || fault "${page#"$prefix"/} is not a gzip file"; }
done
manual=$share/tolvan16-designer/manual
need_file "$manual/index.html"
[ -n "$(find "$share/tolvan16-designer/screenshots" -name '*.png' 2>/dev/null)" ] ||
  fault "share/tolvan16-designer/screenshots has no pictures"
need_file "$share/doc/tolvan16-designer/copyright"
changelog=$share/doc/tolvan16-designer/changelog.gz
need_file "$changelog"
if [ -f "$changelog" ]; then
  top=$(gzip -dc "$changelog" | sed -n '1s/^tolvan16-designer (\([^)]*\)).*/\1/p')
  [ "$top" = "$version" ] || fault "changelog.gz starts with version '$top', the project is $version"
fi

# The shell completion of tolvan16ctl, where bash-completion and zsh look for it, and that it
# completes: command words, a command's options, option values.
bash_completion=$share/bash-completion/completions/tolvan16ctl
zsh_completion=$share/zsh/vendor-completions/_tolvan16ctl
need_file "$bash_completion"
need_file "$zsh_completion"
if [ -f "$bash_completion" ]; then
  complete_words() {
    bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _tolvan16ctl; echo "${COMPREPLY[*]}"' \
      _ "$bash_completion" "$@" 2>&1
  }
  for pair in 'pu=pull push' 'lock --le=--level' 'pull --mo=--model' '-q pro=programs' \
    'lock --level change+=change+view change+mute' 'search --range 6=65-128' 'unlock --pass=--password'; do
    typed=${pair%%=*}
    want=${pair#*=}
    # shellcheck disable=SC2086 # the typed words are split on purpose
    got=$(complete_words tolvan16ctl $typed)
    [ "$got" = "$want" ] || fault "bash completion of 'tolvan16ctl $typed' gave '$got', not '$want'"
  done
fi
if command -v zsh >/dev/null && [ -f "$zsh_completion" ]; then
  zsh -n "$zsh_completion" || fault "the zsh completion does not parse"
fi

# Every page and picture the manual links to by a relative path is installed.
if [ -d "$manual" ]; then
  while IFS= read -r page; do
    dir=$(dirname "$page")
    grep -oE '(src|href)="[^"]*"' "$page" | sed -E 's/^(src|href)="//; s/"$//' | while IFS= read -r link; do
      case $link in '' | '#'* | *:*) continue ;; esac
      target=${link%%#*}
      target=${target%%\?*}
      [ -z "$target" ] && continue
      [ -e "$dir/$target" ] || echo "FAULT: ${page#"$prefix"/} links to missing $link"
    done
  done < <(find "$manual" -name '*.html') >"$root/links.log"
  if [ -s "$root/links.log" ]; then
    cat "$root/links.log"
    faults=$((faults + $(wc -l <"$root/links.log")))
  fi
fi

# The file types: well-formed, and the extensions map to the right types once compiled the way
# the desktop compiles them.
if command -v xmllint >/dev/null; then
  xmllint --noout "$mime_xml" || fault "the MIME definition is not well-formed XML"
fi
# Any message of update-mime-database counts: it warns about definitions it drops. The database
# sits where XDG_DATA_DIRS points, so that it does not note that no one would find it.
mimedb=$root/mimedata/mime
mkdir -p "$mimedb/packages"
cp "$mime_xml" "$mimedb/packages/" 2>/dev/null
if XDG_DATA_DIRS=$root/mimedata update-mime-database "$mimedb" >"$root/mime.log" 2>&1 &&
  [ ! -s "$root/mime.log" ]; then
  # A glob without the ":cs" flag matches in any case, so *.t16 stands for *.T16 as well.
  for pair in '*.t16=application/x-tolvan16-preset' '*.t16b=application/x-tolvan16-backup'; do
    glob=${pair%%=*}
    type=${pair#*=}
    grep -qxF "50:$type:$glob" "$mimedb/globs2" || fault "$glob (any case) does not map to $type"
  done
  grep -qxF 'application/x-tolvan16-backup application/zip' "$mimedb/subclasses" ||
    fault "application/x-tolvan16-backup is not a sub-class of application/zip"
else
  cat "$root/mime.log"
  fault "update-mime-database rejected the MIME definition"
fi

if [ "$gui" = gui ]; then
  desktop=$share/applications/tolvan16-designer.desktop
  metainfo=$share/metainfo/io.github.tolvan16.designer.metainfo.xml
  need_file "$desktop"
  need_file "$metainfo"
  need_file "$share/icons/hicolor/scalable/apps/tolvan16-designer.svg"
  for size in 16 22 24 32 48 64 128 256; do
    png=$share/icons/hicolor/${size}x${size}/apps/tolvan16-designer.png
    need_file "$png"
    [ -f "$png" ] && { file -b "$png" | grep -q "^PNG image data, $size x $size," ||
      fault "${png#"$prefix"/} is not a $size x $size PNG"; }
  done

  if [ -f "$desktop" ]; then
    out=$(desktop-file-validate "$desktop" 2>&1) || fault "desktop-file-validate failed"
    [ -z "$out" ] || fault "desktop-file-validate: $out"
    # What the entry names is there: the program, the icon, the file types.
    exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
    [ -x "$bin/$exec_name" ] || fault "the desktop entry runs '$exec_name', which is not installed"
    icon=$(sed -n 's/^Icon=//p' "$desktop")
    [ -f "$share/icons/hicolor/scalable/apps/$icon.svg" ] || fault "the desktop entry's icon '$icon' is not installed"
    for type in $(sed -n 's/^MimeType=//p' "$desktop" | tr ';' ' '); do
      grep -q "<mime-type type=\"$type\">" "$mime_xml" || fault "the desktop entry names $type, which is not defined"
    done
  fi
  if [ -f "$metainfo" ]; then
    appstreamcli validate --no-net --no-color "$metainfo" >"$root/as.log" 2>&1 || {
      cat "$root/as.log"
      fault "appstreamcli validate failed"
    }
    # The tree check also finds the desktop entry the metainfo launches, and its icon.
    appstreamcli validate-tree --no-net --no-color "$root" >"$root/as-tree.log" 2>&1 || {
      cat "$root/as-tree.log"
      fault "appstreamcli validate-tree failed"
    }
    release=$(grep -o '<release version="[^"]*"' "$metainfo" | head -n1 | sed 's/.*version="//; s/"$//')
    [ "$release" = "$version" ] || fault "the metainfo's newest release is '$release', the project is $version"
  fi
fi

# The network server, when it was built: the program, its page, the systemd unit (which systemd
# accepts) and the example configuration.
if [ -x "$build/src/server/tolvan16d" ]; then
  daemon=$prefix/sbin/tolvan16d
  [ -x "$daemon" ] || fault "sbin/tolvan16d missing or not executable"
  [ -x "$daemon" ] && { "$daemon" --help >/dev/null 2>&1 || fault "installed tolvan16d --help failed"; }
  need_file "$share/man/man8/tolvan16d.8.gz"
  need_file "$share/doc/tolvan16-designer/examples/tolvan16d.conf"
  need_file "$share/doc/tolvan16-designer/api.md.gz"
  unit=$prefix/lib/systemd/system/tolvan16d.service
  need_file "$unit"
  if [ -f "$unit" ] && command -v systemd-analyze >/dev/null; then
    # The unit names /usr/sbin/tolvan16d and man:tolvan16d(8), which systemd looks up on this
    # machine: the copy verified names the installed program, and man searches the installed pages.
    mkdir -p "$root/verify"
    sed "s|/usr/sbin/tolvan16d|$daemon|" "$unit" >"$root/verify/tolvan16d.service"
    MANPATH=$share/man systemd-analyze verify "$root/verify/tolvan16d.service" >"$root/unit.log" 2>&1 || {
      cat "$root/unit.log"
      fault "systemd-analyze verify rejected tolvan16d.service"
    }
    [ -s "$root/unit.log" ] && { cat "$root/unit.log"; fault "systemd-analyze verify warned about tolvan16d.service"; }
  fi
fi

if [ "$faults" -ne 0 ]; then
  echo "$faults fault(s) in the installed tree"
  exit 1
fi
echo "installed tree checked: no faults"
