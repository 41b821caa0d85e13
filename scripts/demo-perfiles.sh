# Helpers of the demo steps that write profiles (sourced, not run).
#   perfiles TIPO ARGS...   one record through the profile store (perfiles_demo,
#                           built beside the programs; see tools/PerfilesDemo)
#   dn USUARIO              a demo certificate's subject as the profiles hold it
#   serie USUARIO           its serial number as the profiles hold it
perfiles() { "$QZ_BUILD/tools/perfiles_demo" "$@"; }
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
