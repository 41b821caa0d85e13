# Helpers of the demo steps that write profiles or sign through UserQZ
# (sourced, not run).
#   perfiles TIPO ARGS...   one record through the profile store (perfiles_demo,
#                           built beside the programs; see tools/PerfilesDemo)
#   instalacion_aparte DIR CUENTA [CICLO]   a step's own installation (below)
#   dn USUARIO              a demo certificate's subject as the profiles hold it
#   serie USUARIO           its serial number as the profiles hold it
#   emisor USUARIO          its issuer's DN as the profiles hold it
#   puesto_sin_pantalla     see below (and visto)
perfiles() { "$QZ_BUILD/tools/perfiles_demo" "$@"; }
# instalacion_aparte DIR CUENTA [CICLO]: an installation of a step's own,
# made anew in DIR: instalacion/ (InstallPath, with "path" and the viewer
# list), perfiles/ with empty profile files, registry.ini (the services'
# account CUENTA, and the server's cycle CICLO in milliseconds when given);
# QUILLEXQZ_REGISTRY and QZ_PERFILES name it afterwards.
instalacion_aparte() {
  local dir=$1 cuenta=$2 ciclo=${3:-}
  rm -rf "$dir"
  mkdir -p "$dir/instalacion" "$dir/perfiles"
  chmod 755 "$dir" "$dir/instalacion"
  {
    printf '[HKLM\\SOFTWARE\\CORVANA\\QUILLEXQZ]\nInstallPath=%s\n' "$dir/instalacion"
    [ -z "$ciclo" ] || printf 'CicloServidor=%s\n' "$ciclo"
    printf 'CuentaServicio=%s\n' "$cuenta"
  } > "$dir/registry.ini"
  chmod 644 "$dir/registry.ini"
  printf '%s' "$dir/perfiles" > "$dir/instalacion/path"
  cp "$QZ_RAIZ/packaging/visualizadores.txt" "$dir/instalacion/"
  for f in userqz.cfg aplicqz.cfg aplicgroupuserqz.cfg; do : > "$dir/perfiles/$f"; done
  export QUILLEXQZ_REGISTRY="$dir/registry.ini" QZ_PERFILES="$dir/perfiles"
}
dn() {
  openssl x509 -in "$QZ_CERTIFICADOS/MY/$1.pem" -noout -subject \
    -nameopt sep_comma_plus_space,dn_rev,utf8,sname,-esc_msb | sed 's/^subject=//'
}
# The bytes of its DER integer in hexadecimal (whole bytes, a leading 00
# when the first bit is set).
serie() {
  local s
  s=$(openssl x509 -in "$QZ_CERTIFICADOS/MY/$1.pem" -noout -serial | sed 's/^serial=//')
  [ $((${#s} % 2)) -eq 1 ] && s="0$s"
  case ${s:0:1} in [89A-Fa-f]) s="00$s" ;; esac
  printf '%s' "$s"
}
# The login checks a user's certificate by its serial number and issuer:
# a user who logs in needs both in the profiles.
emisor() {
  openssl x509 -in "$QZ_CERTIFICADOS/MY/$1.pem" -noout -issuer \
    -nameopt sep_comma_plus_space,dn_rev,utf8,sname,-esc_msb | sed 's/^issuer=//'
}
# The demo has no display, so nobody can read a file in its viewer's window
# and press "Firmar" there. puesto_sin_pantalla prints the registry file of
# a copy of the demo installation (same profiles, same programs) whose
# VisorPagosDomiciliados is a stand-in for that person: it writes the file's
# totals through the viewer's batch mode into visor.log beside it and
# accepts the file when the viewer reads it. The demo installation itself
# keeps the real viewer. visto prints (and empties) that log.
puesto_sin_pantalla() {
  local puesto="$QZ_DEMO/puesto-sin-pantalla"
  if [ ! -d "$puesto" ]; then
    cp -a "$QZ_INSTALACION" "$puesto"
    rm -f "$puesto/VisorPagosDomiciliados"; rm -rf "$puesto/XAdES/servicio"
    cat > "$puesto/VisorPagosDomiciliados" <<SH
#!/bin/sh
# Stand-in for the person at VisorPagosDomiciliados' window (the demo has no
# display); what the person saw goes to visor.log beside it.
for f; do :; done
{
  echo "[the signer reads \$(basename "\$f") in VisorPagosDomiciliados and presses \"Firmar\"; its totals:]"
  '$QZ_INSTALACION/VisorPagosDomiciliados' -td "\$f"
  codigo=\$?
} >> '$puesto/visor.log' 2>&1
exit \$codigo
SH
    chmod 755 "$puesto/VisorPagosDomiciliados"
    sed "s|^InstallPath=.*|InstallPath=$puesto|" "$QUILLEXQZ_REGISTRY" > "$puesto.ini"
  fi
  printf '%s' "$puesto.ini"
}
visto() {
  local log="$QZ_DEMO/puesto-sin-pantalla/visor.log"
  [ -f "$log" ] && sed 's/^/  /' "$log" && rm -f "$log"
  return 0
}
