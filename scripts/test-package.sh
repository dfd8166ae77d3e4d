#!/usr/bin/env bash
# Builds the Debian package, checks it with lintian, installs it on this machine with apt-get,
# checks the installed program and files, opens the window once under Xvfb from the installed
# program, starts Debian's chromium and firefox-esr as a normal user with brand-new profiles and
# shows that each runs the Tessaly extension from the package, removes the package and checks that
# it left nothing behind but its configuration file (until purged) and the files the program wrote
# for the person. Needs root or sudo. scripts/test.sh runs it after the tests; it takes two to three
# minutes.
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
person=""
page_server=""
cleanup() {
  [ -z "$page_server" ] || kill "$page_server" 2>/dev/null || true
  [ -z "$person" ] || $SUDO rm -rf "$person"
  if [ -n "$installed" ]; then $SUDO apt-get purge -y -qq -o DPkg::Lock::Timeout=300 tessaly >/dev/null || true; fi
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
# The browsers' system-wide native messaging manifests, naming the installed program, and the
# extension where Debian's chromium and firefox-esr load packaged extensions.
firefox_addon="/usr/share/mozilla/extensions/{ec8030f7-c20a-464f-9b0e-13a3a9e97384}/tessaly@tessaly.org"
for f in /etc/chromium/native-messaging-hosts/org.tessaly.tessaly.json \
  /usr/lib/mozilla/native-messaging-hosts/org.tessaly.tessaly.json \
  /usr/share/chromium/extensions/tessaly/manifest.json "$firefox_addon/manifest.json" \
  /usr/share/doc/tessaly/changelog.gz; do
  grep -qx "$f" "$work/files" || fail "the package lacks $f"
done
grep -q '^/etc/opt/' "$work/files" && fail "the package ships files in /etc/opt: $(grep '^/etc/opt/' "$work/files")"
[ "$(dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles)" = /etc/chromium/native-messaging-hosts/org.tessaly.tessaly.json ] &&
  pass "the Chromium host manifest is the one conffile" || fail "conffiles: $(dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles 2>&1)"
# Debian's own checker: no error and no warning (the notes it still gives are listed, with why, in
# the README's packaging section).
lintian_out="$(lintian --fail-on none "$deb" 2>&1)"
if grep -Eq '^[EW]:' <<<"$lintian_out"; then fail "lintian: $(grep -E '^[EW]:' <<<"$lintian_out")"; else
  pass "lintian reports no error and no warning"; fi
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
# From the menu (no page): the start window.
tessaly 2>"$HOME/start-stderr" &
pid=$!
for _ in $(seq 1 300); do
  xwininfo -root -tree 2>/dev/null | grep -q '"Tessaly"' && break
  kill -0 $pid 2>/dev/null || break
  sleep 0.1
done
xwininfo -root -tree 2>/dev/null | grep -q '"Tessaly"' && kill -0 $pid 2>/dev/null && echo window >"$HOME/start-shown"
kill $pid 2>/dev/null
wait $pid 2>/dev/null || true
INNER
env -i PATH="$PATH" HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
  XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$work/runtime" QTWEBENGINE_DISABLE_SANDBOX=1 \
  QT_QPA_PLATFORM=xcb TESSALY_SITE_ROOT=http://127.0.0.1:9 TESSALY_DEVTOOLS=127.0.0.1:9 \
  TESSALY_LINK_REPORT="$home/link" QT_LOGGING_RULES='tessaly.app.debug=true' \
  xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash "$work/window.sh" 9>&-
[ -f "$home/shown" ] && pass "the installed program opened its window" ||
  fail "the installed program showed no window: $(cat "$home/stderr" 2>/dev/null)"
[ -f "$home/start-shown" ] && pass "tessaly with no page opened its start window" ||
  fail "tessaly with no page showed no window: $(cat "$home/start-stderr" 2>/dev/null)"
grep -q 'resource folder: "/usr/share/tessaly"' "$home/stderr" && pass "resources from /usr/share/tessaly" ||
  fail "the installed program did not use /usr/share/tessaly: $(cat "$home/stderr")"
find "$home/.config" "$home/.local" -type f | sed "s|^$home/||" | sort >"$work/own-files"

# The host manifest of Google Chrome and Microsoft Edge: a link to the Chromium one, made by postinst.
for folder in /etc/opt/chrome /etc/opt/edge; do
  [ "$(readlink "$folder/native-messaging-hosts/org.tessaly.tessaly.json")" = /etc/chromium/native-messaging-hosts/org.tessaly.tessaly.json ] &&
    pass "postinst linked the host manifest into $folder" || fail "no link to the host manifest in $folder"
done

# --- The extension in Debian's browsers, for a normal user with brand-new profiles. ---
# Neither browser is told about the extension: Debian's chromium wrapper loads the package's
# folder, firefox-esr the package's add-on. Their flags and preferences only keep them on loopback
# and quiet. The shortcut Alt+Shift+Y on a loopback page starts the installed Tessaly through the
# system-wide host manifest; TESSALY_LINK_REPORT shows it was linked to that tab.
user=tessaly-test
id "$user" >/dev/null 2>&1 || $SUDO useradd --system --no-create-home --shell /usr/sbin/nologin "$user"
person="$(mktemp -d /tmp/tessaly-person.XXXXXX)"
chmod 755 "$person"
cat >"$person/page.html" <<'PAGE'
<!DOCTYPE html><html><head><meta charset="utf-8"><title>Harbour</title></head>
<body style="height:700px"><h1>Harbour photographs</h1><img src="photo.png" alt="photo"></body></html>
PAGE
cp resources/ship/icons/tessaly-32.png "$person/photo.png"
# A loopback server for the page; it writes its port when it listens.
python3 -c '
import http.server, functools, sys
class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args): pass
handler = functools.partial(Quiet, directory=sys.argv[1])
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
open(sys.argv[1] + "/port", "w").write(str(server.server_address[1]))
server.serve_forever()' "$person" &
page_server=$!
for _ in $(seq 1 50); do [ -s "$person/port" ] && break; sleep 0.1; done
page="http://127.0.0.1:$(cat "$person/port")/page.html"
cat >"$person/user.js" <<'PREFS'
user_pref("browser.shell.checkDefaultBrowser", false);
user_pref("browser.startup.homepage_override.mstone", "ignore");
user_pref("browser.aboutwelcome.enabled", false);
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);
user_pref("app.update.enabled", false);
user_pref("app.normandy.enabled", false);
user_pref("network.captive-portal-service.enabled", false);
user_pref("network.connectivity-service.enabled", false);
user_pref("services.settings.server", "http://127.0.0.1:9/");
user_pref("network.proxy.type", 1);
user_pref("network.proxy.http", "127.0.0.1");
user_pref("network.proxy.http_port", 9);
user_pref("network.proxy.ssl", "127.0.0.1");
user_pref("network.proxy.ssl_port", 9);
user_pref("network.proxy.no_proxies_on", "127.0.0.1, localhost");
PREFS
cat >"$person/browsers.sh" <<'INNER'
# Runs as the normal user on its own X display: each browser with a brand-new profile, the page
# clicked and the shortcut pressed until Tessaly reports its link (or 40 s pass), then the browser
# and Tessaly are stopped.
page="$1"
try() {  # NAME WINDOW-SEARCH COMMAND...
  name="$1"; search="$2"; shift 2
  export TESSALY_LINK_REPORT="$HOME/$name.link"
  "$@" >"$HOME/$name.log" 2>&1 &
  browser=$!
  for i in $(seq 1 400); do
    w="$(xdotool search --onlyvisible $search 2>/dev/null | tail -n 1)"
    if [ -n "$w" ] && [ $((i % 20)) -eq 0 ]; then
      xdotool windowraise "$w" mousemove --window "$w" 500 600 click 1 windowfocus "$w" 2>/dev/null
      sleep 0.3
      xdotool key --clearmodifiers alt+shift+y 2>/dev/null
    fi
    [ -s "$TESSALY_LINK_REPORT" ] && break
    kill -0 $browser 2>/dev/null || break
    sleep 0.1
  done
  [ -s "$TESSALY_LINK_REPORT.pid" ] && kill "$(cat "$TESSALY_LINK_REPORT.pid")" 2>/dev/null
  kill $browser 2>/dev/null
  wait $browser 2>/dev/null
}
mkdir -p "$HOME/firefox-profile" && cp "$HOME/user.js" "$HOME/firefox-profile/"
try chromium "--class chromium" chromium --no-sandbox --no-first-run --disable-gpu --disable-background-networking \
  --disable-component-update --disable-sync --password-store=basic --proxy-server=127.0.0.1:9 \
  --window-position=0,0 --window-size=1000,760 "$page"
