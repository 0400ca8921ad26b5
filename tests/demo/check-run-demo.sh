#!/usr/bin/env bash
# Runs scripts/run-demo of the source tree $1 with a cmake and a designer that only write down how
# they were called, in a home folder of its own, and checks:
#   - the build asks for the three programs by name, not for the whole tree (tests, benchmarks);
#   - the designer runs with --virtual-unit and a settings folder that is not the user's;
#   - the demo's settings start on the configuration of the virtual unit (16*16);
#   - nothing is written into the user's own settings.
set -euo pipefail
source_tree=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "check-run-demo: $*" >&2
  exit 1
}

mkdir -p "$work/bin" "$work/home" "$work/build/src/shell"
cat >"$work/bin/cmake" <<'STUB'
#!/usr/bin/env bash
echo "$*" >>"$T16_CHECK_LOG/cmake.calls"
STUB
# scripts/setup finds every package installed: the check never installs anything.
cat >"$work/bin/dpkg-query" <<'STUB'
#!/usr/bin/env bash
printf 'install ok installed'
STUB
cat >"$work/build/src/shell/tolvan16-designer" <<'STUB'
#!/usr/bin/env bash
{
  echo "args=$*"
  echo "XDG_CONFIG_HOME=${XDG_CONFIG_HOME:-}"
  echo "HOME=$HOME"
} >"$T16_CHECK_LOG/designer.run"
if [ -n "${XDG_CONFIG_HOME:-}" ] && [ -f "$XDG_CONFIG_HOME/TOLVAN16.ini" ]; then
  cp "$XDG_CONFIG_HOME/TOLVAN16.ini" "$T16_CHECK_LOG/designer.ini"
fi
STUB
echo "T16_BUILD_GUI:BOOL=ON" >"$work/build/CMakeCache.txt"
chmod +x "$work/bin/cmake" "$work/bin/dpkg-query" "$work/build/src/shell/tolvan16-designer"

env -u XDG_CONFIG_HOME HOME="$work/home" PATH="$work/bin:$PATH" DISPLAY=:99 T16_CHECK_LOG="$work" \
  T16_BUILD_DIR="$work/build" "$source_tree/scripts/run-demo" >"$work/out" 2>&1 ||
  { cat "$work/out" >&2; fail "run-demo failed"; }

[ -f "$work/designer.run" ] || { cat "$work/out" >&2; fail "the designer was not started"; }
grep -q -- '--virtual-unit' "$work/designer.run" || fail "the designer was not started on the virtual unit"

# The build: configured, then only the three programs.
build_calls=$(grep -- '--build' "$work/cmake.calls" || true)
[ -n "$build_calls" ] || fail "nothing was built"
while read -r call; do
  case " $call " in
  *" --target "*) ;;
  *) fail "a build of the whole tree: cmake $call" ;;
  esac
done <<<"$build_calls"
for program in tolvan16-designer tolvan16ctl tolvan16-sim; do
  grep -q -- "$program" <<<"$build_calls" || fail "$program is not built: $build_calls"
done

# The settings: a folder of the demo's own, seeded with the virtual unit's configuration.
config=$(sed -n 's/^XDG_CONFIG_HOME=//p' "$work/designer.run")
[ -n "$config" ] || fail "the designer runs on the user's settings (no XDG_CONFIG_HOME of its own)"
[ "${config%/}" != "$work/home/.config" ] || fail "the demo's settings folder is the user's own ($config)"
[ -f "$work/designer.ini" ] || fail "the demo's settings were not prepared"
grep -A1 '^\[FORM_COUNT\]' "$work/designer.ini" | grep -q '^FORM_COUNT=11$' ||
  fail "the demo does not start on the virtual unit's 16*16: $(cat "$work/designer.ini")"
[ ! -e "$work/home/.config/TOLVAN16.ini" ] || fail "the user's settings file was written"
echo "check-run-demo: ok"
