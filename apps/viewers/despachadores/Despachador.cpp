#include "apps/viewers/despachadores/Despachador.h"

#include <vector>

#include "apps/viewers/shell/AplicacionVisor.h"
#include "platform/mensajes.h"
#include "platform/proceso.h"
#include "platform/texto.h"

namespace qz::visores {

namespace {

using qz::texto::FormatoC;

constexpr VisorDespachado kVisoresSepa19[] = {
    {"PRES", "VisorAdeudosSepaPres"},
    {"RECH", "VisorAdeudosSepaRech"},
    {"DEVO", "VisorAdeudosSepaDevo"},
    {"RETR", "VisorAdeudosSepaRetr"},
};
// The national layout's viewer is not ours: it is run when installed.
constexpr VisorDespachado kVisoresBbva[] = {
    {"Confirming Importacion BBVA", "VisorImportBbva"},
    {"Confirming BBVA", "VisorBbva"},
};

constexpr ConstantesDespachador kDespachadores[] = {
    {"VisorAdeudosSepa", "VisorAdeudosSepa.exe", "SEPA 19-", 600, EleccionVisor::UltimasLetras, kVisoresSepa19, true},
    {"SelectorBbva", "SelectorBbva.exe", "Confirming BBVA", 407, EleccionVisor::NombreSinMayusculas, kVisoresBbva,
     false},
};

// The options a dispatcher hands on, told by their first letters.
constexpr const char* kOpciones[] = {"-v", "-td", "-t", "-mov", "-pdf", "-pru"};

bool EsOpcion(std::string_view linea) {
  for (const char* o : kOpciones)
    if (linea.starts_with(o)) return true;
  return false;
}

}  // namespace

std::span<const ConstantesDespachador> Despachadores() { return kDespachadores; }

const ConstantesDespachador* BuscaDespachador(std::string_view programa) {
  for (const ConstantesDespachador& d : kDespachadores)
    if (programa == d.programa) return &d;
  return nullptr;
}

const char* EligeVisor(const ConstantesDespachador& despachador, std::string_view norma) {
  for (const VisorDespachado& v : despachador.visores) {
    const std::string_view clave = v.clave;
    const bool elegido = despachador.eleccion == EleccionVisor::UltimasLetras
                             ? norma.size() >= 4 && norma.substr(norma.size() - 4) == clave
                             : qz::texto::IgualesSinMayusculas(norma, clave);
    if (elegido) return v.programa;
  }
  return nullptr;
}

bool DespachoSinVentanas(std::string_view linea) { return linea.starts_with("-mov") || linea.starts_with("-pdf"); }

CDespachadorVisores::CDespachadorVisores(const ConstantesDespachador& despachador, std::string directorioVisores)
    : despachador_(despachador), directorio_(std::move(directorioVisores)) {}

bool CDespachadorVisores::InitInstance(std::string_view linea) {
  codigoSalida_ = 0;
  uso_ = qz::visores::TextoUso(despachador_.textoPrograma, true);
  if (linea.empty() || linea.starts_with("-h")) {
    qz::CuadroMensaje(uso_, qz::TipoMensaje::Informacion);
    return false;
  }
  // The options are the viewer's: here they only say where the path starts
  // and whether reports are boxes. Any other word is part of the path.
  const bool opcion = EsOpcion(linea);
  const std::string ruta = opcion ? RutaDeLinea(linea) : std::string(linea);
  if (!AbreFichero(despachador_.norma, ruta.c_str(), DespachoSinVentanas(linea) ? 0 : 1,
                   despachador_.longitudRegistro)) {
    codigoSalida_ = 8;
    return false;
  }
  if (opcion) Ejecuta({PalabraDeLinea(linea), ruta});
  else Ejecuta({ruta});
  return false;
}

void CDespachadorVisores::Ejecuta(const std::vector<std::string>& argumentos) {
  codigoSalida_ = 1;
  const char* programa = EligeVisor(despachador_, normaReconocida);
  if (programa == nullptr) {
    MuestraMensaje(
        FormatoC("No se ha encontrado ningún visualizador asociado a la norma %s.", normaReconocida.c_str()).c_str(), 3);
    return;
  }
  // Beside this program, never from the current directory; each argument
  // reaches the viewer whole, and the viewer joins them with single blanks
  // into the command line it was given.
  std::vector<std::string> argv{directorio_ + "/" + programa};
  argv.insert(argv.end(), argumentos.begin(), argumentos.end());
  std::string comando = argv[0];
  for (const std::string& a : argumentos) comando += " " + a;

  qz::proceso::OpcionesEjecucion opciones;
  // The viewer's own console output is the dispatcher's.
  opciones.salida = qz::proceso::OpcionesEjecucion::Salida::Heredada;
  const qz::proceso::ResultadoEjecucion r = qz::proceso::EjecutaArgv(argv, opciones);
  if (!r.iniciado) {
    MuestraMensaje((r.textoError.empty()
                        ? FormatoC("Error %d. No se ha podido ejecutar %s", r.errorSistema, comando.c_str())
                        : FormatoC("Error %d. No se ha podido ejecutar %s\n%s\n", r.errorSistema, comando.c_str(),
                                   r.textoError.c_str()))
                       .c_str(),
                   3);
    return;
  }
  if (r.codigo == 0 || r.codigo == 1) {
    codigoSalida_ = r.codigo;
    return;
  }
  MuestraMensaje((r.textoError.empty()
                      ? FormatoC("Error %d ejecutando %s", r.codigo, comando.c_str())
                      : FormatoC("Error %d ejecutando %s: %s\n", r.codigo, comando.c_str(), r.textoError.c_str()))
                     .c_str(),
                 3);
}

}  // namespace qz::visores