try firefox-esr "--classname Navigator" firefox-esr --profile "$HOME/firefox-profile" --no-remote -width 1000 -height 760 "$page"
INNER
cat >"$person/firefox-again.sh" <<'INNER'
# After the removal: firefox-esr once more on the same profile, until its add-on list no longer
# names the Tessaly add-on (or 30 s pass).
firefox-esr --profile "$HOME/firefox-profile" --no-remote "$1" >"$HOME/firefox-again.log" 2>&1 &
browser=$!
for _ in $(seq 1 300); do
  sleep 0.1
  [ -s "$HOME/firefox-profile/extensions.json" ] && ! grep -q 'tessaly@tessaly.org' "$HOME/firefox-profile/extensions.json" && break
done
sleep 1
kill $browser 2>/dev/null
wait $browser 2>/dev/null
INNER
chown -R "$user" "$person"
$SUDO runuser -u "$user" -- env -i PATH=/usr/bin:/bin HOME="$person" XDG_CONFIG_HOME="$person/.config" \
  XDG_RUNTIME_DIR="$person/runtime" QTWEBENGINE_DISABLE_SANDBOX=1 QT_QPA_PLATFORM=xcb \
  TESSALY_SITE_ROOT=http://127.0.0.1:9 TESSALY_DEVTOOLS=127.0.0.1:9 \
  xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash "$person/browsers.sh" "$page" 9>&- || true
