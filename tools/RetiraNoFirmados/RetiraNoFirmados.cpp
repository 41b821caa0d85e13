// RetiraNoFirmados: takes the data files of an emission application that
// are not signed by all the signers they need, with their signature files,
// out of the application's directories into the subdirectory "NoFirma" of
// its data directory, so that the application can be enabled with its
// signed files only. It refuses to touch an application that is enabled.
// The workstation runs it while a user enables an application.
//
//   RetiraNoFirmados [AplicacionQZ]
//
// It reports its moves in "RetiraNoFirmados.log" of its current directory
// (on standard output when that file cannot be opened) and prints the number
// of files treated. Exit codes are signed bytes: 0 done (also when the
// application is enabled), -30 no application name (after the usage text),
// -40 no such application, -1 the registry file is missing (said first,
// before anything is written), else the system error number of the first move
// that failed: a file that could not be moved stays where it was, and its
// caller must not read that as success. Moves are durable and never leave
// a file half copied.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "core/workflow/EstadosFlujo.h"
#include "core/workflow/FicherosAplicacionQZ.h"
#include "platform/cuentaservicio.h"
#include "platform/ficheros.h"
#include "platform/mensajes.h"
#include "platform/proceso.h"
#include "platform/registry.h"
#include "platform/texto.h"

namespace {

using qz::perfiles::Texto;
using qz::texto::FormatoC;

constexpr int kSinAplicacion = -30;
constexpr int kAplicacionDesconocida = -40;

std::string TextoUso() {
  std::string t = "Aplicación de consola que mueve los ficheros de datos que\n";
  t += "no estén firmados por todos los signatarios pertinentes y\n";
  t += "sus firmas asociadas.\n\n";
  t += "Los datos y las firmas se mueven al subdirectorio llamado\n";
  t += "'NoFirma', creado debajo del directorio de datos de la\n";
  t += "Aplicación de Emisión de Quillex/QZ.\n\n";
  t += "Si no existe el subdirectorio, para que el comando pueda\n";
  t += "crearlo es necesario que los permisos del directorio de\n";
  t += "datos estén correctamente definidos.\n\n";
  t += "Si la aplicación está habilitada, el comando no realizará\n";
  t += "ningún movimiento.\n\n";
  t += "Forma de Uso:\n\n";
  t += "RetiraNoFirmados [AplicacionQZ]\n\n";
  t += "Donde:\n";
  t += "[AplicacionQZ]: parámetro obligatorio. Aplicación para\n";
  t += "\t          firmar de Quillex/QZ\n";
  return t;
}

// Which signature files go with a data file.
enum class Firmas { PorFirmante, Adjunta, Xades, Otra };

Firmas FirmasDe(const t_Aplicacion& a) {
  const std::string modo(Texto(a.szModoFirma));
  if (modo.starts_with("PKCS#7_")) return a.iAttached == qz::flujo::kDetached ? Firmas::PorFirmante : Firmas::Adjunta;
  if (modo.starts_with("XADES_")) return Firmas::Xades;
  return Firmas::Otra;
}

// The search for the signature files of data file X in the signature
// directory: X.*.p7b, X.p7b or X.xsig.
std::string MascaraFirmas(const std::string& x, Firmas f) {
  switch (f) {
    case Firmas::PorFirmante: return x + ".*.p7b";
    case Firmas::Adjunta: return x + ".p7b";
    default: return x + ".xsig";
  }
}

class Retirada {
 public:
  Retirada(CFicherosAplicacionQZ& flujo, std::FILE* log) : flujo_(flujo), log_(log) {}

  // A name as its line gives it: the log file keeps its bytes, controls
  // and blanks at either end escaped (NombreRegistrable); on standard
  // output a person tells it from any other (NombreMostrable). A name
  // never starts a line of its own.
  std::string Nombre(const std::string& nombre) const {
    return log_ != nullptr ? qz::texto::NombreRegistrable(nombre) : qz::texto::NombreMostrable(nombre);
  }
  // A file of `directorio` as its line gives it: the directory and the
  // name each as above, so that a blank at either end of the name shows
  // inside the path too.
  std::string Ruta(const std::string& directorio, const std::string& nombre) const {
    return qz::ficheros::UneRuta(Nombre(directorio), Nombre(nombre));
  }

