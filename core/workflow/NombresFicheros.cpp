// How the files that belong to one data file are named, which directory
// entries are data files, and the colour of a state text.
#include <array>

#include "core/profiles/Ayudas.h"
#include "core/profiles/DerechosGrupo.h"
#include "core/workflow/AyudasFlujo.h"
#include "core/workflow/FicherosAplicacionQZ.h"
#include "platform/ficheros.h"
#include "platform/texto.h"

namespace {

using qz::flujo::detalle::LineasCompletas;
using qz::flujo::detalle::NombreSimple;
using qz::perfiles::Texto;

// The mode tests take a C string, and a string_view need not end in a null character, so the text
// is copied into a std::string first.
bool EsXades(std::string_view modo) { return EsModoFirmaXades(std::string(modo).c_str()); }
bool EsPkcs7(std::string_view modo) { return EsModoFirmaPkcs7(std::string(modo).c_str()); }

// `nombre` equals the first strlen(nombre) characters of `completo` (the
// empty name included).
bool EsParteInicial(std::string_view nombre, std::string_view completo) {
  return nombre.size() <= completo.size() && completo.compare(0, nombre.size(), nombre) == 0;
}

std::string Con(std::string_view aplicacion, std::string_view sufijo) {
  std::string r(aplicacion);
  r += sufijo;
  return r;
}

}  // namespace

// Builds the path of the signature file that goes with a data file. The output is cleared first,
// so an empty result tells the caller that the application could not be read or that its signing
// mode is neither PKCS#7 nor XAdES.
void CFicherosAplicacionQZ::FicheroFirma(const std::string& aplicacion, const std::string& usuario,
                                         const std::string& fichero, std::string& salida) {
  t_Aplicacion a{};
  salida.clear();
  if (LeerAplicacion(aplicacion.c_str(), &a) != 1) return;
  std::string datos, busqueda, firmas;
  DirectoriosAplicacion(a, datos, busqueda, firmas);
  // Outside emission the name received is already that of the signature file, so no alias or
  // suffix is added. FicheroDatosFirmaRecepcion counts on this when it passes the name from a "P;"
  // line.
  if (a.iSentido != qz::flujo::kSentidoEmision) {
    salida = qz::ficheros::UneRuta(firmas, fichero);
    return;
  }
  const std::string_view modo = Texto(a.szModoFirma);
  std::string nombre = fichero;
  if (EsPkcs7(modo)) {
    // Detached signatures have one file per signer, told apart by alias: X signed by ANA gives
    // X.ANA.p7b. With an empty user the alias is left out and the name is X.p7b.
    if (a.iAttached == qz::flujo::kDetached && !usuario.empty()) nombre += "." + usuario;
    nombre += qz::flujo::kSufijoPkcs7;
  } else if (EsXades(modo)) {
    nombre += qz::flujo::kSufijoXades;
  } else {
    return;
  }
  salida = qz::ficheros::UneRuta(firmas, nombre);
}

// Unlike FicheroFirma, this leaves the output as it was when the application cannot be read, so a
// caller that tests the result must clear it beforehand.
void CFicherosAplicacionQZ::FicheroDatos(const std::string& aplicacion, const std::string& fichero,
                                         std::string& salida) {
  t_Aplicacion a{};
  if (LeerAplicacion(aplicacion.c_str(), &a) != 1) return;
  std::string datos, busqueda, firmas;
  DirectoriosAplicacion(a, datos, busqueda, firmas);
  salida = qz::ficheros::UneRuta(datos, fichero);
}

// Undoes the naming of FicheroFirma and gives a bare file name, not a path. The output is also an
// input: if it already holds the signature's name, ignoring case, it stays unchanged, as it does
// when the name is not a signature file.
void CFicherosAplicacionQZ::FicheroDatosCorrespondienteAFirma(const std::string& aplicacion, const std::string& firma,
                                                              std::string& salida) {
  t_Aplicacion a{};
  if (LeerAplicacion(aplicacion.c_str(), &a) != 1) return;
  const std::string_view modo = Texto(a.szModoFirma);
  if (!EsFichFirma(firma, aplicacion, modo) || qz::texto::IgualesSinMayusculas(firma, salida)) return;
  // A name shorter than its suffix (a leading part of APP.p7b) has no data
  // file: it gives an empty name rather than a cut before its start.
  std::string_view r = firma;
  const std::size_t sufijo = EsXades(modo) ? qz::flujo::kSufijoXades.size() : qz::flujo::kSufijoPkcs7.size();
  r = r.substr(0, r.size() > sufijo ? r.size() - sufijo : 0);
  // Detached names still carry the alias once the suffix is gone. Cutting at the last dot keeps
  // the dots of the data name: datos.txt.ANA.p7b becomes datos.txt.ANA, then datos.txt.
  if (!EsXades(modo) && modo.starts_with("PKCS#7_DETACHED")) {
    const std::size_t punto = r.rfind('.');
    if (punto != std::string_view::npos) r = r.substr(0, punto);
  }
  salida = std::string(r);
}

