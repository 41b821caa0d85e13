// MovAplQZ: brings an application back to its starting point for
// administrators and scripts. Its signature, enabling, answer and working
// files are deleted or, with -D, moved into a destination directory (-R: a
// new time-stamped subdirectory of it); -T, -F and -H also treat data files.
//
//   MovAplQZ -A<AplicacionQZ> [-D<Dir Destino>] [-R] [-T] [-F|-H]
//
// Without -D, -R makes its directory in the current directory.
//
// Exit codes are signed bytes: 0 done (or the usage text), -2 unknown
// application, else the system error number of the destination that is no
// directory, of the time-stamped directory that could not be made, of the
// first data file that could not be deleted or moved, or of the first file
// of the reset that could not (the run goes on after that one). With -R
// the run also checks at its end that the time-stamped directory it made
// and moved into still stands at its name: ENOENT when another user
// renamed or moved it away and nothing stands there, EEXIST when the name
// leads to something else (a link, another directory); either way the
// files are in the directory made, and the run says where it is now.
// Moves are durable and never leave a file half copied: a move that fails
// leaves the file where it was.
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "core/workflow/FicherosAplicacionQZ.h"
#include "platform/cuentaservicio.h"
#include "platform/ficheros.h"
#include "platform/proceso.h"
#include "platform/texto.h"