for name in chromium firefox-esr; do
  report="$(cat "$person/$name.link" 2>/dev/null || true)"
  [ "$report" = "found $page" ] && pass "$name runs the packaged extension: the shortcut started Tessaly for the tab" ||
    fail "$name did not start Tessaly through the packaged extension (link report: '${report}'): $(tail -n 5 "$person/$name.log" 2>/dev/null)"
done
# What Debian's browsers take from the package: the wrapper's flags name the Chromium folder, and
# Firefox ESR's add-on list in the new profile has the add-on.
chromium_flags() { bash -c '. /etc/chromium.d/extensions; printf "%s" "$CHROMIUM_FLAGS"'; }
grep -q -- '--load-extension=[^ ]*/usr/share/chromium/extensions/tessaly' <<<"$(chromium_flags)" &&
  pass "Debian's chromium wrapper loads /usr/share/chromium/extensions/tessaly" || fail "chromium's flags: $(chromium_flags)"
grep -q 'tessaly@tessaly.org' "$person/firefox-profile/extensions.json" 2>/dev/null &&
  pass "firefox-esr's new profile lists the Tessaly add-on" || fail "firefox-esr's profile does not list the Tessaly add-on"

# --- Removed: none of the package's files or folders stay; the person's files do. ---
$SUDO apt-get remove -y -qq -o DPkg::Lock::Timeout=300 tessaly >"$work/remove.log" 2>&1 || { cat "$work/remove.log"; exit 1; }
installed=""
conffile=/etc/chromium/native-messaging-hosts/org.tessaly.tessaly.json
left=()
while read -r f; do [ "$f" = "$conffile" ] || [ ! -e "$f" ] || left+=("$f"); done <"$work/files"
for d in /usr/share/tessaly /usr/share/doc/tessaly /usr/share/chromium/extensions/tessaly "$firefox_addon" \
  /etc/opt/chrome/native-messaging-hosts/org.tessaly.tessaly.json /etc/opt/edge/native-messaging-hosts/org.tessaly.tessaly.json; do
  [ ! -e "$d" ] && [ ! -L "$d" ] || left+=("$d")
done
((${#left[@]} == 0)) && pass "no file of the package left, the extension gone from both browsers' folders" ||
  fail "left after removal: ${left[*]}"
# Gone from both browsers: the chromium wrapper no longer names it, and firefox-esr, started again
# on the same profile, drops it from its add-on list.
grep -q 'extensions/tessaly' <<<"$(chromium_flags)" && fail "chromium's wrapper still loads Tessaly: $(chromium_flags)" ||
  pass "Debian's chromium wrapper no longer loads the extension"
$SUDO runuser -u "$user" -- env -i PATH=/usr/bin:/bin HOME="$person" XDG_RUNTIME_DIR="$person/runtime" \
  xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash "$person/firefox-again.sh" "$page" 9>&- || true
[ -s "$person/firefox-profile/extensions.json" ] && ! grep -q 'tessaly@tessaly.org' "$person/firefox-profile/extensions.json" &&
  pass "firefox-esr dropped the Tessaly add-on from the profile" || fail "firefox-esr's profile still lists the Tessaly add-on"
kill "$page_server" 2>/dev/null || true
page_server=""
$SUDO rm -rf "$person"
person=""
# The configuration file stays until the package is purged, as Debian keeps them.
[ -f "$conffile" ] && pass "the configuration file stays after removal" || fail "$conffile is gone before the purge"
$SUDO apt-get purge -y -qq -o DPkg::Lock::Timeout=300 tessaly >"$work/purge.log" 2>&1 || { cat "$work/purge.log"; exit 1; }
[ ! -e "$conffile" ] && pass "purged: the configuration file is gone" || fail "$conffile is left after the purge"
status="$(dpkg-query -W -f='${Status}' tessaly 2>/dev/null || true)"
case "$status" in "" | *not-installed*) pass "purged, nothing kept by dpkg" ;; *) fail "after the purge dpkg says: $status" ;; esac
grep -qx '.config/Quillet/Quillet.conf' "$work/own-files" && [ -f "$home/.config/Quillet/Quillet.conf" ] &&
  pass "the person's own files stay: $(tr '\n' ' ' <"$work/own-files")" || fail "the person's settings file is gone"

((failures == 0)) || { echo "test-package: $failures check(s) failed" >&2; exit 1; }
echo "test-package: all checks passed"
