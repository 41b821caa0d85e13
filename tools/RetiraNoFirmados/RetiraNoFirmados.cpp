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
    noFirma_ = qz::ficheros::UneRuta(datos_, "NoFirma");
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
                         x.c_str()));
        RetiraDatos(x, modo);
        continue;
      }
      const double cantidad = CFicherosAplicacionQZ::ImporteFichero(a, importe, ruta);
      if (cantidad == -1) {
        Escribe(FormatoC("No se ha podido obtener el importe del fichero %s.\n", x.c_str()));
        RetiraDatos(x, modo);
        continue;
      }
      if (flujo_.DameEstadoFichero(cantidad, a, usuarios) == qz::flujo::kFirmasCompletas) {
        Conserva(x, modo);
        if (huellas)
          for (const std::string& h : ListaHuellas(a)) conservar_.push_back(h);
      } else {
        Escribe(FormatoC("El fichero %s no tiene el número de firmas necesario.\n", x.c_str()));
        RetiraDatos(x, modo);
        if (huellas)
          for (const std::string& h : ListaHuellas(a)) RetiraDatos(h, Firmas::PorFirmante);
      }
    }
    std::free(lista);

    Barre(datos_);
    if (firmas_ != datos_) Barre(firmas_);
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
    for (const auto& e : qz::ficheros::BuscaFicheros(firmas_, MascaraFirmas(x, modo)))
      if (!e.esDirectorio) r.push_back(e.nombre);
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
  bool Movido(const std::string& nombre) const {
    for (const std::string& m : movidos_)
      if (qz::texto::IgualesSinMayusculas(m, nombre)) return true;
    return false;
  }

  // Moves one file into NoFirma (made when missing), logging the outcome;
  // a failed move leaves the file where it was and is counted.
  bool Mueve(const std::string& origen) {
    const std::string destino = qz::ficheros::UneRuta(noFirma_, qz::ficheros::NombreDeRuta(origen));
    errno = 0;
    if (CFicherosAplicacionQZ::BorraMueveFichero(origen, noFirma_.c_str())) {
      Escribe(FormatoC("Movido el fichero de %s a %s\n", origen.c_str(), destino.c_str()));
      return true;
    }
    const int error = errno != 0 ? errno : EIO;
    Escribe(qz::proceso::TextoSistemaDesdeErrno(error) + "\n");
    Escribe(FormatoC("Error al mover el fichero de %s a %s\n", origen.c_str(), destino.c_str()));
    if (fallos_++ == 0) primerError_ = error;
    return false;
  }

  void CreaNoFirma() {
    if (::mkdir(noFirma_.c_str(), 0777) == 0 || (errno == EEXIST && qz::ficheros::EsDirectorio(noFirma_))) return;
    const int error = errno == EEXIST ? ENOTDIR : errno;
    Escribe(qz::proceso::TextoSistemaDesdeErrno(error) + "\n");
  }

  // Withdraws data file X and, once it has moved, its signature files.
  void RetiraDatos(const std::string& x, Firmas modo) {
    if (Movido(x)) return;
    const std::string ruta = qz::ficheros::UneRuta(datos_, x);
    if (qz::ficheros::EsDirectorio(ruta)) return;
    movidos_.push_back(x);
    CreaNoFirma();
    if (!Mueve(ruta)) return;
    const std::string mascara = MascaraFirmas(x, modo);
    Escribe(FormatoC("Buscando firmas %s\n", qz::ficheros::UneRuta(firmas_, mascara).c_str()));
    for (const std::string& g : FirmasDelFichero(x, modo)) Mueve(qz::ficheros::UneRuta(firmas_, g));
  }

  // Every visible file of the directory that is not kept goes.
  void Barre(const std::string& directorio) {
    int error = 0;
    const auto entradas = qz::ficheros::BuscaFicheros(directorio, "*.*", &error);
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
      Mueve(qz::ficheros::UneRuta(directorio, e.nombre));
    }
  }

  CFicherosAplicacionQZ& flujo_;
  std::FILE* log_;
  t_Aplicacion a_{};
  std::string app_, datos_, firmas_, noFirma_;
  std::vector<std::string> conservar_;  // exact names
  std::vector<std::string> movidos_;    // compared ignoring case
  int fallos_ = 0;
  int primerError_ = 0;
};

// Closes the log when the run ends, whichever way.
struct Log {
  Log() : f(std::fopen("RetiraNoFirmados.log", "w")) {}
  ~Log() {
    if (f != nullptr) std::fclose(f);
  }
  Log(const Log&) = delete;
  Log& operator=(const Log&) = delete;
  std::FILE* f;
};

}  // namespace

int main(int argc, char** argv) {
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
