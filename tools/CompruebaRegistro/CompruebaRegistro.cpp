// CompruebaRegistro: whether the installation's programs would believe a
// registry file, an installation's record of it, a profiles directory or
// an application's directory, judged by their own code (platform/registry,
// platform/confianza, core/profiles) as whoever runs it. make install asks
// it, as root and as those who read what it names (the services' account,
// a member), before it writes anything, so that it never keeps, makes,
// records or hands to the account what the programs would then refuse, and
// says the programs' own reason.
//
// What it says goes to standard output, so that the one who asks reads the
// verdict apart from anything that goes wrong with the program itself.
//
//   CompruebaRegistro -registro DIRECTORIO
//     The record ("registro") of the installation in DIRECTORIO: 0 and the
//     registry file it names; 1 when there is none (and nobody else could
//     have removed one); 2 when it is not used, and why.
//   CompruebaRegistro -fichero FICHERO
//     The registry file FICHERO: 0 when it is believed and read whole; 1
//     when it is not there and one made there would be believed (and what
//     the programs say of it); 2 when it is refused, or one made there
//     would not be, and why.
//   CompruebaRegistro -perfiles DIRECTORIO [NOMBRE ...]
//   CompruebaRegistro -aplicacion DIRECTORIO
//     DIRECTORIO as the installation's profiles directory, or as an
//     application's directory, that its lines give to the services'
//     account: 0 when nothing above it could be replaced by anyone but the
//     profiles' writers (root, the account, the administrators), as the
//     programs judge the way to the profiles, and neither it nor any
//     NOMBRE in it (the names the lines make there) is a link or another
//     user's than root's or the account's (the lines would hand it to the
//     account); its mode, and what the members put in it, are its use. 1
//     when it is not there and one made there would pass; 2 when not, and
//     why.
//   CompruebaRegistro -paso RUTA
//     0 when whoever runs it may search every directory above RUTA; 2 when
//     not, which one and root's line.
//
// 3: wrong use.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "core/profiles/ConfianzaPerfiles.h"
#include "platform/confianza.h"
#include "platform/cuentaservicio.h"
#include "platform/ficheros.h"
#include "platform/registry.h"
#include "platform/texto.h"

