#!/usr/bin/env bash
# Installs every Debian package the build, the tests, the demo and the
# benchmarks need. Idempotent: when everything is present it does nothing.
set -euo pipefail

paquetes=(
  build-essential g++ cmake ninja-build pkg-config
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libssl-dev openssl
  libxml2-dev libxmlsec1-dev xmlsec1 libcurl4-openssl-dev libhpdf-dev zlib1g-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev libpoppler-qt6-dev
  # Qt's own texts (file choosers, standard buttons) in Spanish: qtbase_es.
  qt6-translations-l10n
  fonts-liberation xdg-utils
  ncompress gzip poppler-utils
  python3-aiosmtpd
  libsmbclient-dev python3-impacket
  # make install sets the services' account up (systemd-sysusers,
  # systemd-tmpfiles); its test checks the units (systemd-analyze) and runs
  # the server as that account (setpriv).
  systemd util-linux
  # The signature service's tests shut a member out of a file with an ACL.
  acl
  # The operator's guide's log rotation is tested with logrotate itself.
  logrotate
)

faltan=()
for p in "${paquetes[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    faltan+=("$p")
  fi
done

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive

if [ ${#faltan[@]} -gt 0 ]; then
  echo "install-deps: installing ${faltan[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${faltan[@]}"
fi

# The number helpers are tested under a Spanish locale, which must exist.
if ! locale -a 2>/dev/null | grep -qiE '^es_ES\.utf-?8$'; then
  echo "install-deps: generating the es_ES.UTF-8 locale"
  if ! dpkg-query -W -f='${Status}' locales 2>/dev/null | grep -q 'install ok installed'; then
    "${sudo_cmd[@]}" apt-get update -qq
    "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends locales
  fi
  if grep -qE '^# *es_ES.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
    "${sudo_cmd[@]}" sed -i -E 's/^# *(es_ES.UTF-8 UTF-8)/\1/' /etc/locale.gen
  elif ! grep -qE '^es_ES.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
    echo 'es_ES.UTF-8 UTF-8' | "${sudo_cmd[@]}" tee -a /etc/locale.gen >/dev/null
  fi
  "${sudo_cmd[@]}" locale-gen >/dev/null
fi