  void Escribe(const std::string& texto) {
    if (log_ == nullptr) {
      qz::texto::EscribeConsola(stdout, texto);
      return;
    }
    std::fputs(texto.c_str(), log_);
    std::fflush(log_);
  }

  // Runs over the application; its directories are known.
  void Retira(const t_Aplicacion& a, const std::string& datos, const std::string& firmas) {
    a_ = a;
    app_ = std::string(Texto(a.szNombre));
    datos_ = datos;
    firmas_ = firmas;
    // Both directories are shared with the group, while this may run as
    // root: each is opened once and every name in it reached relative to
    // it, so a link, or a directory swapped for one, is never moved from
    // or into.
    dirDatos_ = qz::ficheros::Directorio::Abre(datos_, &errorDatos_);
    dirFirmas_ = qz::ficheros::Directorio::Abre(firmas_, &errorFirmas_);
    const Firmas modo = FirmasDe(a);
    const bool huellas = qz::flujo::EsAplicacionHuellas(a);
    const bool emision = a.iSentido == qz::flujo::kSentidoEmision;

    t_FicheroAplicacion* lista = nullptr;
    const int n = flujo_.DameFicherosAplicacionQZ(app_.c_str(), &lista);
    for (int i = 0; i < n; ++i) {
      std::string x(Texto(lista[i].szDatos));
      if (!emision) flujo_.FicheroDatosCorrespondienteAFirma(app_, std::string(Texto(lista[i].szFirma)), x);
      std::string ruta;
      flujo_.FicheroDatos(app_, x, ruta);

      std::vector<std::string> usuarios, sujetos;
      std::string importe;
      const int r = flujo_.DameFirmantesFichero(x, app_, usuarios, sujetos, importe);
      if (r <= 0) {
        Escribe(FormatoC(r == qz::flujo::kFirmasSinComprobar ? "No se han podido comprobar las firmas del fichero %s.\n"
                         : r < 0                               ? "El fichero %s tiene firmas inválidas.\n"
                                                               : "El fichero %s no tiene ninguna firma.\n",
                         Nombre(x).c_str()));
        RetiraDatos(x, modo);
        continue;
      }
      const double cantidad = CFicherosAplicacionQZ::ImporteFichero(a, importe, ruta);
      if (cantidad == -1) {
        Escribe(FormatoC("No se ha podido obtener el importe del fichero %s.\n", Nombre(x).c_str()));
        RetiraDatos(x, modo);
        continue;
      }
      if (flujo_.DameEstadoFichero(cantidad, a, usuarios) == qz::flujo::kFirmasCompletas) {
        Conserva(x, modo);
        if (huellas)
          for (const std::string& h : ListaHuellas(a)) conservar_.push_back(h);
      } else {
        Escribe(FormatoC("El fichero %s no tiene el número de firmas necesario.\n", Nombre(x).c_str()));
        RetiraDatos(x, modo);
        if (huellas)
          for (const std::string& h : ListaHuellas(a)) RetiraDatos(h, Firmas::PorFirmante);
      }
    }
    std::free(lista);

    Barre(dirDatos_, datos_, errorDatos_);
    if (firmas_ != datos_) Barre(dirFirmas_, firmas_, errorFirmas_);
  }

  int Tratados() const { return static_cast<int>(movidos_.size()); }
  int Fallos() const { return fallos_; }
  int PrimerError() const { return primerError_; }

 private:
  // A fully signed data file stays, and so do its signature files.
  void Conserva(const std::string& x, Firmas modo) {
    conservar_.push_back(x);
    if (modo != Firmas::PorFirmante) {
      conservar_.push_back(MascaraFirmas(x, modo));
      return;
    }
    for (const std::string& g : FirmasDelFichero(x, modo)) conservar_.push_back(g);
  }

