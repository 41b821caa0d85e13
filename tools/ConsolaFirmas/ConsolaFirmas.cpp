#include "tools/ConsolaFirmas/ConsolaFirmas.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>

#include "core/profiles/DerechosGrupo.h"
#include "core/profiles/PerfilesQZ.h"
#include "core/profiles/SecureLogQZ.h"
#include "core/workflow/CerrojoFirma.h"
#include "core/workflow/FicherosAplicacionQZ.h"
#include "crypto/firmaxml/ControlXades.h"
#include "crypto/firmaxml/FirmaXml.h"
#include "formats/common/TotalesQZ.h"
#include "platform/conexionlocal.h"
#include "platform/cuentaservicio.h"
#include "platform/ficheros.h"
#include "platform/mensajes.h"
#include "platform/proceso.h"
#include "platform/texto.h"
#include "tools/ConsolaFirmas/PeticionesXades.h"

namespace qz::consolafirmas {

namespace {

// How a line names a file (or a directory, a user, an application: what
// the command line gives or the disk holds may carry any byte): a printed
// line as a person tells the name from any other (NombreMostrable: controls,
// blanks at either end and what cp1252 lacks escaped, UTF-8 shown as its
// characters), the secure log's record with the name's bytes, controls
// escaped (Registrable). Either way a name stays whole on its one line.
using Nombra = std::string (*)(std::string_view);
constexpr Nombra kEnPantalla = &qz::texto::NombreMostrable;
constexpr Nombra kEnLog = &qz::texto::Registrable;
// A line that names something, made for the screen or for the log.
using Linea = std::function<std::string(Nombra)>;

using qz::perfiles::PonTexto;
using qz::perfiles::Texto;
using qz::texto::FormatoC;

constexpr const char* kDesconocido = "¿?";
constexpr const char* kCancelado =
    "Error: Error al firmar java.security.SignatureException: La acción fue cancelada por el usuario.";
constexpr const char* kFueraDeNorma = "El fichero no es de la norma, no se pudo obtener el total. ";
// The rule texts that fail a validated file. An unknown signer fails it as
// well: a signature by someone the profiles do not know never passes.
const char* const kReglasIncumplidas[] = {
    "Se ha superado el número de firmas permitidas en el grupo. ",
    "No se cumple el número de firmas obligatorias en el grupo. ",
    "Hay usuarios que no han firmado. ",
    "No se cumple ninguna de las reglas mancomunadas. ",
    "Algún firmante no está en perfiles. ",
};

const char* const kUso[] = {
    "ConsolaFirmas (c) 2022 Versión 6.2.7\n\n",
    // It signs PKCS#7 as well (the modes the service also makes): the text
    // says so.
    "Aplicación de consola para realizar y validar firmas de tipo XAdES y PKCS#7 (las PKCS#7 detached sólo se "
    "realizan).\n",
    "Tiene tres formas de Uso:\n\n1) Para firmar un fichero de una aplicación cuyo propósito sea la firma de ficheros:\n",
    "\tConsolaFirmas -QZ[Aplicación Quillex/QZ] -F[Nombre del fichero a firmar] -A[Alias usuario firmante] -DN[DN "
    "usuario firmante] -DNCF[DN usuario contrafirmar]\n\tDonde:\n",
    "\t-QZ[Aplicación Quillex/QZ]: parámetro obligatorio. Aplicación de Quillex/QZ para firmar.\n",
    "\t-F[Nombre fichero a firmar]: parámetro obligatorio. Si el fichero tiene extensión propia de firma, el fichero "
    "se buscará en\n",
    "\t\tel directorio de firmas y se añadirá en él la nueva firma. En caso contrario, el fichero a firmar se buscará "
    "en el\n",
    "\t\tdirectorio de datos de la aplicacion de Quillex/QZ; si ya tiene fichero de firma, la nueva firma se añade "
    "a él.\n",
    "\t-A[Alias del Usuario QZ firmante]: parámetro obligatorio.\n",
    "\t-DN[DN del Usuario QZ firmante]: parámetro obligatorio.\n",
    "\t-DNCF[DN del Usuario QZ a contrafirmar]: parámetro opcional.\n",
    "\n\n2) Para validar todos los ficheros de una aplicación cuyo propósito sea la verificación de firmas recibidas:\n",
    "\tConsolaFirmas -QZ[Aplicación Quillex/QZ] -V\n\tDonde:\n",
    "\t-QZ[Aplicación Quillex/QZ]: parámetro obligatorio. Aplicación de Quillex/QZ para verificar firmas.\n",
    "\t-V: parámetro obligatorio.\n",
    "\n\n3) Para validar un fichero de firma de una aplicación:\n",
    "\tConsolaFirmas -QZ[Aplicación Quillex/QZ] -V -F[Nombre del fichero de firma a validar]\n\tDonde:\n",
    "\t-QZ[Aplicación Quillex/QZ]: parámetro obligatorio. Aplicacion de Quillex/QZ.\n",
    "\t-V: parámetro obligatorio.\n",
    "\t-F[Nombre del fichero de firma a validar]: parámetro obligatorio. El fichero se buscará en el directorio de "
    "firmas de la\n",
    "\t\taplicación de Quillex/QZ.\n\n",
    "En las opciones de validación, 2) y 3), el programa:\n",
    "* Verifica que las firmas sean correctas así como que sean coherentes con los perfiles de la aplicación de "
    "Quillex/QZ.\n",
    "* Si el propósito de la aplicación de Quillex/QZ es verificar firmas recibidas, extrae al directorio de datos el "
    "fichero de datos\n",
    "  contenido en la firma.\n",
    "* Genera en [Directorio datos Aplicación QZ]\\TMP.XD un fichero de control con el resultado de la validación.",
};

bool Empieza(std::string_view texto, std::string_view prefijo) { return texto.substr(0, prefijo.size()) == prefijo; }
bool Contiene(std::string_view texto, std::string_view parte) { return texto.find(parte) != std::string_view::npos; }

// The directory holds a file (hidden ones and directories aside).
bool HayFichero(const std::string& directorio) {
  for (const auto& e : qz::ficheros::BuscaFicheros(directorio, "*"))
    if (!e.esDirectorio && !e.oculto) return true;
  return false;
}

// What stood at a path before a request: the signature file the service
// says it wrote must be another one afterwards.
struct Huella {
  bool existe = false;
  dev_t dispositivo = 0;
  ino_t inodo = 0;
  timespec cambio{};
};

Huella HuellaDe(const std::string& ruta) {
  struct stat st {};
  if (ruta.empty() || ::lstat(ruta.c_str(), &st) != 0) return {};
  return {true, st.st_dev, st.st_ino, st.st_ctim};
}

// The same file, unchanged since the first was taken.
bool Igual(const Huella& a, const Huella& b) {
  return a.existe && b.existe && a.dispositivo == b.dispositivo && a.inodo == b.inodo &&
         a.cambio.tv_sec == b.cambio.tv_sec && a.cambio.tv_nsec == b.cambio.tv_nsec;
}

// Why the signature file of a request the service answered as signed was
// not written by it; empty when it was: a regular file of the service's
// account (or root, or ours) that was not there before, or is no longer the
// same file, or has changed since.
// The reason is a line that names the file (see Nombra), made once.
Linea FirmaNoEscrita(const std::string& ruta, const Huella& antes) {
  struct stat st {};
  if (ruta.empty() || ::lstat(ruta.c_str(), &st) != 0)
    return [ruta](Nombra nom) { return FormatoC("no existe el fichero de firma %s", nom(ruta).c_str()); };
  if (!S_ISREG(st.st_mode))
    return [ruta](Nombra nom) { return FormatoC("%s no es un fichero normal", nom(ruta).c_str()); };
  if (!qz::conexionlocal::ServidorAdmitido(st.st_uid)) {
    const std::string dueno = qz::cuentaservicio::NombreUsuario(st.st_uid);
    const unsigned uid = st.st_uid;
    return [ruta, dueno, uid](Nombra nom) {
      return FormatoC("el fichero de firma %s es del usuario %s (uid %u), no del servicio de firma", nom(ruta).c_str(),
                      dueno.c_str(), uid);
    };
  }
  if (Igual(antes, {true, st.st_dev, st.st_ino, st.st_ctim}))
    return [ruta](Nombra nom) { return FormatoC("el fichero de firma %s no ha cambiado", nom(ruta).c_str()); };
  return {};
}

// Empty when the check's control file was written by this run (it is not
// the file that stood there before), which then gets its group's rights like
// the directory it lies in; else why it is not there.
std::string ControlNoEscrito(const std::string& ruta, const Huella& antes) {
  const Huella ahora = HuellaDe(ruta);
  if (!ahora.existe) return qz::proceso::TextoSistemaDesdeErrno(ENOENT);
  if (Igual(antes, ahora)) return "el fichero no ha cambiado";
  if (!qz::perfiles::DaDerechosGrupo(ruta)) return qz::proceso::TextoSistemaDesdeErrno(errno);
  return {};
}

class Ejecucion {
 public:
  Ejecucion(const std::vector<std::string>& args, FlujoConsola& flujo, std::FILE* salida, std::FILE* error)
      : args_(args), flujo_(flujo), salida_(salida), error_(error) {}

