#include "apps/viewers/shell/AplicacionVisor.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/ficheros.h"
#include "platform/mensajes.h"
#include "platform/texto.h"

namespace qz::visores {

namespace {

using qz::texto::FormatoC;

constexpr char kLineaComparar[] =
    "* Comparar importe con el total del fichero:\n\t-v[Importe a comparar, sin céntimos] [Ruta del fichero]\n";

constexpr char kSinDialogo[] =
    "Esta versión del visualizador todavía no puede mostrar ficheros: no puede presentarlos para firmar ni "
    "visualizarlos, generar su PDF ni ejecutar sus pruebas. Puede obtener sus totales (-t, -td), comparar su importe "
    "(-v) y generar su información de movilidad (-mov).";
constexpr char kSinDialogoConLector[] =
    "Esta versión del visualizador todavía no puede mostrar ficheros: no puede presentarlos para firmar ni "
    "visualizarlos ni ejecutar sus pruebas. Puede obtener sus totales (-t, -td), comparar su importe (-v), generar su "
    "información de movilidad (-mov) y su informe en PDF (-pdf).";

// Options are told by their first characters: any word that begins with an
// option's letters is that option.
bool Empieza(std::string_view linea, std::string_view opcion) { return linea.substr(0, opcion.size()) == opcion; }

// Frees a totals array of the file tasks.
struct LiberaTotales {
  void operator()(void* p) const { std::free(p); }
};

}  // namespace

std::string RutaDeLinea(std::string_view linea) {
  const std::size_t blanco = linea.find(' ');
  return std::string(blanco == std::string_view::npos ? linea : linea.substr(blanco + 1));
}

std::string PalabraDeLinea(std::string_view linea) {
  const std::size_t blanco = linea.find(' ');
  return std::string(blanco == std::string_view::npos ? linea : linea.substr(0, blanco));
}

std::string TextoUso(const char* textoPrograma, bool compara) {
  return FormatoC("Programa Visualizador y Validador de ficheros\n%s\n\n", textoPrograma) +
         "Parámetros según uso:\n"
         "* Validar y visualizar para firmar:\n\t[Ruta del fichero]\n"
         "* Validar y visualizar:\n\t-v-1 [Ruta del fichero]\n" +
         (compara ? kLineaComparar : "") + "* Modo de uso:\n\t-h\n";
}

CAplicacionVisor::CAplicacionVisor(const ConstantesVisor& visor, FabricaDialogo fabrica, FabricaLector lectores)
    : visor_(visor), fabrica_(std::move(fabrica)), lectores_(std::move(lectores)) {}

ModoVisor ModoDeLinea(const ConstantesVisor& visor, std::string_view linea) {
  const bool conTotales = visor.perfil != PerfilOpciones::Restringido;
  const bool avisaOpciones =
      visor.perfil == PerfilOpciones::CompletoConAviso || visor.perfil == PerfilOpciones::Restringido;
  if (linea.empty() || Empieza(linea, "-h")) return ModoVisor::Uso;
  if (Empieza(linea, "-v")) return ModoVisor::Importe;
  if (conTotales && Empieza(linea, "-td")) return ModoVisor::TotalesDecimales;
  if (conTotales && Empieza(linea, "-t")) return ModoVisor::Totales;
  if (Empieza(linea, "-mov")) return ModoVisor::Movilidad;
  if (Empieza(linea, "-pdf")) return ModoVisor::PdfDesatendido;
  if (Empieza(linea, "-pru")) return ModoVisor::Pruebas;
  if (avisaOpciones && Empieza(linea, "-")) return ModoVisor::OpcionNoReconocida;
  return ModoVisor::Firma;
}

bool SinVentanas(const ConstantesVisor& visor, std::string_view linea) {
  const ModoVisor modo = ModoDeLinea(visor, linea);
  return modo == ModoVisor::Movilidad || modo == ModoVisor::PdfDesatendido;
}

bool CAplicacionVisor::InitInstance(std::string_view linea) {
  codigoSalida_ = 0;
  const bool compara = visor_.perfil == PerfilOpciones::Completo || visor_.perfil == PerfilOpciones::CompletoConAviso;
  uso_ = qz::visores::TextoUso(visor_.textoPrograma, compara);

  switch (ModoDeLinea(visor_, linea)) {
    case ModoVisor::Uso: Uso(); break;
    case ModoVisor::Importe: Importe(linea); break;
    case ModoVisor::TotalesDecimales: Totales(linea, true); break;
    case ModoVisor::Totales: Totales(linea, false); break;
    case ModoVisor::Movilidad: Movilidad(linea); break;
    case ModoVisor::PdfDesatendido: PdfDesatendido(linea); break;
    case ModoVisor::Pruebas: Pruebas(linea); break;
    case ModoVisor::OpcionNoReconocida: OpcionNoReconocida(linea); break;
    case ModoVisor::Firma: Firma(std::string(linea)); break;
  }
  return false;
}

void CAplicacionVisor::Uso() { qz::CuadroMensaje(uso_, qz::TipoMensaje::Informacion); }

bool CAplicacionVisor::Abre(const std::string& ruta, bool interactivoAbrir) {
  if (AbreFichero(visor_.norma, ruta.c_str(), interactivoAbrir ? 1 : 0, visor_.longitudRegistro)) return true;
  codigoSalida_ = 8;
  return false;
}

bool CAplicacionVisor::SinPantalla() {
  if (!sinPantalla_) return false;
  codigoSalida_ = sinPantalla_();
  return true;
}

void CAplicacionVisor::Fatal() { codigoSalida_ = UltimoCodigoFin() != 0 ? UltimoCodigoFin() : -1; }

std::unique_ptr<DialogoVisor> CAplicacionVisor::Dialogo(const std::string& ruta) {
  std::unique_ptr<DialogoVisor> dialogo = fabrica_ ? fabrica_(visor_) : nullptr;
  if (!dialogo) {
    SinDialogo();
    return nullptr;
  }
  dialogo->ruta = ruta;
  return dialogo;
}

void CAplicacionVisor::SinDialogo() {
  qz::CuadroMensaje(Lector() ? kSinDialogoConLector : kSinDialogo, qz::TipoMensaje::Aviso);
  codigoSalida_ = 1;
}

std::unique_ptr<qz::lectores::CLectorRegistros> CAplicacionVisor::Lector() const {
  return lectores_ ? lectores_(visor_) : nullptr;
}

void CAplicacionVisor::Firma(const std::string& ruta) {
  if (!Abre(ruta, true) || SinPantalla()) return;
  if (auto dialogo = Dialogo(ruta)) codigoSalida_ = dialogo->Ejecuta() == qz::IDOK ? 0 : 1;
}

void CAplicacionVisor::Importe(std::string_view linea) {
  const std::size_t blanco = linea.find(' ');
  const std::string textoImporte(linea.substr(2, blanco == std::string_view::npos ? std::string_view::npos : blanco - 2));
  const std::string ruta = RutaDeLinea(linea);
  if (!Abre(ruta, true)) return;
  // Whole euros: the conversion stops at a comma and its cents.
  const std::int64_t importe = qz::texto::AtolC(textoImporte.c_str());

  if (importe < 0) {
    if (SinPantalla()) return;
    if (auto dialogo = Dialogo(ruta)) {
      dialogo->soloVisualizar = true;
      dialogo->Ejecuta();  // shown only: whatever its result, the run is done
    }
    return;
  }
  if (visor_.perfil != PerfilOpciones::Completo && visor_.perfil != PerfilOpciones::CompletoConAviso) return;

  std::unique_ptr<std::int64_t, LiberaTotales> totales(DameImportesEnterosFicherosLogicos(ruta.c_str()));
  if (!totales) return Fatal();
  for (const std::int64_t* t = totales.get(); *t != CENTINELA_TOTALES_ENTERO; ++t) {
    if (*t > importe) {
      qz::CuadroMensaje(FormatoC("Su límite máximo es: %lld€.\nEstá intentando firmar un fichero con un importe total "
                                 "de %lld€.\nOperación no permitida.",
                                 static_cast<long long>(importe), static_cast<long long>(*t)),
                        qz::TipoMensaje::Stop);
      codigoSalida_ = 32;
      return;
    }
  }
}

void CAplicacionVisor::Totales(std::string_view linea, bool conDecimales) {
  if (visor_.perfil == PerfilOpciones::TotalesSinEfecto) return;
  const std::string ruta = RutaDeLinea(linea);
  if (!Abre(ruta, true)) return;

  std::string texto = conDecimales ? visor_.cabeceraTotales : kCabeceraTotales;
  if (conDecimales) {
    // In cents as the fields hold them, summed and shown to the cent as
    // "%.2lf" shows an amount: a double would lose the last cents of the
    // widest totals.
    const auto totales = DameCentimosFicherosLogicos(ruta.c_str());
    if (!totales) return Fatal();
    std::int64_t suma = 0;
    for (const std::int64_t t : *totales) {
      texto += TextoCentimos(t) + "\n";
      suma += t;
    }
    texto += "\nImporte total del fichero físico:\n" + TextoCentimos(suma);
  } else {
    std::unique_ptr<std::int64_t, LiberaTotales> totales(DameImportesEnterosFicherosLogicos(ruta.c_str()));
    if (!totales) return Fatal();
    std::int64_t suma = 0;
    for (const std::int64_t* t = totales.get(); *t != CENTINELA_TOTALES_ENTERO; ++t) {
      texto += FormatoC("%lld\n", static_cast<long long>(*t));
      suma += *t;
    }
    texto += "\nImporte total del fichero físico:\n" + FormatoC("%lld", static_cast<long long>(suma));
  }
  qz::CuadroMensaje(texto, qz::TipoMensaje::Informacion);
}

void CAplicacionVisor::Movilidad(std::string_view linea) {
  const std::string ruta = RutaDeLinea(linea);
  // Not interactive: every report goes to the ".error" file, never a box.
  if (!Abre(ruta, false)) return;
  if (visor_.familiaSepa) GeneraDatosMovilidad(ruta.c_str(), nullptr);
  else GeneraDatosMovilidad(std::string(visor_.norma), ruta.c_str(), nullptr);
  if (UltimoCodigoFin() != 0) Fatal();
}

namespace {

// The intermediate report of an unattended PDF (TMP.MV/<file>, or
// <file>.TXT when that name is not a ".txt" one or is the data file
// itself), removed when a stop signal ends the viewer while the converter
// runs, as every other exit removes it.
char g_informeIntermedio[4096];

void BorraInformeYTermina(int senal) {
  if (g_informeIntermedio[0] != '\0') ::unlink(g_informeIntermedio);
  ::signal(senal, SIG_DFL);
  ::raise(senal);
}

class BorraInformeAlParar {
 public:
  explicit BorraInformeAlParar(const std::string& informe) {
    if (informe.empty() || informe.size() >= sizeof g_informeIntermedio) return;
    std::memcpy(g_informeIntermedio, informe.c_str(), informe.size() + 1);
    struct sigaction sa {};
    sa.sa_handler = BorraInformeYTermina;
    sigemptyset(&sa.sa_mask);
    activo_ = ::sigaction(SIGTERM, &sa, &antesTerm_) == 0 && ::sigaction(SIGINT, &sa, &antesInt_) == 0;
  }
  ~BorraInformeAlParar() {
    if (activo_) {
      ::sigaction(SIGTERM, &antesTerm_, nullptr);
      ::sigaction(SIGINT, &antesInt_, nullptr);
    }
    g_informeIntermedio[0] = '\0';
  }
  BorraInformeAlParar(const BorraInformeAlParar&) = delete;
  BorraInformeAlParar& operator=(const BorraInformeAlParar&) = delete;