namespace {

namespace cs = qz::cuentaservicio;
using qz::texto::FormatoC;

void Dice(const std::string& texto) { qz::texto::EscribeConsola(stdout, texto + "\n"); }

int Registro(const std::string& directorio) {
  using E = qz::registro::RegistroInstalacion::Estado;
  const qz::registro::RegistroInstalacion r = qz::registro::RegistroDeLaInstalacion(directorio);
  switch (r.estado) {
    case E::Registrado:
      // The path's own bytes, as the programs open it: make install records
      // and opens exactly that file.
      std::fwrite(r.ruta.data(), 1, r.ruta.size(), stdout);
      return 0;
    case E::Ninguno: return 1;
    case E::NoSeUsa: Dice(r.motivo); return 2;
  }
  return 2;
}

int Fichero(const std::string& ruta) {
  using E = qz::registro::Diagnostico::Estado;
  const qz::registro::Diagnostico d = qz::registro::DiagnosticaFicheroRegistro(ruta);
  switch (d.estado) {
    case E::Creido: return 0;
    case E::Rechazado: Dice(d.texto); return 2;
    case E::NoExiste: break;
  }
  const std::string motivo = qz::registro::MotivoContraNuevoRegistro(ruta);
  if (motivo.empty()) {
    Dice(d.texto);
    return 1;
  }
  Dice(FormatoC("Un fichero de registro \"%s\" no sería de confianza: %s.", ruta.c_str(), motivo.c_str()));
  return 2;
}

// `ruta` cut where nothing is there any more: the part that is there, and
// the names below it that are not (empty when all of it is there).
std::pair<std::string, std::string> Hasta(const std::string& ruta) {
  std::string hay = ruta, falta;
  struct stat st {};
  while (hay.size() > 1 && ::lstat(hay.c_str(), &st) != 0 && errno == ENOENT) {
    while (hay.size() > 1 && hay.back() == '/') hay.pop_back();
    const std::size_t barra = hay.rfind('/');
    if (barra == std::string::npos) return {".", hay + (falta.empty() ? "" : "/" + falta)};
    falta = hay.substr(barra + 1) + (falta.empty() ? "" : "/" + falta);
    hay = barra == 0 ? "/" : hay.substr(0, barra);
  }
  return {hay, falta};
}

// What the installation's lines would hand to the account at `ruta`,
// when it is there and is not root's or the account's own: a link, or
// another user's file or directory. Empty when nothing is there or it is
// theirs.
std::string AjenoParaLaCuenta(const std::string& ruta, const std::optional<uid_t>& cuenta) {
  struct stat st {};
  if (::lstat(ruta.c_str(), &st) != 0) return {};
  const std::optional<std::string> borra = S_ISDIR(st.st_mode) ? qz::texto::OrdenShell({"rm", "-r", ruta})
                                                                : qz::texto::OrdenShell({"rm", ruta});
  const std::string mira =
      qz::confianza::ArregloDeRoot("root lo mira y, si no es de la instalación, lo borra", borra);
  if (S_ISLNK(st.st_mode)) return FormatoC("\"%s\" es un enlace simbólico", ruta.c_str()) + mira;
  // Whoever installs for itself (no account is given anything) installs
  // what is its own.
  if (st.st_uid == 0 || st.st_uid == ::geteuid() || (cuenta && st.st_uid == *cuenta)) return {};
  return FormatoC("\"%s\" pertenece al usuario %s, y la instalación se lo daría a la cuenta de servicio %s",
                  ruta.c_str(), cs::NombreUsuario(st.st_uid).c_str(), cs::NombreCuenta().c_str()) +
         mira;
}

std::optional<uid_t> UidCuenta() {
  const std::optional<cs::Cuenta> c = cs::BuscaCuenta(cs::NombreCuenta());
  return c ? std::optional<uid_t>(c->uid) : std::nullopt;
}

// A directory the installation's lines give to the account (`que` says
// which), with the names `nombres` they make in it: nothing above it that
// anyone the profiles do not trust could replace (their writers: root,
// the account, the administrators), and none of it a link or another
// user's. Its own mode, and what others may write in it, are its use and
// the lines' to set.
int Directorio(const char* que, const std::string& directorio, const std::vector<std::string>& nombres) {
  const auto rehusa = [&](const std::string& motivo) {
    Dice(FormatoC("El directorio %s \"%s\" no es de confianza: %s.", que, directorio.c_str(), motivo.c_str()));
    return 2;
  };
  const auto [hay, falta] = Hasta(directorio);
  qz::confianza::Escritores escritores = qz::perfiles::EscritoresDePerfiles();
  escritores.ultimoPorDueno = true;
  using Estado = qz::confianza::Comprobacion::Estado;
  const qz::confianza::Comprobacion k = qz::confianza::Comprueba(hay, falta, escritores);
  if (k.estado == Estado::NoConfia) return rehusa(k.motivo);
  if (k.estado == Estado::Falta) return k.faltaDebajo ? 1 : rehusa(k.motivo);
  if (!falta.empty()) return 1;
  if (!S_ISDIR(k.st.st_mode)) return rehusa(FormatoC("\"%s\" no es un directorio", directorio.c_str()));
  const std::optional<uid_t> cuenta = UidCuenta();
  if (std::string ajeno = AjenoParaLaCuenta(directorio, cuenta); !ajeno.empty()) return rehusa(ajeno);
  for (const std::string& n : nombres)
    if (std::string ajeno = AjenoParaLaCuenta(qz::ficheros::UneRuta(directorio, n), cuenta); !ajeno.empty())
      return rehusa(ajeno);
  return 0;
}

int Paso(const std::string& ruta) {
  const std::string paso = qz::confianza::SinPaso(ruta);
  if (paso.empty()) return 0;
  Dice(FormatoC("El usuario %s no llega a \"%s\": %s.", cs::NombreUsuario(::geteuid()).c_str(), ruta.c_str(),
                paso.c_str()));
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string orden = argc > 1 ? argv[1] : "";
  if (argc == 3 && orden == "-registro") return Registro(argv[2]);
  if (argc == 3 && orden == "-fichero") return Fichero(argv[2]);
  if (argc >= 3 && orden == "-perfiles")
    return Directorio("de perfiles", argv[2], std::vector<std::string>(argv + 3, argv + argc));
  if (argc == 3 && orden == "-aplicacion") return Directorio("de aplicación", argv[2], {});
  if (argc == 3 && orden == "-paso") return Paso(argv[2]);
  qz::texto::EscribeConsola(stderr, "uso: CompruebaRegistro -registro DIRECTORIO | -fichero FICHERO | -perfiles "
                                    "DIRECTORIO [NOMBRE ...] | -aplicacion DIRECTORIO | -paso RUTA\n");
  return 3;
}