  int Ejecuta();

 private:
  int Uso();
  // A line on the error stream, logged under `nombre` when given.
  void Error(const std::string& texto, const char* nombre = nullptr);
  // The same for a line that names something: printed and logged each with
  // the names as it shows them.
  void Error(const Linea& linea, const char* nombre = nullptr);
  void Salida(const std::string& texto) { qz::texto::EscribeConsola(salida_, texto + "\n"); }
  void Registra(const std::string& texto, const std::string& nombre) { log_.slEscribeLog(texto.c_str(), nombre.c_str()); }
  bool LeeAplicacion();
  void LeeConfiguracion();
  int Firma();
  int Valida();
  // The refusal of a validate-all run whose enabling file is missing or
  // cannot be trusted.
  void HabilitacionNoFiable(bool existe);

  const std::vector<std::string>& args_;
  FlujoConsola& flujo_;
  std::FILE* salida_;
  std::FILE* error_;
  CPerfilesQZ perfiles_;
  CSecureLogQZ log_;
  std::string app_;
  t_Aplicacion aplicacion_{};
  t_ServidorXades servidor_{};
  std::unique_ptr<SignerList> firmantes_ = std::make_unique<SignerList>();
  char mensaje_[kTamMensajeXades] = {};
};

int Ejecucion::Uso() {
  std::string texto;
  for (const char* parte : kUso) texto += parte;
  CuadroMensaje(texto, TipoMensaje::Informacion);
  return 1;
}

void Ejecucion::Error(const std::string& texto, const char* nombre) {
  qz::texto::EscribeConsola(error_, texto + "\n");
  if (nombre) Registra(texto, nombre);
}

void Ejecucion::Error(const Linea& linea, const char* nombre) {
  qz::texto::EscribeConsola(error_, linea(kEnPantalla) + "\n");
  if (nombre) Registra(linea(kEnLog), nombre);
}

bool Ejecucion::LeeAplicacion() {
  if (perfiles_.LeerAplicacion(app_.c_str(), &aplicacion_) == 1) return true;
  // A profile file that cannot be read says nothing of the application.
  CFicherosAplicacionQZ flujo;
  std::string ruta;
  if (const int e = flujo.ErrorPerfilAplicaciones(ruta); e != 0) {
    Error(
        [&](Nombra nom) {
          return FormatoC("ConsolaFirmas: no se puede leer el fichero de perfiles %s: %s", nom(ruta).c_str(),
                          qz::proceso::TextoSistemaDesdeErrno(e).c_str());
        },
        kDesconocido);
    return false;
  }
  Error([&](Nombra nom) { return FormatoC("ConsolaFirmas: la aplicación %s no existe.", nom(app_).c_str()); },
        kDesconocido);
  return false;
}

void Ejecucion::LeeConfiguracion() {
  std::string motivo;
  if (LeeServidorXades(&servidor_, &motivo)) return;
  CuadroMensaje(motivo, TipoMensaje::Stop);
  Error("ConsolaFirmas: no se ha encontrado el fichero \"xades.cfg\", se van a usar los valores por defecto.",
        app_.c_str());
}

void Ejecucion::HabilitacionNoFiable(bool existe) {
  Error(
      [&](Nombra nom) {
        return FormatoC("ConsolaFirmas: %s.p7b. %s", nom(app_).c_str(),
                        existe ? "Error: el fichero de habilitación no es válido (formato o firma incorrectos)."
                               : "Error: no existe el fichero de habilitación.");
      },
      app_.c_str());
}

int Ejecucion::Ejecuta() {
  if (args_.size() < 2 || args_.size() > 6 || !Empieza(args_[0], "-QZ")) return Uso();
  app_ = args_[0].substr(3);
  if (app_.empty()) {
    Error("Se esperaba el nombre de la aplicacion a continuacion de -QZ, sin espacio.\n");
    return 1;
  }
  return Empieza(args_[1], "-V") ? Valida() : Firma();
}

int Ejecucion::Firma() {
  if (args_.size() < 4 || !(Empieza(args_[1], "-F") || Empieza(args_[1], "-C")) || !Empieza(args_[2], "-A") ||
      !Empieza(args_[3], "-DN"))
    return Uso();
  const bool compruebaEstado = Empieza(args_[1], "-F");
  const std::string fichero = args_[1].substr(2);
  const std::string alias = args_[2].substr(2);
  const std::string dn = args_[3].substr(3);
  const std::string dnContrafirma = args_.size() > 4 && Empieza(args_[4], "-DNCF") ? args_[4].substr(5) : "";

  if (!LeeAplicacion()) return 2;
  t_RelUsuarioGrupoAplicacion filtro{};
  PonTexto(filtro.szUsuario, alias);
  PonTexto(filtro.szAplicacion, app_);
  t_RelUsuarioGrupoAplicacion* relaciones = nullptr;
  const int n = perfiles_.LeerRelUsuarioGrupoAplicacion(&filtro, &relaciones);
  if (n <= 0) {
    std::free(relaciones);
    Error(
        [&](Nombra nom) {
          return FormatoC("ConsolaFirmas: el usuario %s no está asociado a la aplicación.", nom(alias).c_str());
        },
        app_.c_str());
    return 2;
  }
  const t_RelUsuarioGrupoAplicacion relacion = relaciones[0];
  std::free(relaciones);

  if (compruebaEstado) {
    std::vector<std::string> firmantes;
    std::string importeTexto;
    if (const int r = flujo_.DameFirmantesFichero(fichero, aplicacion_, firmantes, importeTexto); r < 0) {
      // Signatures that could not be checked are not called incorrect: the
      // check failed (the verification said why).
      if (r == qz::flujo::kFirmasSinComprobar) {
        Error([&](Nombra nom) {
          return FormatoC("ConsolaFirmas: no se han podido comprobar las firmas del fichero %s, no se puede firmar.",
                          nom(fichero).c_str());
        });
        return 4;
      }
      Error([&](Nombra nom) {
        return FormatoC("ConsolaFirmas: el fichero %s tiene firmas incorrectas, no se puede firmar.",
                        nom(fichero).c_str());
      });
      return 5;
    }
    const std::string datos = flujo_.EsFichFirma(fichero, aplicacion_)
                                  ? flujo_.FicheroDatosCorrespondienteAFirma(aplicacion_, fichero)
                                  : fichero;
    std::string dirDatos, dirFirmas;
    flujo_.DirectoriosAplicacion(aplicacion_, dirDatos, dirFirmas);
    const double importe =
        CFicherosAplicacionQZ::ImporteFichero(aplicacion_, importeTexto, qz::ficheros::UneRuta(dirDatos, datos));
    const int estado = flujo_.DameEstadoFicheroUsuario(importe, aplicacion_, relacion, firmantes);
    if (estado != qz::flujo::kPuedeFirmar) {
      Error([&](Nombra nom) {
        return FormatoC("ConsolaFirmas: el usuario %s no puede firmar el fichero %s, estado \"%s\" incompatible.",
                        nom(alias).c_str(), nom(fichero).c_str(), flujo_.TextoEstadoFichero(estado).c_str());
      });
      return 6;
    }
  }

  LeeConfiguracion();
  t_Usuario usuario{};
  if (perfiles_.LeerUsuario(alias.c_str(), &usuario) != 1) {
    Error([&](Nombra nom) { return FormatoC("ConsolaFirmas: el usuario %s no existe.", nom(alias).c_str()); },
          kDesconocido);
    return 2;
  }
  PeticionPreparada p;
  PreparaPeticionFirma(flujo_, aplicacion_, relacion, fichero, dn, dnContrafirma, p);
  firmantes_->iNumFirmantes = 0;
  std::memset(mensaje_, 0, sizeof mensaje_);
  const std::string rutaFirma = SalidaPeticionXades(p.peticion);
  // A signature file holds the signatures of everyone who signed before:
  // it is never replaced. Every signer holds its lock from here until the
  // service has written it, and a signer who names the data file of a file
  // already signed adds his signature to the file that is there. (Without
  // its directory there is no file to keep, and the service says why it
  // cannot write one.)
  qz::flujo::CerrojoFirma cerrojo(rutaFirma);
  const bool conDirectorio = qz::ficheros::EsDirectorio(qz::ficheros::DirectorioDeRuta(rutaFirma));
  if (const int e = rutaFirma.empty() || !conDirectorio ? 0 : cerrojo.Toma(); e != 0) {
    Error(
        [&](Nombra nom) {
          return FormatoC("ConsolaFirmas: %s: no se ha podido bloquear el fichero de firma %s: %s",
                          nom(fichero).c_str(), nom(rutaFirma).c_str(), qz::proceso::TextoSistemaDesdeErrno(e).c_str());
        },
        app_.c_str());
    return 4;
  }
  if (qz::ficheros::Existe(rutaFirma)) {
    const std::string modo(Texto(aplicacion_.szModoFirma));
    const bool unaFirma = qz::flujo::UnaFirmaPorFichero(modo);
    if (unaFirma || (Empieza(modo, "PKCS#7_DETACHED") && Texto(p.peticion.szSegundo).empty())) {
      Error(
          [&](Nombra nom) {
            return "ConsolaFirmas: " + nom(fichero) + ": " +
                   (unaFirma ? qz::flujo::TextoUnaFirmaPorFichero(modo)
                             : FormatoC("ya existe el fichero de firma %s y una firma PKCS#7 separada no se añade a "
                                        "otra.",
                                        nom(rutaFirma).c_str()));
          },
          app_.c_str());
      return 6;
    }
    PonTexto(p.peticion.szSegundo, rutaFirma);
  }
  const Huella antes = HuellaDe(rutaFirma);
  if (LLamaAXades(&p.peticion, servidor_, firmantes_.get(), mensaje_) < 1) {
    QuitaDirControlCreado(p);
    Error([&](Nombra nom) { return FormatoC("ConsolaFirmas: %s: %s", nom(fichero).c_str(), mensaje_); }, app_.c_str());
    return 4;
  }
  // A control file the client library wrote, for an error reply too, is the
  // group's like every file made in a shared control directory, so that the
  // next run of another account can write it again (nothing written: nothing
  // to do).
  qz::perfiles::DaDerechosGrupo(
      qz::firmaxml::RutaControl(Texto(p.peticion.szDirControl).data(), qz::ficheros::NombreDeRuta(rutaFirma), ""));
  const std::string resultado = mensaje_;
  if (Empieza(resultado, kCancelado)) return 7;
  if (!resultado.empty() && !Empieza(resultado, "Warning: ")) {
    Error("ConsolaFirmas: " + resultado, app_.c_str());
    return 5;
  }
  // "Signed" is believed only of a signature file this request wrote.
  if (const Linea motivo = FirmaNoEscrita(rutaFirma, antes)) {
    Error(
        [&](Nombra nom) {
          return FormatoC("ConsolaFirmas: %s: el servicio de firma dice que ha firmado, pero %s.", nom(fichero).c_str(),
                          motivo(nom).c_str());
        },
        app_.c_str());
    return 5;
  }
  Salida(FormatoC("ConsolaFirmas: el usuario %s ha firmado el fichero %s de la aplicacion %s",
                  kEnPantalla(alias).c_str(), kEnPantalla(fichero).c_str(), kEnPantalla(app_).c_str()));
  return 0;
}

int Ejecucion::Valida() {
  if (!LeeAplicacion()) return 2;
  if (Empieza(Texto(aplicacion_.szModoFirma), "PKCS#7_DETACHED")) {
    Error("ConsolaFirmas: modo de uso no implementado para modo de firma PKCS#7 detached.", app_.c_str());
    return 2;
  }
  LeeConfiguracion();
  ParametrosPerfiles perfilesVista(perfiles_, flujo_, aplicacion_);

  const bool todos = args_.size() == 2;
  const bool recepcion = aplicacion_.iSentido != 3;
  std::vector<std::string> ficheros;
  std::string marca;
  if (todos) {
    if (!recepcion) {
      Error("ConsolaFirmas: modo de uso incompatible con aplicación de emisión.", app_.c_str());
      return 2;
    }
    std::vector<EntradaLista> entradas;
    if (flujo_.DameFicherosAplicacionQZ(aplicacion_, entradas) < 0) {
      // The enabling file is missing or cannot be trusted (not a signed
      // text, altered, without content): none of its files counts as
      // verified, as with a signature that does not verify. Only an
      // application that has received nothing at all has nothing to verify.
      std::string datos, firmas;
      flujo_.DirectoriosAplicacion(aplicacion_, datos, firmas);
      const bool existe = qz::ficheros::Existe(qz::ficheros::UneRuta(firmas, app_ + ".p7b"));
      if (existe || HayFichero(datos) || HayFichero(firmas)) {
        HabilitacionNoFiable(existe);
        return 5;
      }
    }
    // What an enabling file lists is validated through the data file's own
    // signature file; an entry that names another one is forged.
    const bool conHabilitacion = aplicacion_.iAttached != 2;
    const char* extension = Empieza(Texto(aplicacion_.szModoFirma), "PKCS#7_") ? ".p7b" : ".xsig";
    for (const EntradaLista& e : entradas) {
      if (!conHabilitacion || e.datos.empty()) {
        ficheros.push_back(e.datos);
        continue;
      }
      const std::string propia = e.datos + extension;
      if (!e.firma.empty() && e.firma != propia) {
        HabilitacionNoFiable(true);
        return 5;
      }
      ficheros.push_back(propia);
    }
  } else {
    std::string nombre;
    if (Empieza(args_[2], "-F")) {
      nombre = args_[2].substr(2);
      if (!flujo_.EsFichFirma(nombre, aplicacion_)) {
        Error("ConsolaFirmas: el valor del parametro -F no corresponde a un fichero de firma valido para la "
              "aplicacion.");
        return 2;
      }
      if (args_.size() > 3 && Empieza(args_[3], "-M")) marca = args_[3].substr(2);
    }
    ficheros.push_back(nombre);
  }

  for (const std::string& fichero : ficheros) {
    if (fichero.empty()) {
      Error("Se esperaba el nombre del fichero a continuacion de -F, sin espacio.\n");
      return 1;
    }
    PeticionPreparada p;
    PreparaPeticionVerificacion(flujo_, aplicacion_, fichero, marca, p);
    const std::string firma = qz::ficheros::NombreDeRuta(Texto(p.peticion.szFichero));
    const std::string dirControl = Texto(p.peticion.szDirControl).data();
    // The result goes to a control file: a run that could not leave it
    // there has verified nothing for its caller.
    if (p.errorDirControl != 0) {
      Error(
          [&](Nombra nom) {
            return FormatoC("ConsolaFirmas: no se puede escribir en el directorio de control %s: %s",
                            nom(dirControl).c_str(), qz::proceso::TextoSistemaDesdeErrno(p.errorDirControl).c_str());
          },
          app_.c_str());
      return 4;
    }
    // A file the enabling file names must be there.
    if (todos && !qz::ficheros::EsFichero(std::string(Texto(p.peticion.szFichero)))) {
      Error(
          [&](Nombra nom) {
            return FormatoC("ConsolaFirmas: %s. %s", nom(firma).c_str(), "Error: no existe el fichero de firma.");
          },
          app_.c_str());
      return 5;
    }
    firmantes_->iNumFirmantes = 0;
    std::memset(mensaje_, 0, sizeof mensaje_);
    const std::string control = qz::firmaxml::RutaControl(dirControl, firma, marca);
    int estado = 0;
    if (LLamaAXades(&p.peticion, servidor_, firmantes_.get(), mensaje_, &estado) < 1) {
      QuitaDirControlCreado(p);
      Error([&](Nombra nom) { return FormatoC("ConsolaFirmas: %s. %s", nom(firma).c_str(), mensaje_); }, app_.c_str());
      return 4;
    }
    qz::perfiles::DaDerechosGrupo(control);  // the group's, whoever wrote it
    const std::string resultado = mensaje_;
    if (Empieza(resultado, " Warning:")) {
      Error("ConsolaFirmas: " + resultado, app_.c_str());
    } else if (!resultado.empty()) {
      Error([&](Nombra nom) { return FormatoC("ConsolaFirmas: %s. %s", nom(firma).c_str(), resultado.c_str()); },
            app_.c_str());
      // The service could not check (it refused the request, could not
      // read a file, ...): a failed call, which says nothing of the
      // signatures.
      return XadesSinHacer(estado) ? 4 : 5;
    }

    // A file of a signing application that only the automatic signer has
    // signed so far is not judged by the rules yet.
    bool automatico = false;
    if (!recepcion && firmantes_->iNumFirmantes == 1) {
      t_Usuario u{};
      automatico = perfiles_.LeerDN(firmantes_->szDN[0], &u) == 1 && u.iTipo == 3;
    }
    std::memset(mensaje_, 0, sizeof mensaje_);
    const Huella controlAntes = HuellaDe(control);
    bool conControl = true;
    if (perfilesVista.Mancomunada()) {
      const double total =
          perfilesVista.NecesitaTotal()
              ? dameTotales(std::string(Texto(aplicacion_.szVisualizador)).c_str(), p.rutaDatos.c_str(), nullptr)
              : 0;
      conControl = total != -1;
      if (!conControl)
        PonTexto(mensaje_, kFueraDeNorma);
      else
        perfilesVista.VerificaMancomunada(firma, total, *firmantes_, dirControl, marca, mensaje_);
    } else {
      perfilesVista.VerificaGrupos(firma, *firmantes_, dirControl, marca, mensaje_);
    }
    if (conControl) {
      if (const std::string causa = ControlNoEscrito(control, controlAntes); !causa.empty()) {
        Error(
            [&](Nombra nom) {
              return FormatoC("ConsolaFirmas: no se ha podido escribir el fichero de control %s: %s",
                              nom(control).c_str(), causa.c_str());
            },
            app_.c_str());
        return 4;
      }
    }
    const std::string reglas = mensaje_;
    if (reglas.empty() || Empieza(reglas, "Warning: ")) continue;
    if (Contiene(reglas, kFueraDeNorma)) {
      Error("ConsolaFirmas: " + reglas, app_.c_str());
      return 8;
    }
    if (automatico) continue;
    Error([&](Nombra nom) { return FormatoC("ConsolaFirmas: %s. %s", nom(firma).c_str(), reglas.c_str()); },
          recepcion ? app_.c_str() : nullptr);
    for (const char* regla : kReglasIncumplidas)
      if (Contiene(reglas, regla)) return 6;
  }
  if (todos)
    Salida(FormatoC("ConsolaFirmas: se han verificado las firmas tipo XAdES de los %d ficheros de la aplicación.",
                    static_cast<int>(ficheros.size())));
  return 0;
}

}  // namespace

std::vector<std::string> ArgumentosConsola(int argc, char** argv) {
  std::vector<std::string> r;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    r.push_back(Empieza(a, "-F") || Empieza(a, "-C") ? std::string(a) : qz::texto::ACp1252(a));
  }
  return r;
}

int EjecutaConsolaFirmas(const std::vector<std::string>& argumentos, FlujoConsola& flujo, std::FILE* salida,
                         std::FILE* error) {
  Ejecucion e(argumentos, flujo, salida, error);
  return e.Ejecuta();
}

}  // namespace qz::consolafirmas