// Finds the data and signature paths of one received file by walking the signed content of the
// application's enabling file. Returns 1 with both paths, 0 otherwise. Each call that can read
// that content also writes it to its own file in the signature directory, even when the name is
// then not found.
int CFicherosAplicacionQZ::FicheroDatosFirmaRecepcion(const std::string& aplicacion, const std::string& nombre,
                                                      std::string& datos, std::string& firma) {
  t_Aplicacion a{};
  if (LeerAplicacion(aplicacion.c_str(), &a) != 1) return 0;
  const std::string_view directorio = qz::flujo::detalle::SinSeparadorFinal(Texto(a.szDirFirmas));
  const std::string nombreApp(Texto(a.szNombre));
  std::string contenido, firmante;
  if (!qz::flujo::detalle::LeeTextoFirmado(qz::ficheros::UneRuta(directorio, Con(nombreApp, qz::flujo::kSufijoPkcs7)),
                                           contenido, firmante))
    return 0;
  if (!qz::perfiles::EscribeCompartido(qz::ficheros::UneRuta(directorio, Con(nombreApp, qz::flujo::kSufijoContenido)),
                                    contenido))
    return 0;

  // Four header lines, then entries: "F;" data file, its "D;" signer lines,
  // and "P;" signature lines (and "C;" remarks).
  const std::vector<std::string_view> lineas = LineasCompletas(contenido);
  // With four lines or fewer there are no entries, the loop does not run and the result is 0.
  std::size_t i = 4;
  while (i < lineas.size()) {
    if (!lineas[i].starts_with("F;")) return 0;
    const bool es = lineas[i].substr(2) == nombre;
    ++i;
    if (es) {
      // Both names become paths below the application's directories: a
      // name that is not a plain file name would lead out of them.
      if (!NombreSimple(nombre)) return 0;
      // The data path is filled before the signature line is checked, so it may be set even when 0
      // is returned.
      FicheroDatos(aplicacion, nombre, datos);
      while (i < lineas.size() && lineas[i].starts_with("D;")) ++i;
      // Only the first "P;" line is used, and it must come straight after the "D;" lines.
      if (i >= lineas.size() || !lineas[i].starts_with("P;")) return 0;
      const std::string_view nombreFirma = lineas[i].substr(2);
      if (!NombreSimple(nombreFirma)) return 0;
      FicheroFirma(aplicacion, "", std::string(nombreFirma), firma);
      return 1;
    }
    // Skips the rest of an entry that is not the wanted one. An unknown line also stops the skip,
    // and the next pass then returns 0 because it does not start with "F;".
    while (i < lineas.size() && !lineas[i].starts_with("F;") &&
           (lineas[i].starts_with("D;") || lineas[i].starts_with("P;") || lineas[i].starts_with("C;")))
      ++i;
  }
  return 0;
}

// A leading part of APP.p7b counts as a signature in every mode; otherwise the extension decides.
// In a mode that is neither XAdES nor PKCS#7, every name counts.
bool CFicherosAplicacionQZ::EsFichFirma(std::string_view nombre, std::string_view aplicacion, std::string_view modo) {
  if (EsParteInicial(nombre, Con(aplicacion, qz::flujo::kSufijoPkcs7))) return true;
  if (EsXades(modo)) return ExtensionFichero(nombre).starts_with(qz::flujo::kExtensionXades);
  if (EsPkcs7(modo)) return ExtensionFichero(nombre).starts_with(qz::flujo::kExtensionPkcs7);
  return true;
}

bool CFicherosAplicacionQZ::EsFichAuxiliar(std::string_view nombre, std::string_view aplicacion) {
  static constexpr std::array<std::string_view, 6> kSufijos = {
      qz::flujo::kSufijoPkcs7,      qz::flujo::kSufijoInformeEnvio, qz::flujo::kSufijoContenido,
      qz::flujo::kSufijoAceptacion, qz::flujo::kSufijoRechazo,      qz::flujo::kSufijoValidacion};
  for (const std::string_view s : kSufijos) {
    // The name is tested as the start of application plus suffix, not the reverse: for NOMINA,
    // both NOMINA.p7b and NOMINA.p match, but NOMINA.p7b.txt does not.
    if (EsParteInicial(nombre, Con(aplicacion, s))) return true;
  }
  return false;
}

// The whole text must match, ignoring case, so each variant of a state needs its own entry. A text
// in neither list, the empty one included, gives "rojo"; rewording a state without changing these
// lists turns it red.
std::string CFicherosAplicacionQZ::ColorEstado(std::string_view estado) {
  static constexpr std::array<std::string_view, 5> kAmbar = {
      "Faltan todas las firmas", "Faltan firmas", "No existen ficheros de datos", "Firmada. No habilitado el envío",
      "No recibida"};
  static constexpr std::array<std::string_view, 6> kVerde = {
      "Habilitado el envío",
      "Recepción aceptada",
      "Emisión-Recepción aceptada",
      "Habilitado el envío sin todas las firmas (forzadamente)",
      "Habilitado el envío. Cifrada y/o comprimida",
      "Aplicación firmada. No requiere fichero de habilitación"};
  for (const std::string_view t : kAmbar)
    if (qz::texto::IgualesSinMayusculas(estado, t)) return "ambar";
  for (const std::string_view t : kVerde)
    if (qz::texto::IgualesSinMayusculas(estado, t)) return "verde";
  return "rojo";
}
