// Reports: PDF export through the report converter, the mobility
// information file and the viewers' self test.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include <cstdlib>
#include <cstring>

#include "core/profiles/Ayudas.h"
#include "formats/common/Interno.h"
#include "formats/common/SelectorFicheros.h"
#include "platform/ficheros.h"
#include "platform/mensajes.h"
#include "platform/proceso.h"
#include "platform/texto.h"

using qz::texto::FormatoC;
using namespace qz::formatos::detalle;

namespace {

constexpr char kLineaIso[] = "Transferencias y cheques - ISO 20022 (Resumen)";
constexpr char kNoHayConvertidor[] = "No se ha encontrado \"VuelcaInforme.jar\"";
constexpr char kFicheroJava[] = "LocalizaJava.txt";

std::string Cita(const std::string& argumento) { return qz::proceso::CitaArgumento(argumento, true); }

// The program part of a command line: blanks inside a path must not split it.
std::string ProgramaJava(const std::string& java) {
  if (java.find(' ') == std::string::npos || java.front() == '"') return java;
  return "\"" + java + "\"";
}

bool CierraNombre(const std::string& s, std::size_t fin) {
  return fin == s.size() || s[fin] == ' ' || s[fin] == '"' || qz::texto::EmpiezaSinMayusculas(s.substr(fin), ".exe");
}

// "java" as a program name becomes "javaw"; a directory called java, or a
// program already called javaw, is left as it is.
std::string JavaSinConsola(const std::string& comando) {
  std::string r;
  std::size_t i = 0;
  while (i < comando.size()) {
    const bool empiezaNombre = i == 0 || comando[i - 1] == '/' || comando[i - 1] == '\\' || comando[i - 1] == '"' ||
                               comando[i - 1] == ' ';
    if (empiezaNombre && qz::texto::EmpiezaSinMayusculas(std::string_view(comando).substr(i), "java") &&
        CierraNombre(comando, i + 4)) {
      r += comando.substr(i, 4);
      r += 'w';
      i += 4;
      continue;
    }
    r += comando[i++];
  }
  return r;
}

bool NombraJavaw(const std::string& ruta) {
  const std::size_t barra = ruta.find_last_of("/\\");
  const std::string nombre = barra == std::string::npos ? ruta : ruta.substr(barra + 1);
  return qz::texto::IgualesSinMayusculas(nombre, "javaw.exe") || qz::texto::IgualesSinMayusculas(nombre, "javaw");
}

// Whether a located command is the Java program itself (java or javaw, with
// or without .exe, quoted or not): the only program these files may name.
// The platform runs "java -jar X.jar" as the installation's own program X,
// so such a command can start nothing else. The list and LocalizaJava.txt
// lie where members may write (the current directory is often an
// application's), and any other program they named would run with the
// rights of whoever makes the PDF.
bool NombraJava(std::string comando) {
  if (comando.size() >= 2 && comando.front() == '"' && comando.back() == '"') comando = comando.substr(1, comando.size() - 2);
  const std::size_t barra = comando.find_last_of("/\\");
  std::string nombre = barra == std::string::npos ? comando : comando.substr(barra + 1);
  if (qz::texto::TerminaSinMayusculas(nombre, ".exe")) nombre.resize(nombre.size() - 4);
  return qz::texto::IgualesSinMayusculas(nombre, "java") || qz::texto::IgualesSinMayusculas(nombre, "javaw");
}

void CortaFinLinea(char* linea) {
  std::size_t n = std::strlen(linea);
  while (n > 0 && (linea[n - 1] == '\n' || linea[n - 1] == '\r')) linea[--n] = '\0';
}

// The converter is the file VuelcaInforme.jar in the current directory or,
// as "java -jar VuelcaInforme.jar" runs it, the installation's program.
bool HayConvertidor() {
  return CTareasFicherosSEPA::ExisteFichero("VuelcaInforme.jar") == 1 ||
         qz::proceso::ResuelvePrograma("VuelcaInforme").has_value();
}

struct Ejecucion {
  bool iniciado;
  int codigo;
  std::string sistema;  // the system's text when it did not start
};

// The converter's run for a person waiting for the PDF: besides the start
// failure's text, what it said of a failure (its own lines, "VuelcaInforme:
// <reason>", or the signal that ended it), to show in the box.
struct EjecucionConvertidor : Ejecucion {
  std::string motivo;
};

EjecucionConvertidor EjecutaConvertidor(const std::string& comando) {
  qz::proceso::OpcionesEjecucion opciones;
  opciones.salida = qz::proceso::OpcionesEjecucion::Salida::Captura;
  const qz::proceso::ResultadoEjecucion r = qz::proceso::Ejecuta(comando, opciones);
  EjecucionConvertidor e;
  e.iniciado = r.iniciado;
  if (!r.iniciado) {
    e.codigo = r.errorSistema;
    e.sistema = r.textoError;
    return e;
  }
  e.codigo = r.codigo;
  if (r.codigo == 0) return e;
  // Its console speaks UTF-8; the box, cp1252.
  const std::string salida = qz::texto::ACp1252(r.salida);
  constexpr std::string_view kPrefijo = "VuelcaInforme: ";
  std::size_t inicio = 0;
  while (inicio < salida.size()) {
    std::size_t fin = salida.find('\n', inicio);
    if (fin == std::string::npos) fin = salida.size();
    const std::string_view linea = std::string_view(salida).substr(inicio, fin - inicio);
    if (linea.starts_with(kPrefijo)) {
      if (!e.motivo.empty()) e.motivo += '\n';
      e.motivo.append(linea.substr(kPrefijo.size()));
    }
    inicio = fin + 1;
  }
  if (e.motivo.empty()) e.motivo = r.textoError;
  return e;
}

Ejecucion Ejecuta(const std::string& comando) {
  char* textoError = nullptr;
  int codigo = 0;
  Ejecucion e{EjecutaPrograma(comando.c_str(), &textoError, &codigo), 0, {}};
  e.codigo = codigo;
  if (textoError != nullptr) {
    e.sistema = textoError;
    std::free(textoError);
  }
  return e;
}

// Two different files are never taken for one.
bool MismoFichero(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The interactive export never writes the PDF, nor its intermediate text,
// over the data file on display: the same file by any name (another path,
// a link) counts. Said in a box; true when `elegido` is refused.
bool RechazaDestino(const std::string& elegido, const std::string& datos) {
  if (datos.empty()) return false;
  const std::string temporal = elegido + ".tmp.txt";
  std::string motivo;
  if (MismoFichero(elegido, datos)) motivo = "es el fichero de datos que se está visualizando.";
  else if (MismoFichero(temporal, datos))
    motivo = "su fichero intermedio " + temporal + " es el fichero de datos que se está visualizando.";
  else return false;
  qz::CuadroMensaje("No se puede generar el PDF en " + elegido + ": " + motivo + "\nElija otro nombre.",
                    qz::TipoMensaje::Stop);
  return true;
}

}  // namespace

namespace qz::formatos::detalle {

void EscribeLogInforme(const std::string& texto, bool vaciar) {
  const bool conFin = !texto.empty() && texto.back() == '\n';
  EscribeTexto("VuelcaInforme.log", conFin ? texto : texto + "\n", !vaciar);
}

}  // namespace qz::formatos::detalle

void CTareasFicherosSEPA::LocalizaJava(const std::string& directorio, std::string* java) {
  if (java == nullptr) return;
  const std::string lista =
      directorio.empty() ? std::string("visualizadores.txt") : qz::ficheros::UneRuta(directorio, "visualizadores.txt");
  if (FILE* f = qz::ficheros::AbreFlujoSinEnlaces(lista, "r")) {
    char linea[260];
    bool hallada = false;
    while (std::fgets(linea, sizeof linea, f) != nullptr) {
      CortaFinLinea(linea);
      const char* coma = std::strchr(linea, ',');
      if (coma == nullptr) continue;
      if (std::strncmp(linea, kLineaIso, sizeof kLineaIso - 1) == 0) {
        // The viewer's command without its " -jar NAME.jar" part.
        std::string comando(coma + 1);
        comando.resize(comando.size() > 19 ? comando.size() - 19 : 0);
        *java = JavaSinConsola(comando);
        // A line that names another program says nothing about Java.
        hallada = NombraJava(*java);
        if (!hallada) java->clear();
        break;
      }
    }
    const bool error = std::ferror(f) != 0;
    std::fclose(f);
    if (error) {
      EscribeLogInforme("\"visualizadores.txt\" está vacío.", true);
      return;
    }
    // Without the line the list says nothing about Java: the located
    // program, or the default, still apply.
    if (hallada && !java->empty()) return;
  }

  FILE* f = qz::ficheros::AbreFlujoSinEnlaces(kFicheroJava, "r");
  if (f == nullptr) {
    *java = "javaw";
    return;
  }
  char linea[260];
  if (std::fgets(linea, sizeof linea, f) != nullptr) {
    CortaFinLinea(linea);
    *java = linea;
    if (!NombraJavaw(*java)) {
      EscribeLogInforme("El contenido de \"LocalizaJava.txt\" no es válido.", true);
      // Named or not, no other program is run in Java's place.
      if (!NombraJava(*java)) java->clear();
    }
  } else if (std::ferror(f)) {
    EscribeLogInforme("\"LocalizaJava.txt\" está vacío.", true);
  }
  std::fclose(f);
  if (java->empty()) *java = "javaw";
}

void CTareasFicherosSEPA::GeneraPDF(const char* nombre, std::string* texto, char horizontal) {
  const std::string nombreFichero = nombre ? nombre : "";
  if (!HayConvertidor()) {
    qz::CuadroMensaje(std::string(kNoHayConvertidor) + ".", qz::TipoMensaje::Stop);
    EscribeLogInforme(kNoHayConvertidor, true);
    return;
  }
  qz::formatos::PeticionFichero peticion;
  peticion.nombreSugerido = nombreFichero + ".pdf";
  peticion.filtro = "PDF Files (*.pdf)|*.pdf|All files (*.*)|*.*||";
  peticion.guardar = true;
  const std::string datos = ruta;
  peticion.admite = [datos](const std::string& p) { return !RechazaDestino(p, datos); };
  const std::optional<std::string> elegido = qz::formatos::SeleccionaFichero(peticion);
  if (!elegido) return;
  // A selector that did not ask is not trusted with the data file.
  if (RechazaDestino(*elegido, datos)) return;

  const std::string temporal = *elegido + ".tmp.txt";
  if (!EscribeTexto(temporal, texto ? *texto : std::string(), false)) {
    const std::string mensaje = NoSeHaPodidoEscribir(temporal, errno);
    qz::CuadroMensaje(mensaje, qz::TipoMensaje::Stop);
    EscribeLogInforme(mensaje, false);
    return;
  }

  const std::string titulo = norma + ": " + Cita(nombreFichero);
  std::string java;
  LocalizaJava("", &java);
  std::string comando = ProgramaJava(java) + " -jar VuelcaInforme.jar -verbose -i " + Cita(temporal) + " -o " +
                        Cita(*elegido) + " -c " + titulo;
  if (horizontal == 1) comando += " -h";

  const EjecucionConvertidor e = EjecutaConvertidor(comando);
  if (!e.iniciado) {
    std::string mensaje;
    if (FamiliaSepa())
      mensaje = e.sistema.empty()
                    ? FormatoC("Error %d. No se ha podido ejecutar VuelcaInforme.jar", e.codigo)
                    : FormatoC("Error %d. No se ha podido ejecutar VuelcaInforme.jar\n%s\n", e.codigo, e.sistema.c_str());
    else
      mensaje = e.sistema.empty()
                    ? FormatoC("Error %d. No se ha podido ejecutar javaw", e.codigo)
                    : FormatoC("Error %d. No se ha podido ejecutar javaw.exe\n%s\n", e.codigo, e.sistema.c_str());
    if (e.sistema.find("encontrar") != std::string::npos) {
      mensaje +=
          "\n\nSi dispone de instalación Java y esta no se encuentra en la ubicación por defecto, indique en la "
          "siguiente pantalla la ruta de javaw.exe.";
      qz::CuadroMensaje(mensaje, qz::TipoMensaje::Stop);
      qz::formatos::PeticionFichero buscaJava;
      buscaJava.nombreSugerido = "javaw.exe";
      buscaJava.filtro = "Exe Files (*.exe)|*.exe|All files (*.*)|*.*||";
      buscaJava.debeExistir = true;
      if (const std::optional<std::string> javaw = qz::formatos::SeleccionaFichero(buscaJava))
        EscribeTexto(kFicheroJava, *javaw + "\n", false);
    } else {
      qz::CuadroMensaje(mensaje, qz::TipoMensaje::Stop);
      EscribeLogInforme(mensaje, false);
    }
    return;
  }
  if (e.codigo == 0) {
    qz::ficheros::BorraFichero(temporal);
    qz::CuadroMensaje("Fichero " + *elegido + " generado correctamente.", qz::TipoMensaje::Informacion);
    return;
  }
  // With the converter's reason, so that the box says why.
  const std::string mensaje = e.motivo.empty() ? std::string("Error obteniendo el fichero PDF.")
                                               : "Error obteniendo el fichero PDF.\n" + e.motivo + "\n";
  EscribeLogInforme(mensaje, false);
  qz::CuadroMensaje(mensaje + " Para más información consulte VuelcaInforme.log.", qz::TipoMensaje::Stop);
}

// The intermediate text of an unattended export and the converter's command.
struct CTareasFicherosSEPA::Conversion {
  std::string txt;
  std::string comando;
};

CTareasFicherosSEPA::Conversion CTareasFicherosSEPA::PreparaConversion(const std::string& nombre,
                                                                     const std::string& directorio,
                                                                     const std::string& rutaFichero, char horizontal) {
  Conversion c;
  // The converter lies in the current directory, above TMP.MV.
  const std::string base = qz::ficheros::DirectorioDeRuta(directorio);
  c.txt = qz::ficheros::UneRuta(directorio, nombre);
  // A data file that lies in TMP.MV itself is never overwritten.
  if (!qz::texto::TerminaSinMayusculas(nombre, "txt") || MismoFichero(c.txt, rutaFichero)) c.txt += ".TXT";
  const std::string pdf = qz::ficheros::UneRuta(directorio, nombre + ".pdf");
  const std::string titulo = norma + ": " + Cita(nombre);
  std::string java;
  LocalizaJava(base, &java);
  c.comando = ProgramaJava(java) + " -jar " + Cita(qz::ficheros::UneRuta(base, "VuelcaInforme.jar")) + " -verbose -i " +
              Cita(c.txt) + " -o " + Cita(pdf) + " -c " + titulo + " -b64";
  if (horizontal == 1) c.comando += " -h";
  return c;
}

void CTareasFicherosSEPA::RegistraFalloConversion(const std::string& comando, bool iniciado, int codigo,
                                                  const std::string& sistema) {
  if (!iniciado) {
    if (FamiliaSepa())
      EscribeLogInforme(sistema.empty() ? FormatoC("Error %d. No se ha podido ejecutar VuelcaInforme.jar", codigo)
                                        : FormatoC("Error %d. No se ha podido ejecutar VuelcaInforme.jar\n%s\n", codigo,
                                                   sistema.c_str()),
                        false);
    else
      EscribeLogInforme(sistema.empty() ? FormatoC("Error %d. No se ha podido ejecutar:\n%s", codigo, comando.c_str())
                                        : FormatoC("Error %d. No se ha podido ejecutar:\n%s\n%s\n", codigo,
                                                   comando.c_str(), sistema.c_str()),
                        false);
  } else {
    EscribeLogInforme("Error obteniendo el fichero PDF.", false);
  }
}

void CTareasFicherosSEPA::GeneraPDFDesatendido(std::string* rutaFichero, std::string* texto, char horizontal,
                                               const char* error) {
  GeneraPDFDesatendido(
      rutaFichero, [texto](const std::function<void(std::string_view)>& escribe) { escribe(texto ? *texto : ""); },
      horizontal, error);
}

void CTareasFicherosSEPA::GeneraPDFDesatendido(
    std::string* rutaFichero, const std::function<void(const std::function<void(std::string_view)>&)>& informe,
    char horizontal, const char* error) {
  if (rutaFichero == nullptr) return;
  Protege(
      [&] {
        const std::string nombre = DameNombreFichero(rutaFichero->c_str());
        const std::string directorio = DameDirectorioMovilidad();
        if (error != nullptr) {
          EscribeError(nombre, std::string(error) + "\n");
          return 0;
        }
        if (!HayConvertidor()) {
          EscribeLogInforme(kNoHayConvertidor, true);
          return 0;
        }
        const Conversion c = PreparaConversion(nombre, directorio, *rutaFichero, horizontal);
        const std::string& txt = c.txt;
        const std::string& comando = c.comando;

        if (!EscribeTexto(txt, informe)) {
          EscribeLogInforme(NoSeHaPodidoEscribir(txt, errno), false);
          return 0;
        }
        const Ejecucion e = Ejecuta(comando);
        if (e.iniciado && e.codigo == 0) qz::ficheros::BorraFichero(txt);
        else RegistraFalloConversion(comando, e.iniciado, e.codigo, e.sistema);
        return 0;
      },
      0);
}

bool CTareasFicherosSEPA::GeneraPDFDesatendidoEnFlujo(
    std::string* rutaFichero, const std::function<bool(const std::function<void(std::string_view)>&)>& lee,
    char horizontal) {
  if (rutaFichero == nullptr || !HayConvertidor()) return false;
  // TMP.MV as DameDirectorioMovilidad makes it; when it cannot be made the
  // usual way says why.
  const auto actual = qz::ficheros::DirectorioActual();
  if (!actual) return false;
  const std::string directorio = CreaDirectorioMovilidad(*actual, nullptr);
  if (directorio.empty()) return false;
  const std::string nombre = DameNombreFichero(rutaFichero->c_str());
  const Conversion c = PreparaConversion(nombre, directorio, *rutaFichero, horizontal);
  const std::string comando = c.comando + " -flujo";
  FILE* txt = qz::ficheros::AbreFlujoSinEnlaces(c.txt.c_str(), "wb");
  if (txt == nullptr) return false;

  bool leido = false;
  int errorTexto = 0;
  qz::proceso::OpcionesEjecucion opciones;
  opciones.entrada = [&](int tubo) {
    // A larger pipe lets the reading run ahead of the converter, with fewer
    // waits on either side; the system's default serves otherwise.
    ::fcntl(tubo, F_SETPIPE_SZ, 1 << 20);
    // Each piece: its length (4 bytes, least significant first), then its
    // bytes; 0 ends the report, 0xFFFFFFFF abandons it. A converter that
    // has ended makes the writes fail, and its exit code says why.
    bool abierto = true;
    auto envia = [&](std::uint32_t n, std::string_view bytes) {
      unsigned char cabecera[4] = {static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
                                   static_cast<unsigned char>(n >> 16), static_cast<unsigned char>(n >> 24)};
      iovec partes[2] = {{cabecera, sizeof cabecera}, {const_cast<char*>(bytes.data()), bytes.size()}};
      std::size_t quedan = sizeof cabecera + bytes.size();
      int k = 0;
      while (abierto && quedan > 0) {
        const ssize_t w = ::writev(tubo, partes + k, 2 - k);
        if (w < 0) {
          if (errno != EINTR) abierto = false;
          continue;
        }
        quedan -= static_cast<std::size_t>(w);
        for (std::size_t hecho = static_cast<std::size_t>(w); hecho > 0 && k < 2;) {
          const std::size_t parte = std::min(hecho, partes[k].iov_len);
          partes[k].iov_base = static_cast<char*>(partes[k].iov_base) + parte;
          partes[k].iov_len -= parte;
          hecho -= parte;
          if (partes[k].iov_len == 0) ++k;
        }
      }
    };
    leido = lee([&](std::string_view trozo) {
      if (trozo.empty()) return;
      if (errorTexto == 0 && std::fwrite(trozo.data(), 1, trozo.size(), txt) != trozo.size()) errorTexto = errno ? errno : EIO;
      constexpr std::size_t kPieza = 1 << 20;
      for (std::size_t i = 0; i < trozo.size(); i += kPieza) {
        const std::string_view pieza = trozo.substr(i, kPieza);
        envia(static_cast<std::uint32_t>(pieza.size()), pieza);
      }
    });
    if (std::fclose(txt) != 0 && errorTexto == 0) errorTexto = errno ? errno : EIO;
    txt = nullptr;
    envia(leido && errorTexto == 0 ? 0u : 0xFFFFFFFFu, {});
  };
  const qz::proceso::ResultadoEjecucion r = qz::proceso::Ejecuta(comando, opciones);
  if (txt != nullptr) std::fclose(txt);
  if (!r.iniciado || !leido) {
    qz::ficheros::BorraFichero(c.txt);
    return false;
  }
  if (errorTexto != 0) {
    EscribeLogInforme(NoSeHaPodidoEscribir(c.txt, errorTexto), false);
  } else if (r.codigo == 0) {
    qz::ficheros::BorraFichero(c.txt);
  } else {
    RegistraFalloConversion(comando, true, r.codigo, r.textoError);
  }
  return true;
}

void CTareasFicherosSEPA::GeneraDatosMovilidad(const std::string& normaFichero, const char* rutaFichero,
                                               const char* error) {
  norma = normaFichero;
  GeneraDatosMovilidad(rutaFichero, error);
}

void CTareasFicherosSEPA::GeneraDatosMovilidad(const char* rutaFichero, const char* error) {
  Protege(
      [&] {
        const std::string directorio = DameDirectorioMovilidad();
        const std::string nombre = DameNombreFichero(rutaFichero);
        if (error != nullptr) {
          EscribeError(nombre, std::string(error) + "\n");
          return 0;
        }
        const std::vector<std::int64_t> totales = CentimosPorNorma(rutaFichero);
        bool conFechas;
        const std::vector<std::string> fechas = FechasPorFicheroLogico(rutaFichero, &conFechas);

        std::string texto;
        if (!totales.empty()) texto += "Fecha creaccion - Importe total\r\n";
        std::int64_t mayor = 0;
        std::int64_t suma = 0;
        for (std::size_t i = 0; i < totales.size(); ++i) {
          // Each logical file shows its own date, blanks where it has none.
          const std::string fecha = i < fechas.size() && !fechas[i].empty() ? fechas[i] : std::string(15, ' ');
          texto += fecha + " - " + CentimosATexto(totales[i]) + "\r\n";
          if (totales[i] > mayor) mayor = totales[i];
          suma += totales[i];
        }
        if (mayor != 0) texto += "Importe total mayor\r\n" + CentimosATexto(mayor) + "\r\n";
        if (suma != 0) texto += "Importe total fichero fisico\r\n" + CentimosATexto(suma) + "\r\n";

        const std::string movinfo = qz::ficheros::UneRuta(directorio, nombre + ".movinfo");
        int e = 0;
        if (!qz::ficheros::EscribeAtomico(movinfo, texto, &e))
          MuestraMensaje((NoSeHaPodidoEscribir(movinfo, e) + "\n").c_str(), 3);
        return 0;
      },
      0);
}

void CTareasFicherosSEPA::EjecutaPruebas(const char* programa, const char* rutaFichero) {
  const std::string p = programa ? programa : "";
  // Quoted only when it must be, so that the viewer gets the path whole.
  const std::string r = qz::proceso::CitaArgumento(rutaFichero ? rutaFichero : "");
  const std::string comandos[] = {
      p + " " + r,          p + " -v-1 " + r, p + " -v1 " + r,  p + " -td " + r,
      p + " -t " + r,       p + " -mov " + r, p + " -pdf " + r, p + " -h",
  };
  for (const std::string& comando : comandos) {
    qz::CuadroMensaje(comando, qz::TipoMensaje::Informacion);
    const Ejecucion e = Ejecuta(comando);
    if (!e.iniciado) {
      qz::CuadroMensaje(e.sistema.empty()
                            ? FormatoC("Error %d. No se ha podido ejecutar %s", e.codigo, comando.c_str())
                            : FormatoC("Error %d. No se ha podido ejecutar %s\n%s\n", e.codigo, comando.c_str(),
                                       e.sistema.c_str()),
                        qz::TipoMensaje::Stop);
    } else if (e.codigo != 0) {
      qz::CuadroMensaje(FormatoC("Error %d ejecutando %s", e.codigo, comando.c_str()), qz::TipoMensaje::Stop);
    }
  }
}