  // The signature files of data file X that lie in the signature
  // directory: per signer only X.<ALIAS>.p7b of the application's users,
  // never the signatures of a data file X.<more>.
  std::vector<std::string> FirmasDelFichero(const std::string& x, Firmas modo) {
    if (modo == Firmas::PorFirmante) return flujo_.FirmasPorFirmante(app_, firmas_, x);
    std::vector<std::string> r;
    // The mask compares without regard to case: only the one that carries
    // X's name exactly is X's.
    for (const auto& e : dirFirmas_.Lista(MascaraFirmas(x, modo)))
      if (!e.esDirectorio && e.nombre.starts_with(x)) r.push_back(e.nombre);
    return r;
  }

  std::vector<std::string> ListaHuellas(const t_Aplicacion& a) {
    std::string mensaje;
    int cuenta = 0;
    std::vector<std::string> listados, cambiados;
    flujo_.CompruebaHashTodosLosFicheros(mensaje, cuenta, a, listados, cambiados);
    return listados;
  }

  bool Conservado(const std::string& nombre) const {
    for (const std::string& c : conservar_)
      if (c == nombre) return true;
    return false;
  }
  // Exact names: a data file whose name differs from another only in case
  // is another file here, and goes or stays on its own signatures.
  bool Movido(const std::string& nombre) const {
    for (const std::string& m : movidos_)
      if (m == nombre) return true;
    return false;
  }

  // Moves one file of `dir` into NoFirma (made when missing), logging the
  // outcome; a failed move leaves the file where it was and is counted.
  bool Mueve(const qz::ficheros::Directorio& dir, const std::string& nombre) {
    const std::string origen = Ruta(dir.Ruta(), nombre);
    const std::string destino = Ruta(qz::ficheros::UneRuta(datos_, "NoFirma"), nombre);
    const int error = noFirma_.Abierto() ? qz::ficheros::MueveFichero(dir, nombre, noFirma_, nombre, false, true)
                                         : errorNoFirma_;
    if (error == 0) {
      Escribe(FormatoC("Movido el fichero de %s a %s\n", origen.c_str(), destino.c_str()));
      return true;
    }
    Escribe(qz::proceso::TextoSistemaDesdeErrno(error) + "\n");
    Escribe(FormatoC("Error al mover el fichero de %s a %s\n", origen.c_str(), destino.c_str()));
    if (fallos_++ == 0) primerError_ = error;
    return false;
  }

  // NoFirma is made in the data directory with the group's rights, like
  // the directory it is made in, whoever runs this (root too): the account
  // and the members empty it later. A link or a file in its place is no
  // NoFirma: nothing is moved.
  void CreaNoFirma() {
    if (noFirma_.Abierto()) return;
    int error = errorDatos_;
    if (dirDatos_.Abierto()) noFirma_ = dirDatos_.CreaSubdirectorio("NoFirma", &error);
    if (noFirma_.Abierto()) return;
    errorNoFirma_ = error != 0 ? error : EIO;
    Escribe(qz::proceso::TextoSistemaDesdeErrno(errorNoFirma_) + "\n");
  }

  // Withdraws data file X and, once it has moved, its signature files.
  void RetiraDatos(const std::string& x, Firmas modo) {
    if (Movido(x)) return;
    struct stat st {};
    if (dirDatos_.Estado(x, st) && S_ISDIR(st.st_mode)) return;
    movidos_.push_back(x);
    CreaNoFirma();
    if (!Mueve(dirDatos_, x)) return;
    // The mask searched: the file's name shown as above, then what its
    // signature files add to it.
    Escribe(FormatoC("Buscando firmas %s%s\n", Ruta(firmas_, x).c_str(), MascaraFirmas("", modo).c_str()));
    for (const std::string& g : FirmasDelFichero(x, modo)) Mueve(dirFirmas_, g);
  }