namespace {

using qz::texto::FormatoC;

void Imprime(const std::string& texto) { qz::texto::EscribeConsola(stdout, texto); }

void Uso() {
  Imprime(FormatoC("MovAplQZ.exe. %s\n\n", FormatoC("Version: %d.%d.%d", 6, 2, 7).c_str()));
  Imprime("Aplicacion de consola que inicializa una Aplicacion de QUILLEX/QZ\n");
  Imprime("borrando los ficheros de firma (incluida habilitacion, aceptacion,...)\n");
  Imprime("o bien moviendolos a otro directorio.\n\n");
  Imprime("En las aplicaciones de Emision permite borrar/mover ademas los ficheros\n");
  Imprime("datos si se utilizan los parametros -F o -H.\n\n");
  Imprime("En las aplicaciones de Recepcion se borran/mueven siempre los ficheros de\n");
  Imprime("datos mencionados en el fichero de habilitacion. Para borrar todos los\n");
  Imprime("ficheros del directorio de datos se debe indicar -F.\n\n");
  Imprime("Forma de Uso:\n\n");
  Imprime("MovAplQZ -A<AplicacionQZ> [-D<Dir Destino>] [-R] [-T] [-F|-H]\n\n");
  Imprime("\t-A<AplicacionQZ>: Parametro obligatorio. Nombre de la aplicacion\n");
  Imprime("\t\t\t QUILLEX/QZ.\n");
  Imprime("\t[-D<Dir Destino>]: Parametro opcional. Es el directorio al que se\n");
  Imprime("\t\t\tmoveran los ficheros. Debe existir e indicarse su path\n");
  Imprime("\t\t\tabsoluto. Sin este parametro los ficheros seran\n");
  Imprime("\t\t\teliminados.\n");
  Imprime("\t[-R]: Parametro opcional. Los ficheros se moveran a un subdirectorio\n");
  Imprime("\t\tde -D<Dir Destino> (parametro obligatorio si se utiliza este),\n");
  Imprime("\t\tcuyo nombre sera fecha-hora.\n");
  Imprime("\t[-T]: Parametro opcional. Borra/mueve todos los ficheros cuando la\n");
  Imprime("\t\taplicacion es de recepcion y su estado es NO RECIBIDA. En este\n");
  Imprime("\t\tcaso se mueven los ficheros de los directorios de firmas y de\n");
  Imprime("\t\tdatos.\n");
  Imprime("\t[-F|-H]: Parametro opcional. Borra/mueve tambien los ficheros del\n");
  Imprime("\t\tdirectorio de datos. Con -F se moveran todos, tanto en Emision\n");
  Imprime("\t\tcomo en Recepcion. Con -H, y solo en aplicaciones de emision,\n");
  Imprime("\t\tunicamente aquellos que esten mencionados en el fichero de\n");
  Imprime("\t\thabilitacion. Solo se puede indicar una de las dos opciones.\n\n");
  Imprime("\tEjemplo:\n");
  Imprime("\t\tMovAplQZ -ANombreAplicacion -DC:\\Directorio_destino -R -F\n");
}

// The system error number of a failure just seen (never 0: the caller
// must not read a failure as success).
int ErrorSistema() { return errno != 0 ? errno : EIO; }

struct Opciones {
  std::string aplicacion, destino;
  bool subdirectorio = false, todos = false, datos = false, habilitados = false;
};

// The data files named in the enabling file of an emission application
// (and, for a hash-list application, the files of its hash list).
std::vector<std::string> FicherosHabilitados(CFicherosAplicacionQZ& flujo, const t_Aplicacion& a) {
  std::vector<std::string> nombres;
  const std::string app(qz::perfiles::Texto(a.szNombre));
  const std::string fichero =
      CFicherosAplicacionQZ::DameFicheroHabilitacion(CFicherosAplicacionQZ::DameDirectorioFirmas(a), app);
  if (!CFicherosAplicacionQZ::ExisteFichero(fichero)) {
    Imprime("No se ha encontrado fichero de habilitacion, no se moveran los ficheros de datos.\n");
    return nombres;
  }
  t_FicheroHabilitacion actual{};
  if (flujo.DameInformacionCompletaFichHabilitacion(app.c_str(), &actual, fichero.c_str(), 0) == 1) {
    for (int i = 0; i < actual.iNumFicheros; ++i) nombres.emplace_back(qz::perfiles::Texto(actual.pFicheros[i].szDatos));
    qz::flujo::LiberaHabilitacion(actual);
    if (qz::flujo::EsAplicacionHuellas(a)) {
      std::string mensaje;
      int cuenta = 0;
      std::vector<std::string> listados, cambiados;
      flujo.CompruebaHashTodosLosFicheros(mensaje, cuenta, a, listados, cambiados);
      nombres.insert(nombres.end(), listados.begin(), listados.end());
    }
    return nombres;
  }
  auto antiguo = std::make_unique<t_FicheroHabilitacionAntiguo>();
  if (flujo.DameInformacionCompletaFichHabilitacionAntiguo(app.c_str(), antiguo.get(), fichero.c_str(), 0) == 1) {
    for (int i = 0; i < antiguo->iNumFicheros; ++i) nombres.emplace_back(qz::perfiles::Texto(antiguo->Ficheros[i].szDatos));
    return nombres;
  }
  Imprime("No se ha podido interpretar el fichero de habilitacion.");
  return nombres;
}

// Deletes or moves one data file, printing the outcome; false (with the
// reason printed and in errno) when it failed.
bool TrataDatos(const std::string& ruta, const char* destino, const std::string& nombre) {
  errno = 0;
  if (CFicherosAplicacionQZ::BorraMueveFichero(ruta, destino)) {
    Imprime("- " + qz::texto::NombreMostrable(nombre) + "\n");
    return true;
  }
  const int error = ErrorSistema();
  Imprime("MovAplQZ. " + qz::proceso::TextoSistemaDesdeErrno(error));
  errno = error;
  return false;
}

// Whether the time-stamped directory this run made and moved into is
// still the one at its path. Others may write where it was made: one may
// have renamed it away, so that its name leads to nothing (ENOENT), or put
// something else at its name, a link or a directory of their own (EEXIST:
// the name has been taken). The path is walked again and its last name
// looked at as it is, never followed: a link to the directory made is not
// that directory. Either way the files are in the one made, and that is
// said with where it is now, so that nobody looks for them at its name.
int SubdirectorioSigueAhi(qz::ficheros::AmbitoDirectorios& ambito, const std::string& ruta) {
  const int fd = ambito.Directorio(ruta);
  struct stat hecho {}, ahora {};
  if (fd < 0 || ::fstat(fd, &hecho) != 0) return 0;
  int error = 0;
  const qz::ficheros::Directorio padre = qz::ficheros::Directorio::Abre(qz::ficheros::DirectorioDeRuta(ruta), &error);
  if (padre.Abierto()) error = padre.Estado(qz::ficheros::NombreDeRuta(ruta), ahora) ? 0 : errno;
  if (error == 0 && S_ISDIR(ahora.st_mode) && ahora.st_dev == hecho.st_dev && ahora.st_ino == hecho.st_ino) return 0;
  std::string donde;
  char buf[4096];
  const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), buf, sizeof buf);
  if (n > 0 && static_cast<std::size_t>(n) < sizeof buf) donde.assign(buf, static_cast<std::size_t>(n));
  const bool renombrado = error == ENOENT;
  Imprime("MovAplQZ. El directorio " + ruta +
          (renombrado ? " ya no está: otro usuario lo ha renombrado o movido."
                      : " ya no es el que se creó: otro usuario ha puesto otra cosa en su lugar.") +
          " Los ficheros están en el directorio creado" +
          (donde.empty() ? std::string() : ", ahora " + qz::texto::NombreMostrable(donde)) + ".\n");
  return renombrado ? ENOENT : EEXIST;
}

}  // namespace

