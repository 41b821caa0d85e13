// The send report: the list of what leaves the sending directory and what
// stays with it, tied to the application by a keyed hash line, written
// before a transfer and checked before the files go to the history.
//
// The key is a setting of the installation (the same on every machine that
// prepares or finishes a transfer of the same directories), so a report
// cannot be made to match by anyone who only has the programs. It is
// appended to the hashed text and never written anywhere.
#include <algorithm>
#include <cerrno>

#include "core/profiles/Ayudas.h"
#include "core/profiles/DerechosGrupo.h"
#include "core/profiles/ParametrosConfiguracionComun.h"
#include "core/profiles/TextoErrorFichero.h"
#include "core/workflow/AyudasFlujo.h"
#include "core/workflow/FicherosAplicacionQZ.h"
#include "platform/ficheros.h"
#include "platform/proceso.h"
#include "platform/registry.h"
#include "platform/texto.h"

namespace {

using qz::perfiles::Texto;
using qz::flujo::detalle::InformaEnvio;
using qz::texto::FormatoC;

constexpr std::string_view kEnviados = "--- Enviados ---";
constexpr std::string_view kAsociados = "--- Asociados no enviados ---";
constexpr std::string_view kFin = "--- Fin ---";

constexpr const char* kValorClaveInforme = "ClaveInformeEnvio";
constexpr const char* kClaveInformePorDefecto = "Rp5Qx8Lm";

std::string ClaveInforme() {
  return qz::registro::LeeAjuste(qz::registro::kClaveQuillexQZ, kValorClaveInforme, kClaveInformePorDefecto);
}

// The text of a file error as the notices give it (at most 500 characters).
std::string CausaFichero(const std::string& ruta, int error) {
  std::string t = TextoErrorFichero(ruta.c_str(), qz::ficheros::CausaDesdeErrno(error));
  if (t.size() > 500) t.resize(500);
  return t;
}

// The report's lines, read as text: split at LF, a CR before it dropped.
bool LeeLineas(const std::string& ruta, std::vector<std::string>& lineas, int& error) {
  std::string datos;
  error = 0;
  if (!qz::ficheros::LeeFichero(ruta, datos, &error)) {
    if (error == 0) error = EIO;
    return false;
  }
  lineas = qz::configuracion::Lineas(datos);
  return true;
}

// The name sent in a form the application sends: any name when it neither
// compresses nor encrypts, else one with the ending of that form.
bool FormaEnviada(const t_Aplicacion& a, std::string_view nombre) {
  using qz::texto::TerminaSinMayusculas;
  const bool cmp = a.iComprimir != 0;
  const bool cif = a.iCifrar != 0;
  if (cmp && cif)
    return TerminaSinMayusculas(nombre, ".cmp.cif") || TerminaSinMayusculas(nombre, ".cmp") ||
           TerminaSinMayusculas(nombre, ".cif");
  if (cmp) return TerminaSinMayusculas(nombre, ".cmp");
  if (cif) return TerminaSinMayusculas(nombre, ".cif");
  return true;
}

bool Contiene(const std::vector<std::string>& lista, const std::string& nombre) {
  return std::find(lista.begin(), lista.end(), nombre) != lista.end();
}

}  // namespace

unsigned long CFicherosAplicacionQZ::HashTexto(std::string_view texto, unsigned algoritmo, std::string_view formato,
                                               const t_Aplicacion& aplicacion, std::string& salida) {
  std::string huella;
  const int e = qz::flujo::detalle::HuellaDatos(texto.substr(0, texto.find('\0')), algoritmo, formato, huella);
  if (e != 0) {
    InformaEnvio(aplicacion, FormatoC("No se ha podido calcular el hash del informe (CryptHashData). Causa: %s",
                                  qz::proceso::TextoSistemaDesdeErrno(e).c_str()));
    return static_cast<unsigned long>(qz::proceso::ErrorSistemaDesdeErrno(e));
  }
  salida = std::move(huella);
  return 0;
}

