// The totals library: viewer names to norms, the totals of the norms the
// file tasks know, the mobility export and the total of an ISO 20022 file
// through our XML viewer program.
#include "formats/common/TotalesQZ.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "core/profiles/Ayudas.h"
#include "formats/common/TareasFicherosSEPA.h"
#include "platform/ficheros.h"
#include "platform/mensajes.h"
#include "platform/proceso.h"
#include "platform/texto.h"

using qz::texto::IgualesSinMayusculas;

namespace {

bool Empieza(std::string_view texto, std::string_view prefijo) { return texto.substr(0, prefijo.size()) == prefijo; }
bool Termina(std::string_view texto, std::string_view sufijo) {
  return texto.size() >= sufijo.size() && texto.substr(texto.size() - sufijo.size()) == sufijo;
}

// Viewers named by their whole program name (any letter case), and the norm
// each one reads.
constexpr struct {
  const char* programa;
  const char* norma;
} kVisoresPorNombre[] = {
    {"VisorPagosDomiciliados.exe", "VisorPagosDomiciliados"},
    {"VisorNorma341.exe", "Confirming 34_1"},
    {"VisorBanesto.exe", "Confirming Banesto"},
    {"VisorBankia.exe", "Confirming Bankia"},
    {"VisorBankinter.exe", "Confirming Bankinter"},
    {"VisorBbva.exe", "Confirming BBVA"},
    {"VisorBnpParibas.exe", "Confirming BNP"},
    {"VisorCaixaBank.exe", "Confirming CaixaBank"},
    {"SelectorBbva.exe", "Confirming BBVA"},
    {"VisorImportBbva.exe", "Confirming Importacion BBVA"},
    {"VisorSabadell.exe", "Confirming Sabadell"},
    {"VisorUnico.exe", "Confirming Unico"},
    {"VisorSantander.exe", "Confirming Santander"},
    {"VisorConsignaciones.exe", "Consignaciones Judiciales"},
    // Viewers whose norm the library knows but gives no total for.
    {"VisorNorma60.exe", "VisorNorma60"},
    {"VisorEmbargos.exe", "VisorEmbargos"},
    {"VisorEuroBbva.exe", "EUROCONFIRMING BBVA"},
};

bool SinTotal(const std::string& norma) {
  return norma.empty() || norma == "VisorNorma60" || norma == "VisorEmbargos" || norma == "EUROCONFIRMING BBVA";
}

// The record lengths the viewers open their files with; every other norm
// (the SEPA norms among them) has records of 600 characters.
constexpr struct {
  const char* norma;
  int longitud;
} kLongitudes[] = {
    {"Confirming BNP", 72},
    {"Consignaciones Judiciales", 72},
    {"Confirming CaixaBank", 72},
    {"Confirming Bankinter", 72},
    {"Confirming 34_1", 72},
    {"VisorPagosDomiciliados", 100},
    {"Confirming Banesto", 110},
    {"EUROCONFIRMING BBVA", 150},
    {"Confirming Unico", 250},
    {"Confirming Bankia", 300},
    {"Confirming Sabadell", 300},
    {"Confirming Importacion BBVA", 407},
    {"Confirming Santander", 577},
    {"VisorEmbargos", 650},
};

constexpr char kConfirmingBbva[] = "Confirming BBVA";

bool EsJavaXml(std::string_view programa) {
  return programa.find("java") != std::string_view::npos && programa.find("-jar Xml") != std::string_view::npos &&
         Termina(programa, ".jar");
}

// The largest of the totals before the sentinel, from 0.
double MayorTotal(const double* totales) {
  double mayor = 0;
  for (const double* p = totales; *p != CENTINELA_TOTALES; ++p)
    if (*p > mayor) mayor = *p;
  return mayor;
}

// Whether the program a "java -jar NAME.jar" command names can be run: the
// jar file itself, or our own program NAME that the process layer runs for
// it. A directory of that name is neither.
bool ExisteJar(const std::string& jar) {
  if (jar.empty() || qz::ficheros::EsDirectorio(jar)) return false;
  if (qz::ficheros::EsFichero(jar)) return true;
  std::string nombre = qz::ficheros::NombreDeRuta(jar);
  if (qz::texto::TerminaSinMayusculas(nombre, ".jar")) nombre.resize(nombre.size() - 4);
  return !nombre.empty() && qz::proceso::ResuelvePrograma(nombre).has_value();
}

}  // namespace