int main(int argc, char** argv) {
  // Its fixed-name files never go to the installation directory (root's
  // alone): started there, it works in its user's own place.
  qz::cuentaservicio::SalDeLaInstalacion();
  Opciones o;
  bool uso = argc < 2;
  for (int i = 1; i < argc && !uso; ++i) {
    const std::string a = argv[i];
    const std::string opcion = a.substr(0, 2);
    // The name typed at a UTF-8 terminal, or cp1252 from scripts; the
    // destination is a path and keeps its bytes.
    if (opcion == "-A") o.aplicacion = qz::texto::ACp1252(a.substr(2));
    else if (opcion == "-D") o.destino = a.substr(2);
    else if (opcion == "-R") o.subdirectorio = true;
    else if (opcion == "-T") o.todos = true;
    else if (opcion == "-F") o.datos = true;
    else if (opcion == "-H") o.habilitados = true;
    else uso = true;
  }
  if (uso) {
    Uso();
    return 0;
  }

  CFicherosAplicacionQZ flujo;
  t_Aplicacion a{};
  // An empty name names no application (the profile lookup would take it
  // as "any").
  if (o.aplicacion.empty() || flujo.LeerAplicacion(o.aplicacion.c_str(), &a) != 1) {
    Imprime("La aplicacion de QUILLEX/QZ: " + o.aplicacion + " no existe.");
    return -2;
  }
  const bool emision = a.iSentido == qz::flujo::kSentidoEmision;
  const char* tipo = emision ? "F" : "V";
  Imprime(FormatoC("Directorio de Datos(%s): %s\n", tipo, CFicherosAplicacionQZ::DameDirectorioDatos(a).c_str()));
  Imprime(FormatoC("Directorio de Firmas(%s): %s\n", tipo, CFicherosAplicacionQZ::DameDirectorioFirmas(a).c_str()));

  // Every directory of the run (the application's, the destination and
  // the time-stamped one) is walked once and held: each file is moved
  // relative to what was found, never to whatever is at its path later.
  qz::ficheros::AmbitoDirectorios ambito;
  // Without -D the time-stamped directory is made in the current
  // directory, and named by its full path wherever it is printed and used;
  // a relative -D is the current directory's too.
  if (o.subdirectorio && o.destino.empty()) o.destino = ".";
  if (!o.destino.empty() && o.destino.front() != '/') {
    const auto actual = qz::ficheros::DirectorioActual();
    if (!actual) {
      const int error = errno;
      Imprime("MovAplQZ. " + qz::proceso::TextoSistemaDesdeErrno(error));
      return error;
    }
    o.destino = o.destino == "." ? *actual : qz::ficheros::UneRuta(*actual, o.destino);
  }
  if (o.subdirectorio) {
    const std::time_t t = std::time(nullptr);
    struct tm tm{};
    localtime_r(&t, &tm);
    char sello[32];
    std::strftime(sello, sizeof sello, "%Y%m%d_%H%M%S", &tm);
    // Made relative to the destination, with no link followed (the
    // group's rights when the destination is shared); one that is already
    // there is not taken over. What was made is then held for the whole
    // run: in a directory others may write, a member may rename it and put
    // a directory of its own at its name, and no file goes there.
    int error = 0;
    const qz::ficheros::Directorio padre = qz::ficheros::Directorio::Abre(o.destino, &error);
    o.destino = qz::ficheros::UneRuta(o.destino, sello);
    if (padre.Abierto()) {
      bool creado = false;
      const qz::ficheros::Directorio hecho = padre.CreaSubdirectorio(sello, &error, &creado);
      if (!creado && error == 0) error = EEXIST;
      else if (!hecho.Abierto() && error == 0) error = EIO;
      else if (error == 0 && !ambito.Retiene(o.destino, hecho)) error = errno != 0 ? errno : EIO;
    }
    if (error != 0) {
      Imprime("MovAplQZ. Imposible crear el directorio: " + o.destino + "\n");
      Imprime("MovAplQZ. " + qz::proceso::TextoSistemaDesdeErrno(error));
      return error;
    }
  }
  // A destination that is not a directory would take no file: said, and
  // nothing is touched. (The time-stamped one is held as it was made.)
  if (!o.destino.empty() && !o.subdirectorio) {
    struct stat st {};
    int error = ::stat(o.destino.c_str(), &st) != 0 ? errno : S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    // Held from here on, as the time-stamped one is.
    if (error == 0 && ambito.Directorio(o.destino) < 0) error = errno != 0 ? errno : EIO;
    if (error != 0) {
      Imprime("MovAplQZ. No existe el directorio de destino: " + o.destino + "\n");
      Imprime("MovAplQZ. " + qz::proceso::TextoSistemaDesdeErrno(error));
      return error;
    }
  }
  const char* destino = o.destino.empty() ? nullptr : o.destino.c_str();

  std::vector<std::string> habilitados;
  if (o.habilitados && emision) habilitados = FicherosHabilitados(flujo, a);

  if (destino == nullptr)
    Imprime(emision ? "Eliminando los ficheros de firma...\n" : "Eliminando los ficheros de datos y firma...\n");
  else
    Imprime(FormatoC(emision ? "Moviendo a %s los ficheros de firmas...\n"
                             : "Moviendo a %s los ficheros de datos y firmas...\n",
                     destino));
  const std::string app(qz::perfiles::Texto(a.szNombre));
  flujo.InicializaAplicacion(app.c_str(), destino);
  // A file the reset could not delete or move was said; the run goes on
  // with the data files, and does not end as a success.
  const int errorReinicio = flujo.m_iErrorInicializacion;

  if (o.todos && flujo.DameEstadoAplicacion(app) == qz::flujo::kNoRecibida) {
    // Not received: whatever lies in its directories goes, unreported.
    std::string datos, busqueda, firmas;
    CFicherosAplicacionQZ::DirectoriosAplicacion(a, datos, busqueda, firmas);
    for (const std::string& dir : {datos, firmas})
      for (const auto& e : qz::ficheros::BuscaFicherosConControl(dir, "*"))
        if (!e.esDirectorio) CFicherosAplicacionQZ::BorraMueveFichero(qz::ficheros::UneRuta(dir, e.nombre), destino);
  }

  const std::string configurado(qz::perfiles::Texto(a.szDirDatos));
  const std::string directorio = CFicherosAplicacionQZ::DirectorioPath(configurado);
  const std::string textoDatos = destino != nullptr
                                     ? FormatoC("Moviendo al directorio %s los ficheros de datos...\n", destino)
                                     : std::string("Eliminando los ficheros de datos...\n");
  if (o.datos) {
    // Every file of the data directory, one named with a control character
    // too (no list shows it, and it must not stay behind a reset).
    const std::string patron = emision ? configurado : qz::ficheros::UneRuta(directorio, "*.*");
    const std::string dirPatron = qz::ficheros::DirectorioDeRuta(patron);
    const auto entradas =
        qz::ficheros::BuscaFicherosConControl(dirPatron.empty() ? "." : dirPatron, qz::ficheros::NombreDeRuta(patron));
    if (!entradas.empty()) Imprime(textoDatos);
    for (const auto& e : entradas) {
      if (e.oculto || e.esDirectorio) continue;
      if (!TrataDatos(qz::ficheros::UneRuta(directorio, e.nombre), destino, e.nombre)) return errno;
    }
  }
  if (o.habilitados && emision) {
    if (!habilitados.empty()) Imprime(textoDatos);
    for (const std::string& nombre : habilitados) {
      const std::string ruta = qz::ficheros::UneRuta(directorio, nombre);
      if (!CFicherosAplicacionQZ::ExisteFichero(ruta)) {
        Imprime("- " + qz::texto::NombreMostrable(nombre) + ": ERROR, NO SE HA ENCONTRADO\n");
        continue;
      }
      if (!TrataDatos(ruta, destino, std::string(CFicherosAplicacionQZ::NombreFichero(ruta)))) return errno;
    }
  }
  const int errorSubdirectorio = o.subdirectorio ? SubdirectorioSigueAhi(ambito, o.destino) : 0;
  return errorReinicio != 0 ? errorReinicio : errorSubdirectorio;
}
