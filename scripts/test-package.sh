#!/usr/bin/env bash
# Builds the Debian package, installs it on this machine with apt-get, checks the installed program
# and files, opens the window once under Xvfb from the installed program, removes the package and
# checks that it left nothing behind but the files the program wrote for the person. Needs root
# or sudo. scripts/test.sh runs it after the tests; it takes about a minute.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${TESSALY_BUILD_DIR:-build}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
app=org.tessaly.Tessaly
failures=0
fail() { echo "test-package: FAILED: $*" >&2; failures=$((failures + 1)); }
pass() { echo "test-package: ok: $*"; }

deb="$(bash scripts/package.sh | tail -n 1)"
version="$(dpkg-deb --field "$deb" Version)"

# Several test runs may share this machine: one at a time installs the package.
exec 9>/tmp/tessaly-package-test.lock
flock --timeout 600 9 || { echo "test-package: another run kept the package lock for 10 minutes" >&2; exit 1; }
if dpkg-query -W -f='${Status}' tessaly 2>/dev/null | grep -q "install ok installed"; then
  echo "test-package: tessaly is already installed on this machine; not touching it" >&2
  exit 1
fi

work="$(mktemp -d)"
installed=""
cleanup() {
  if [ -n "$installed" ]; then $SUDO apt-get remove -y -qq -o DPkg::Lock::Timeout=300 tessaly >/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# --- The package as built: its files, its metadata, and what AppStream's composer makes of it. ---
dpkg-deb --contents "$deb" | awk '{print $6}' | sed 's|^\./|/|' | grep -v '/$' >"$work/files"
for f in /usr/bin/tessaly /usr/share/tessaly/ps.css /usr/share/applications/$app.desktop \
  /usr/share/metainfo/$app.metainfo.xml /usr/share/man/man1/tessaly.1.gz \
  /usr/share/icons/hicolor/scalable/apps/$app.svg /usr/share/doc/tessaly/copyright; do
  grep -qx "$f" "$work/files" || fail "the package lacks $f"
done
for size in 16 32 48 64 128 256; do
  grep -qx "/usr/share/icons/hicolor/${size}x${size}/apps/$app.png" "$work/files" || fail "the package lacks the ${size} px icon"
done
depends="$(dpkg-deb --field "$deb" Depends)"
case "$depends" in *libqt6webenginecore6*libsqlite3*|*libsqlite3*libqt6webenginecore6*) pass "dependencies: $depends" ;;
  *) fail "the dependencies were not computed from the program's libraries: $depends" ;; esac
grep -q "<release version=\"$version\" date=\"[0-9-]*\"" packaging/$app.metainfo.xml ||
  fail "the AppStream file has no release entry for $version"
dpkg-deb --extract "$deb" "$work/root"
if appstreamcli compose --no-net --result-root="$work/compose" --origin=tessaly --prefix=/usr \
  "$work/root" >"$work/compose.log" 2>&1 &&
  find "$work/compose" -path "*/icons/tessaly/*/$app.png" | grep -q . &&
  ! grep -Eq "icon-not-found|E:|W:" "$work/compose.log"; then
  pass "appstreamcli compose found the icon"
else
  fail "appstreamcli compose: $(cat "$work/compose.log")"
fi

# --- Installed. ---
$SUDO apt-get install -y -qq -o DPkg::Lock::Timeout=300 "$(realpath "$deb")" >"$work/install.log" 2>&1 || { cat "$work/install.log"; exit 1; }
installed=yes
[ "$(tessaly --version)" = "tessaly $version" ] && pass "tessaly --version" || fail "tessaly --version said: $(tessaly --version 2>&1)"
[ "$(man -w tessaly)" = /usr/share/man/man1/tessaly.1.gz ] && pass "man -w tessaly" || fail "man -w tessaly: $(man -w tessaly 2>&1)"
out="$(desktop-file-validate /usr/share/applications/$app.desktop 2>&1)"
# A hint is no fault: it says the three categories are all main ones, which is meant.
if ! grep -Ev ' hint: ' <<<"$out" | grep -q .; then pass "desktop-file-validate"; else fail "desktop-file-validate: $out"; fi
# --no-net: the homepage and screenshot addresses are not fetched (CI reaches no web site).
out="$(appstreamcli validate --no-net /usr/share/metainfo/$app.metainfo.xml 2>&1)" &&
  ! grep -Eq '^[EW]:' <<<"$out" && pass "appstreamcli validate" || fail "appstreamcli validate: $out"

# The window, once, from the installed program, for a person with a home of their own. It must
# find its resources in /usr/share/tessaly; no browser is linked (port 9 answers nothing).
home="$work/home"
mkdir -p "$home"
cat >"$work/window.sh" <<'INNER'
tessaly 'http://127.0.0.1:9/page.html IV' 2>"$HOME/stderr" &
pid=$!
for _ in $(seq 1 300); do
  [ -s "$HOME/link" ] && xwininfo -root -tree 2>/dev/null | grep -q '"Tessaly"' && break
  kill -0 $pid 2>/dev/null || break
  sleep 0.1
done
xwininfo -root -tree 2>/dev/null | grep -q '"Tessaly"' && echo window >"$HOME/shown"
kill $pid 2>/dev/null
wait $pid 2>/dev/null || true
INNER
env -i PATH="$PATH" HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
  XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$work/runtime" QTWEBENGINE_DISABLE_SANDBOX=1 \
  QT_QPA_PLATFORM=xcb TESSALY_SITE_ROOT=http://127.0.0.1:9 TESSALY_DEVTOOLS=127.0.0.1:9 \
  TESSALY_LINK_REPORT="$home/link" QT_LOGGING_RULES='tessaly.app.debug=true' \
  xvfb-run -a -s "-screen 0 1280x1024x24" bash "$work/window.sh" 9>&-
[ -f "$home/shown" ] && pass "the installed program opened its window" ||
  fail "the installed program showed no window: $(cat "$home/stderr" 2>/dev/null)"
grep -q 'resource folder: "/usr/share/tessaly"' "$home/stderr" && pass "resources from /usr/share/tessaly" ||
  fail "the installed program did not use /usr/share/tessaly: $(cat "$home/stderr")"
find "$home/.config" "$home/.local" -type f | sed "s|^$home/||" | sort >"$work/own-files"

# --- Removed: none of the package's files or folders stay; the person's files do. ---
$SUDO apt-get remove -y -qq -o DPkg::Lock::Timeout=300 tessaly >"$work/remove.log" 2>&1 || { cat "$work/remove.log"; exit 1; }
installed=""
status="$(dpkg-query -W -f='${Status}' tessaly 2>/dev/null || true)"
case "$status" in "" | *not-installed*) pass "removed, nothing kept by dpkg" ;; *) fail "after removal dpkg says: $status" ;; esac
left=()
while read -r f; do [ ! -e "$f" ] || left+=("$f"); done <"$work/files"
for d in /usr/share/tessaly /usr/share/doc/tessaly; do [ ! -e "$d" ] || left+=("$d"); done
((${#left[@]} == 0)) && pass "no file of the package left" || fail "left after removal: ${left[*]}"
grep -qx '.config/Quillet/Quillet.conf' "$work/own-files" && [ -f "$home/.config/Quillet/Quillet.conf" ] &&
  pass "the person's own files stay: $(tr '\n' ' ' <"$work/own-files")" || fail "the person's settings file is gone"

((failures == 0)) || { echo "test-package: $failures check(s) failed" >&2; exit 1; }
echo "test-package: all checks passed"