std::string DameNormaVisualizador(const char* programaVisor) {
  const std::string_view p = programaVisor ? programaVisor : "";
  if (IgualesSinMayusculas(p, "VisorNorma60.exe")) return "VisorNorma60";
  if (IgualesSinMayusculas(p, "VisorPagosDomiciliados.exe")) return "VisorPagosDomiciliados";
  if (Empieza(p, "VisorTransferenciasSepa") && Termina(p, ".exe")) return "SEPA 34-14";
  if (Empieza(p, "VisorAdeudosSepa") && Termina(p, ".exe")) return "SEPA 19-";
  for (const auto& v : kVisoresPorNombre)
    if (IgualesSinMayusculas(p, v.programa)) return v.norma;
  return {};
}

int DameLongitudRegistroNorma(const std::string& norma) {
  if (IgualesSinMayusculas(norma, kConfirmingBbva)) return 407;
  for (const auto& l : kLongitudes)
    if (norma == l.norma) return l.longitud;
  return 600;
}

double dameTotales(const char* programaVisor, const char* ruta, double** totales) {
  const std::string_view p = programaVisor ? programaVisor : "";
  // The ISO 20022 viewers total their own files; their command is no
  // program name and names no norm.
  if (EsJavaXml(p)) return totalIso(ruta, programaVisor);
  const std::string norma = DameNormaVisualizador(programaVisor);
  if (norma == "VisorNorma60") return totalVisorNorma60(ruta);
  if (SinTotal(norma)) return -100;
  return totalNuevos(ruta, norma, totales);
}

double totalNuevos(const char* ruta, std::string norma, double** totales) {
  // Each request is a run of its own: its messages replace an earlier one's.
  CTareasFicherosSEPA::EmpiezaEjecucion();
  CTareasFicherosSEPA tareas;
  const int longitud = DameLongitudRegistroNorma(norma);
  if (IgualesSinMayusculas(norma, kConfirmingBbva)) norma = kConfirmingBbva;
  if (!tareas.AbreFichero(norma, ruta, 0, longitud)) return -1;

  double* propios = nullptr;
  double** destino = totales ? totales : &propios;
  *destino = nullptr;
  *destino = tareas.DameImportesFicherosLogicos(ruta);
  // A file whose logical files cannot be read has no amount, not 0.
  const double mayor = *destino ? MayorTotal(*destino) : -1;
  std::free(propios);
  return mayor;
}

int dameDatosMov(const char* programaVisor, const char* ruta) {
  const std::string norma = DameNormaVisualizador(programaVisor);
  CTareasFicherosSEPA::EmpiezaEjecucion();
  CTareasFicherosSEPA tareas;
  if (!tareas.AbreFichero(norma, ruta, 0, DameLongitudRegistroNorma(norma))) return 8;
  tareas.GeneraDatosMovilidad(ruta, nullptr);
  // A fatal error while writing (the reason is in the ".error" file or in
  // "PeticionesMovilidad.log") ends the call, never the caller.
  return tareas.UltimoCodigoFin() != 0 ? -1 : 0;
}

double totalIso(const char* ruta, const char* comando) {
  const std::string programa = comando ? comando : "";
  auto noSeEjecuta = [&] {
    qz::CuadroMensaje("Error al ejecutar el Visualizador: " + programa + ".\nConsulte con el Administrador de QUILLEX/QZ.");
    return -1.0;
  };
  const std::size_t jar = programa.find("-jar");
  if (jar == std::string::npos || !ExisteJar(programa.substr(std::min(jar + 5, programa.size())))) return noSeEjecuta();

  // Each call gets its own file for the total, so that concurrent callers
  // never read one another's; the viewer writes "f.t" only when given none.
  std::string fichero;
  const int fd = qz::ficheros::CreaTemporal(qz::ficheros::DirectorioTemporal(), "qztotal", fichero);
  if (fd < 0) return noSeEjecuta();
  ::close(fd);

  const std::string linea = programa + " -td " + qz::proceso::CitaArgumento(ruta ? ruta : "") + " " +
                            qz::proceso::CitaArgumento(fichero);
  char* textoError = nullptr;
  int codigo = 0;
  const bool iniciado = EjecutaPrograma(linea.c_str(), &textoError, &codigo);
  std::free(textoError);
  if (!iniciado) {
    std::remove(fichero.c_str());
    return noSeEjecuta();
  }

  char primera[100] = {};
  if (FILE* f = std::fopen(fichero.c_str(), "r")) {
    if (std::fgets(primera, sizeof primera, f) == nullptr) primera[0] = '\0';
    std::fclose(f);
  }
  std::remove(fichero.c_str());
  // A viewer that failed (an invalid file) has given no total.
  if (codigo != 0 || primera[0] == '\0') return -1;
  return qz::texto::AtofC(primera);
}