  // Every visible file of the directory that is not kept goes.
  void Barre(const qz::ficheros::Directorio& dir, const std::string& directorio, int errorApertura) {
    int error = errorApertura;
    std::vector<qz::ficheros::EntradaDirectorio> entradas;
    // A name with a control character was never offered for signing: it
    // is unsigned, and goes with the rest.
    if (dir.Abierto()) entradas = dir.ListaConControl("*.*", &error);
    if (error != 0) {
      Escribe(FormatoC("%s\n\n%s", qz::ficheros::UneRuta(directorio, "*.*").c_str(),
                       qz::proceso::TextoSistemaDesdeErrno(error).c_str()) +
              "\n");
      return;
    }
    for (const auto& e : entradas) {
      if (e.oculto || e.esDirectorio || Conservado(e.nombre)) continue;
      movidos_.push_back(e.nombre);
      CreaNoFirma();
      Mueve(dir, e.nombre);
    }
  }

  CFicherosAplicacionQZ& flujo_;
  std::FILE* log_;
  t_Aplicacion a_{};
  std::string app_, datos_, firmas_;
  qz::ficheros::Directorio dirDatos_, dirFirmas_, noFirma_;
  int errorDatos_ = 0, errorFirmas_ = 0, errorNoFirma_ = 0;
  std::vector<std::string> conservar_;  // exact names
  std::vector<std::string> movidos_;    // exact names
  int fallos_ = 0;
  int primerError_ = 0;
};

// Closes the log when the run ends, whichever way.
struct Log {
  // In the current directory, which may be a shared one (the
  // installation's): a file of its own is emptied, a free name made anew,
  // and a link or another's file put at the name is never written through.
  Log() : f(qz::ficheros::AbreFlujoEnActual("RetiraNoFirmados.log", "w")) {}
  ~Log() {
    if (f != nullptr) std::fclose(f);
  }
  Log(const Log&) = delete;
  Log& operator=(const Log&) = delete;
  std::FILE* f;
};

}  // namespace

int main(int argc, char** argv) {
  // Its fixed-name files never go to the installation directory (root's
  // alone): started there, it works in its user's own place.
  qz::cuentaservicio::SalDeLaInstalacion();
  // The whole command line after the program's name is the name, as the
  // workstation writes it ("retiranofirmados %s").
  std::string nombre;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) nombre += ' ';
    nombre += argv[i];
  }
  // Typed at a UTF-8 terminal, or cp1252 as the workstation passes it.
  nombre = qz::texto::ACp1252(nombre);
  if (nombre.empty()) {
    qz::CuadroMensaje(TextoUso(), qz::TipoMensaje::Informacion, qz::BotonesMensaje::Aceptar);
    return kSinAplicacion;
  }

  // Without its registry file the tool cannot start: the code of a start
  // that failed.
  if (const std::string falta = qz::registro::FaltaFicheroRegistro(); !falta.empty()) {
    qz::CuadroMensaje(falta, qz::TipoMensaje::Stop);
    return 1;
  }
  Log log;
  CFicherosAplicacionQZ flujo;
  Retirada retirada(flujo, log.f);
  retirada.Escribe(FormatoC("RetiraNoFirmados. Buscando ficheros de datos no firmados de %s...\n", nombre.c_str()));

  t_Aplicacion a{};
  if (flujo.LeerAplicacion(nombre.c_str(), &a) != 1) {
    retirada.Escribe(FormatoC("La aplicacion %s no existe.\n", nombre.c_str()));
    return kAplicacionDesconocida;
  }
  std::string datos, busqueda, firmas;
  CFicherosAplicacionQZ::DirectoriosAplicacion(a, datos, busqueda, firmas);
  if (CFicherosAplicacionQZ::ExisteFichero(
          CFicherosAplicacionQZ::DameFicheroHabilitacion(firmas, std::string(Texto(a.szNombre))))) {
    retirada.Escribe("RetiraNoFirmados.exe no se puede utilizar si la aplicacion ya esta habilitada.");
    return 0;
  }

  retirada.Retira(a, datos, firmas);
  const int tratados = retirada.Tratados();
  qz::texto::EscribeConsola(stdout, FormatoC("RetiraNoFirmados: Numero de ficheros tratados %d\n", tratados));
  if (tratados == 0)
    retirada.Escribe("Todos los ficheros de datos han sido firmados.");
  else
    retirada.Escribe(FormatoC("Se han movido %d ficheros de datos no firmados y sus firmas.\n",
                              tratados - retirada.Fallos()));
  return retirada.PrimerError();
}