bool CFicherosAplicacionQZ::FinalizaPreparacionEnvio(const t_Aplicacion& a, const std::string& directorio,
                                                     const std::string& cabecera,
                                                     const std::vector<std::string>& datos,
                                                     const std::vector<std::string>& firmas,
                                                     const std::vector<std::string>& huellas,
                                                     std::vector<std::string>& enviados) {
  const std::string app(Texto(a.szNombre));
  const std::string habilitacion = app + std::string(qz::flujo::kSufijoPkcs7);
  std::string texto = cabecera + "\n" + std::string(kEnviados) + "\n";
  // A name is listed once: the post-send moves each listed name, and a
  // second move of the same name would fail.
  std::vector<std::string> listados;
  // The names sent reach the caller only with a written report: the server
  // hands every name it gets to the transfer.
  std::vector<std::string> envio;
  const auto envia = [&](const std::string& nombre) {
    if (Contiene(listados, nombre)) return;
    listados.push_back(nombre);
    envio.push_back(nombre);
    texto += nombre + "\n";
  };

  if (ModoEnvioMueveDatos(a.iModoEnvio)) {
    for (const std::string& n : datos)
      if (FormaEnviada(a, n)) envia(n);
  }
  if (qz::flujo::EsAplicacionHuellas(a) && !huellas.empty()) {
    envia(app + std::string(qz::flujo::kSufijoHuellas));
    for (const std::string& n : huellas) envia(n);
  }
  const bool sinHabilitacion = a.iAttached == qz::flujo::kAttachedSinHabilitacion;
  if (ModoEnvioMueveFirmas(a.iModoEnvio)) {
    for (const std::string& n : firmas) {
      if (!sinHabilitacion && qz::texto::IgualesSinMayusculas(n, habilitacion)) continue;
      if (FormaEnviada(a, n)) envia(n);
    }
  }
  if (!sinHabilitacion && (a.iModoEnvio == 4 || a.iModoEnvio == 5)) envia(habilitacion);

  texto += std::string(kAsociados) + "\n";
  for (const std::vector<std::string>* lista : {&datos, &huellas, &firmas}) {
    for (const std::string& n : *lista) {
      if (Contiene(listados, n)) continue;
      listados.push_back(n);
      texto += n + "\n";
    }
  }
  texto += std::string(kFin) + "\n";
  if (envio.empty()) return true;

  std::string hash;
  HashTexto(texto + app + ClaveInforme(), qz::flujo::kCalgSha256, qz::flujo::kFormatoHexadecimal, a, hash);
  texto += hash;

  const std::string ruta = qz::ficheros::UneRuta(directorio, app + std::string(qz::flujo::kSufijoInformeEnvio));
  int error = 0;
  if (!qz::perfiles::EscribeCompartido(ruta, texto, &error)) {
    InformaEnvio(a, FormatoC("Error preparando los ficheros de la aplicación para el envío por Quillex. Causa: %s.",
                         CausaFichero(ruta, error).c_str()));
    return false;
  }
  enviados.insert(enviados.end(), envio.begin(), envio.end());
  return true;
}

bool CFicherosAplicacionQZ::CompruebaInforme(const std::string& ruta, const t_Aplicacion& a) {
  const std::string prefijo =
      "No se ha podido comprobar el hash del informe " + std::string(NombreFichero(ruta)) + ". Causa: ";
  std::vector<std::string> lineas;
  int error = 0;
  if (!LeeLineas(ruta, lineas, error)) {
    InformaEnvio(a, prefijo + CausaFichero(ruta, error));
    return false;
  }
  std::string comprobado;
  std::size_t i = 0;
  for (bool fin = false; !fin; ++i) {
    if (i == lineas.size()) return false;
    comprobado += lineas[i] + "\n";
    fin = qz::texto::IgualesSinMayusculas(lineas[i], kFin);
  }
  comprobado += std::string(Texto(a.szNombre)) + ClaveInforme();
  if (i == lineas.size()) {
    InformaEnvio(a, prefijo + "no se ha encontrado el hash.");
    return false;
  }
  std::string hash;
  if (HashTexto(comprobado, qz::flujo::kCalgSha256, qz::flujo::kFormatoHexadecimal, a, hash) != 0) return false;
  if (lineas[i] != hash) {
    InformaEnvio(a, prefijo + "el informe ha sido manipulado.");
    return false;
  }
  return true;
}

bool CFicherosAplicacionQZ::ObtenFicherosDeInforme(const std::string& ruta, const t_Aplicacion& a,
                                                   std::vector<std::string>& nombres) {
  if (!CompruebaInforme(ruta, a)) return false;
  const std::string prefijo = "No se han podido obtener los ficheros del informe Quillex. Causa: ";
  std::vector<std::string> lineas;
  int error = 0;
  if (!LeeLineas(ruta, lineas, error)) {
    InformaEnvio(a, prefijo + CausaFichero(ruta, error));
    return false;
  }
  enum class Seccion { Cabecera, Enviados, Asociados, Fin } seccion = Seccion::Cabecera;
  bool vistoEnviados = false, vistoAsociados = false;
  std::vector<std::string> leidos;
  for (const std::string& linea : lineas) {
    if (qz::texto::IgualesSinMayusculas(linea, kEnviados)) {
      seccion = Seccion::Enviados;
      vistoEnviados = true;
    } else if (qz::texto::IgualesSinMayusculas(linea, kAsociados)) {
      seccion = Seccion::Asociados;
      vistoAsociados = true;
    } else if (qz::texto::IgualesSinMayusculas(linea, kFin)) {
      seccion = Seccion::Fin;
      break;
    } else if (seccion == Seccion::Enviados || seccion == Seccion::Asociados) {
      // Each name is moved out of the sending directory: one that is not a
      // plain file name of it would reach elsewhere.
      if (!qz::flujo::detalle::NombreSimple(linea)) {
        InformaEnvio(a, prefijo + FormatoC("el informe nombra \"%s\", que no es un fichero del directorio de envío.",
                                       linea.c_str()));
        return false;
      }
      leidos.push_back(linea);
    }
  }
  if (!vistoEnviados || !vistoAsociados || seccion != Seccion::Fin) {
    InformaEnvio(a, prefijo + "el fichero del informe no tiene el formato adecuado.");
    return false;
  }
  nombres.insert(nombres.end(), leidos.begin(), leidos.end());
  return true;
}