 private:
  bool activo_ = false;
  struct sigaction antesTerm_ {}, antesInt_ {};
};

std::string InformeIntermedio(const std::string& ruta) {
  const auto actual = qz::ficheros::DirectorioActual();
  if (!actual) return {};
  const std::string directorio = qz::ficheros::UneRuta(*actual, "TMP.MV");
  const std::string nombre = CTareasFicherosSEPA::DameNombreFichero(ruta.c_str());
  std::string txt = qz::ficheros::UneRuta(directorio, nombre);
  struct stat a, b;
  const bool mismo = ::stat(txt.c_str(), &a) == 0 && ::stat(ruta.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
                     a.st_ino == b.st_ino;
  if (!qz::texto::TerminaSinMayusculas(nombre, "txt") || mismo) txt += ".TXT";
  return txt;
}

}  // namespace

void CAplicacionVisor::PdfDesatendido(std::string_view linea) {
  std::string ruta = RutaDeLinea(linea);
  if (!Abre(ruta, false)) return;
  if (auto lector = Lector()) {
    if (lector->LeeEnUnaPasada()) {
      // The file read once, its report converted while it is read. A file
      // with anything to say (an error line, a structural error) is read
      // again below, from the start, and says it there.
      const BorraInformeAlParar borra(InformeIntermedio(ruta));
      if (GeneraPDFDesatendidoEnFlujo(
              &ruta, [&lector, &ruta](const std::function<void(std::string_view)>& escribe) {
                return lector->LeeTodosEnFlujo(ruta, escribe);
              },
              1))
        return;
      lector = Lector();
    }
    // Every logical file in turn, as the hidden dialog would read them.
    try {
      if (!lector->LeeTodos(ruta)) {
        codigoSalida_ = 8;
        return;
      }
    } catch (const FinProceso& fin) {
      codigoSalida_ = fin.Codigo();
      return;
    }
    const std::string intermedio = InformeIntermedio(ruta);
    const BorraInformeAlParar borra(intermedio);
    // The file changed after it was read: its report is given up, past the
    // file tasks' own handling of ends (which would take it for theirs).
    struct InformeAbandonado {
      std::string texto;
    };
    // Written to the converter's input as it is made, never held whole.
    try {
      GeneraPDFDesatendido(
          &ruta,
          [&lector](const std::function<void(std::string_view)>& escribe) {
            try {
              lector->EscribeInforme(escribe);
            } catch (const qz::lectores::RegistroCambiado& cambio) {
              throw InformeAbandonado{cambio.Texto()};
            }
          },
          1, nullptr);
    } catch (const InformeAbandonado& abandonado) {
      // No report of it, half made or otherwise: said, and -1 as for a
      // structural error.
      if (!intermedio.empty()) qz::ficheros::BorraFichero(intermedio);
      lector->MuestraMensaje((abandonado.texto + "\n").c_str(), 3);
      codigoSalida_ = -1;
    }
    return;
  }
  auto dialogo = Dialogo(ruta);
  if (!dialogo) return;
  dialogo->pdfDesatendido = true;
  dialogo->Ejecuta();
  std::string informe = std::move(dialogo->informe);
  const BorraInformeAlParar borra(InformeIntermedio(ruta));
  GeneraPDFDesatendido(&ruta, &informe, 1, nullptr);
}

void CAplicacionVisor::Pruebas(std::string_view linea) {
  const std::string ruta = RutaDeLinea(linea);
  if (!Abre(ruta, true) || SinPantalla()) return;
  // The self test runs the sign and view modes too: without a dialog it
  // would only report their refusal.
  if (!fabrica_) return SinDialogo();
  EjecutaPruebas(visor_.textoPrograma, ruta.c_str());
}

void CAplicacionVisor::OpcionNoReconocida(std::string_view linea) {
  qz::CuadroMensaje(FormatoC("Parámetro %s no reconocido.\n\n%s", PalabraDeLinea(linea).c_str(), uso_.c_str()),
                    qz::TipoMensaje::Informacion);
}

}  // namespace qz::visores
