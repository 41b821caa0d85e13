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
//     programs judge the way to the profiles (a link of theirs followed),
//     and the directory it leads to is root's or the account's (the lines
//     would hand another user's to the account); its mode, and what the
//     members put in it, are its use. Of the profiles directory, each
//     NOMBRE (the names the lines make there, a trailing "/" for a
//     directory) and each profile file that is another user's must be a
//     plain file or directory, which root takes over (-toma); anything
//     else of theirs (a link, a FIFO, a file with a second name) is
//     refused, with root's line that moves it aside. 1 when it is not
//     there and one made there would pass; 2 when not, and why: what is
//     refused on the way is mended by choosing another directory, never by
//     handing anything over or taking a right from a directory others work
//     in.
//   CompruebaRegistro -toma DIRECTORIO MODO NOMBRE [MODO NOMBRE ...]
//     As root, takes over what -perfiles accepts to take in the profiles
//     directory DIRECTORIO (platform/traspaso): each NOMBRE the lines make
//     (its line's MODO) and each profile file (0640) that is another
//     user's, by a copy of root's in its place, the account's. 0, and a
//     line for each taken ("RUTA (USUARIO)"); 2 and why when something
//     is not to be taken or a step fails.
//   CompruebaRegistro -paso RUTA
//     0 when whoever runs it may search every directory above RUTA; 2 when
//     not, which one and root's line.
//
// 3: wrong use.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/profiles/ConfianzaPerfiles.h"
#include "platform/confianza.h"
#include "platform/cuentaservicio.h"
#include "platform/ficheros.h"
#include "platform/registry.h"
#include "platform/texto.h"
#include "platform/traspaso.h"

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

std::optional<uid_t> UidCuenta() {
  const std::optional<cs::Cuenta> c = cs::BuscaCuenta(cs::NombreCuenta());
  return c ? std::optional<uid_t>(c->uid) : std::nullopt;
}

// Whose names the installation takes as they are: root's, the account's,
// and, for whoever installs for itself (no account is given anything),
// its own.
std::function<bool(uid_t)> Propios() {
  const std::optional<uid_t> cuenta = UidCuenta();
  return [cuenta](uid_t uid) { return uid == 0 || uid == ::geteuid() || (cuenta && uid == *cuenta); };
}

// The names of the installation's in the profiles directory: those the
// lines make there, as given (a trailing "/" for a directory; `modos`
// their modes, when given), then the profile files, which an
// administrator's save leaves the administrator's.
std::vector<qz::traspaso::Nombre> NombresDePerfiles(const std::vector<std::string>& dados,
                                                    const std::vector<mode_t>& modos) {
  std::vector<qz::traspaso::Nombre> r;
  const std::function<bool(uid_t)> propios = Propios();
  for (std::size_t i = 0; i < dados.size(); ++i) {
    qz::traspaso::Nombre n;
    n.nombre = dados[i];
    while (n.nombre.size() > 1 && n.nombre.back() == '/') {
      n.nombre.pop_back();
      n.directorio = true;
    }
    n.modo = i < modos.size() ? modos[i] : 0;
    n.propios = propios;
    r.push_back(std::move(n));
  }
  const std::function<bool(uid_t)> escritores = qz::perfiles::EscritoresDePerfiles().usuario;
  for (const std::string& f : qz::perfiles::FicherosPerfiles()) {
    qz::traspaso::Nombre n;
    n.nombre = f;
    // Read by the members, written by the administrators once root gives
    // them their ACL entry, as every profile file.
    n.modo = 0640;
    n.propios = [propios, escritores](uid_t uid) { return propios(uid) || escritores(uid); };
    r.push_back(std::move(n));
  }
  return r;
}

// A directory the installation's lines give to the services' account
// (the profiles directory, else an application's), with the names
// `nombres` they make in it and the profile files: nothing
// above it that anyone the profiles do not trust could replace (their
// writers: root, the account, the administrators), as the programs walk to
// it (a link of theirs followed), and the directory it leads to root's or
// the account's. Its own mode, and what others may write in it, are its
// use and the lines' to set. What is refused on the way, or the directory
// itself, is never mended by handing anything over or taking rights from a
// directory others work in: another directory is chosen. Of the names,
// another user's plain file or directory is taken over when the lines are
// applied (an earlier layout's records, and the profile files its
// members saved); anything else of another user's is refused, to be moved
// aside.
int Directorio(bool perfiles, const std::string& directorio, const std::vector<std::string>& nombres) {
  const char* que = perfiles ? "de perfiles" : "de aplicación";
  const auto rehusa = [&](const std::string& motivo) {
    Dice(FormatoC("El directorio %s \"%s\" no es de confianza: %s.", que, directorio.c_str(), motivo.c_str()));
    return 2;
  };
  const auto [hay, falta] = Hasta(directorio);
  qz::confianza::Escritores escritores = qz::perfiles::EscritoresDePerfiles();
  escritores.ultimoPorDueno = true;
  using Estado = qz::confianza::Comprobacion::Estado;
  const qz::confianza::Comprobacion k = qz::confianza::Comprueba(hay, falta, escritores);
  if (k.estado == Estado::NoConfia) {
    if (k.enElUltimo && falta.empty())
      return rehusa(k.causa + " (elija otro directorio)");
    return rehusa(k.causa + FormatoC(" (elija otro directorio, fuera de \"%s\")", k.rechazado.c_str()));
  }
  if (k.estado == Estado::Falta) return k.faltaDebajo ? 1 : rehusa(k.motivo);
  if (!falta.empty()) return 1;
  if (!S_ISDIR(k.st.st_mode)) return rehusa(FormatoC("\"%s\" no es un directorio (elija otro directorio)", k.real.c_str()));
  const std::function<bool(uid_t)> propios = Propios();
  // The directory as the kernel reaches it: where a link of the walk led.
  if (!propios(k.st.st_uid))
    return rehusa(FormatoC("\"%s\" pertenece al usuario %s, y la instalación se lo daría a la cuenta de servicio "
                           "%s (elija otro directorio)",
                           k.real.c_str(), cs::NombreUsuario(k.st.st_uid).c_str(), cs::NombreCuenta().c_str()));
  for (const qz::traspaso::Nombre& n : perfiles ? NombresDePerfiles(nombres, {}) : std::vector<qz::traspaso::Nombre>{}) {
    const std::string ruta = qz::ficheros::UneRuta(k.real, n.nombre);
    struct stat st {};
    if (::lstat(ruta.c_str(), &st) != 0) continue;
    const qz::traspaso::Juicio j = qz::traspaso::Juzga(st, ruta, n);
    if (j.trato == qz::traspaso::Trato::Aparta) return rehusa(j.motivo);
    // Only root takes another user's file over: whoever installs for
    // itself leaves it to root.
    if (j.trato == qz::traspaso::Trato::Toma && ::geteuid() != 0)
      return rehusa(FormatoC("\"%s\" pertenece al usuario %s: sólo root toma los registros de otro (make install "
                             "como root)",
                             ruta.c_str(), cs::NombreUsuario(st.st_uid).c_str()));
  }
  return 0;
}

// Takes over what Directorio accepted to take: `pares` is MODE NAME ...
// of the names the lines make, then the profile files.
int Toma(const std::string& directorio, const std::vector<std::string>& pares) {
  if (pares.size() % 2 != 0) return 3;
  std::vector<std::string> dados;
  std::vector<mode_t> modos;
  for (std::size_t i = 0; i < pares.size(); i += 2) {
    char* fin = nullptr;
    const unsigned long modo = std::strtoul(pares[i].c_str(), &fin, 8);
    if (pares[i].empty() || *fin != '\0' || modo > 07777) return 3;
    modos.push_back(static_cast<mode_t>(modo));
    dados.push_back(pares[i + 1]);
  }
  const std::optional<cs::Cuenta> cuenta = cs::BuscaCuenta(cs::NombreCuenta());
  std::vector<qz::traspaso::Tomado> tomados;
  std::string error;
  const bool bien = qz::traspaso::TomaRegistros(directorio, NombresDePerfiles(dados, modos), cuenta ? cuenta->uid : 0,
                                                cuenta ? cuenta->gid : 0, tomados, error);
  for (const qz::traspaso::Tomado& t : tomados)
    Dice(FormatoC("%s (%s)", t.ruta.c_str(), cs::NombreUsuario(t.de).c_str()));
  if (bien) return 0;
  Dice(FormatoC("No se ha tomado: %s.", error.c_str()));
  return 2;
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
    return Directorio(true, argv[2], std::vector<std::string>(argv + 3, argv + argc));
  if (argc == 3 && orden == "-aplicacion") return Directorio(false, argv[2], {});
  if (argc == 3 && orden == "-paso") return Paso(argv[2]);
  if (argc >= 3 && orden == "-toma" && ::geteuid() == 0)
    if (const int r = Toma(argv[2], std::vector<std::string>(argv + 3, argv + argc)); r != 3) return r;
  qz::texto::EscribeConsola(stderr, "uso: CompruebaRegistro -registro DIRECTORIO | -fichero FICHERO | -perfiles "
                                    "DIRECTORIO [NOMBRE ...] | -aplicacion DIRECTORIO | -paso RUTA | -toma DIRECTORIO MODO "
                                    "NOMBRE ... (root)\n");
  return 3;
}
