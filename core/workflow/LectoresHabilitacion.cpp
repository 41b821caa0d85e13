// Reading enabling files back: the verified content of an enabling,
// acceptance, rejection or validation file, the certificate that signed an
// enabling file, and the parsers of the current and the older layout of the
// enabling text.
//
// The files come from a counterpart as often as from this installation, so
// a text that does not fit its record (a field too long, a name that is not
// a plain file name of its directory, more entries than the record holds)
// is refused whole rather than cut or followed.
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "core/profiles/RanurasPerfiles.h"
#include "core/workflow/AyudasFlujo.h"
#include "core/workflow/FicherosAplicacionQZ.h"
#include "platform/ficheros.h"
#include "platform/mensajes.h"
#include "platform/proceso.h"

namespace {

using qz::flujo::detalle::LineasCompletas;
using qz::flujo::detalle::NombreSimple;
using qz::perfiles::Texto;

// States whose own file is an answer file rather than the enabling file.
constexpr int kEstadoRecepcionAceptada = qz::flujo::kRecepcionAceptada;
constexpr int kEstadoRecepcionRechazada = qz::flujo::kRecepcionRechazada;

constexpr const char* kNoCifrada = "Aplicación no cifrada.";

// A text into a blank-filled field, with its zero byte; false when it does
// not fit.
template <std::size_t N>
bool Copia(char (&campo)[N], std::string_view texto) {
  if (texto.size() >= N) return false;
  std::memset(campo, ' ', N);
  std::memcpy(campo, texto.data(), texto.size());
  campo[texto.size()] = '\0';
  return true;
}

// The four header lines and what the record keeps of them.
struct Cabecera {
  std::string fecha;        // "YYYY/MM/DD - hh:mm:ss"
  std::string certificado;  // after "---- CIFRADA ----:", or kNoCifrada
  bool cifrada = false;
  bool comprimida = false;
  std::size_t finCabecera = 0;  // where the text behind line 4 begins
};

// Reads the header of an enabling text (up to its zero byte). Line 4 runs to
// the end of the text when no CR LF ends it. Nothing when the text has fewer
// than four lines or its date line is shorter than 15 characters.
std::optional<Cabecera> LeeCabecera(std::string_view texto) {
  texto = texto.substr(0, texto.find('\0'));
  std::string_view lineas[4];
  std::size_t i = 0;
  Cabecera c;
  for (int n = 0; n < 4; ++n) {
    const std::size_t fin = texto.find("\r\n", i);
    if (fin == std::string_view::npos) {
      if (n < 3) return std::nullopt;
      lineas[n] = texto.substr(i);
      i = texto.size();
    } else {
      lineas[n] = texto.substr(i, fin - i);
      i = fin + 2;
    }
  }
  c.finCabecera = i;
  // 20240131_174502 gives 2024/01/31 - 17:45:02.
  std::optional<std::string> fecha = qz::flujo::detalle::FechaDeSello(lineas[1]);
  if (!fecha) return std::nullopt;
  c.fecha = std::move(*fecha);
  c.cifrada = lineas[2].starts_with(qz::flujo::kMarcaCifrada);
  if (c.cifrada) {
    std::string_view resto = lineas[2].substr(qz::flujo::kMarcaCifrada.size());
    if (resto.starts_with(':')) resto.remove_prefix(1);
    c.certificado = std::string(resto);
  } else {
    c.certificado = kNoCifrada;
  }
  c.comprimida = lineas[3] == qz::flujo::kMarcaComprimida;
  return c;
}

// The first eight fields, common to both records.
template <class Registro>
bool LlenaCabecera(Registro& r, const std::string& ruta, std::string_view aplicacion, const std::string& firmante,
                   const Cabecera& c) {
  std::memset(&r, 0, offsetof(Registro, iNumFicheros) + sizeof r.iNumFicheros);
  if (ruta.size() >= sizeof r.szRuta || aplicacion.size() >= sizeof r.szAplicacion ||
      c.fecha.size() >= sizeof r.szFecha || firmante.size() >= sizeof r.szFirmante ||
      c.certificado.size() >= sizeof r.szCertificado)
    return false;
  std::memcpy(r.szRuta, ruta.data(), ruta.size());
  std::memcpy(r.szAplicacion, aplicacion.data(), aplicacion.size());
  std::memcpy(r.szFecha, c.fecha.data(), c.fecha.size());
  std::memcpy(r.szFirmante, firmante.data(), firmante.size());
  std::memcpy(r.szCertificado, c.certificado.data(), c.certificado.size());
  r.cCifrada = c.cifrada ? 1 : 0;
  r.cComprimida = c.comprimida ? 1 : 0;
  return true;
}

// A data-file entry as it is being read: its signer entries may be more
// than its signers (a blank entry made for a signature or condition line).
struct EntradaLeida {
  t_FicheroDatosHabilitacion datos;
  std::vector<t_FirmanteHabilitacion> firmantes;
  std::size_t indice = 0;  // the signer entry the next signature line fills
};

t_FirmanteHabilitacion FirmanteEnBlanco() {
  t_FirmanteHabilitacion f;
  std::memset(&f, ' ', sizeof f);
  return f;
}

// The entries of a current-layout text from its fifth line on; nothing
// when a line does not fit its field or names a file outside its
// directory.
std::optional<std::vector<EntradaLeida>> LeeEntradas(std::string_view cuerpo, bool attached) {
  std::vector<EntradaLeida> entradas;
  for (const std::string_view linea : LineasCompletas(cuerpo)) {
    const std::string_view valor = linea.size() >= 2 ? linea.substr(2) : std::string_view();
    if (linea.starts_with("F;")) {
      EntradaLeida e;
      std::memset(&e.datos, ' ', sizeof e.datos);
      if (!NombreSimple(valor) || !Copia(e.datos.szDatos, valor)) return std::nullopt;
      e.datos.pFirmantes = nullptr;
      e.datos.iNumFirmantes = 0;
      entradas.push_back(std::move(e));
      continue;
    }
    // Signer, signature and condition lines before the first file line
    // belong to no file.
    if (entradas.empty()) continue;
    EntradaLeida& e = entradas.back();
    if (linea.starts_with("D;")) {
      e.firmantes.push_back(FirmanteEnBlanco());
      if (!Copia(e.firmantes.back().szDN, valor)) return std::nullopt;
      e.datos.iNumFirmantes = static_cast<std::int32_t>(e.firmantes.size());
      if (attached) e.indice = e.firmantes.size();
    } else if (linea.starts_with("P;")) {
      if (!NombreSimple(valor)) return std::nullopt;
      if (attached) {
        // The one signature file, held by the first signer entry.
        if (e.firmantes.empty()) e.firmantes.push_back(FirmanteEnBlanco());
        if (!Copia(e.firmantes.front().szFirma, valor)) return std::nullopt;
      } else if (e.indice < e.firmantes.size()) {
        // Each signer's own file follows its signer line; one with no
        // signer entry to go to is passed over.
        if (!Copia(e.firmantes[e.indice].szFirma, valor)) return std::nullopt;
        ++e.indice;
      }
    } else if (linea.starts_with("C;")) {
      if (e.firmantes.empty()) e.firmantes.push_back(FirmanteEnBlanco());
      if (!Copia(e.datos.szCondicion, valor)) return std::nullopt;
    }
  }
  return entradas;
}

// The entries into arrays of the C runtime, as the caller frees them (null
// for none); false when memory runs out (nothing is left allocated then).
bool Publica(const std::vector<EntradaLeida>& entradas, t_FicheroDatosHabilitacion** salida) {
  *salida = nullptr;
  if (entradas.empty()) return true;
  auto* ficheros =
      static_cast<t_FicheroDatosHabilitacion*>(std::malloc(entradas.size() * sizeof(t_FicheroDatosHabilitacion)));
  if (ficheros == nullptr) return false;
  for (std::size_t i = 0; i < entradas.size(); ++i) {
    ficheros[i] = entradas[i].datos;
    const std::vector<t_FirmanteHabilitacion>& f = entradas[i].firmantes;
    if (f.empty()) continue;
    auto* firmantes = static_cast<t_FirmanteHabilitacion*>(std::malloc(f.size() * sizeof(t_FirmanteHabilitacion)));
    if (firmantes == nullptr) {
      for (std::size_t j = 0; j < i; ++j) std::free(ficheros[j].pFirmantes);
      std::free(ficheros);
      return false;
    }
    std::memcpy(firmantes, f.data(), f.size() * sizeof(t_FirmanteHabilitacion));
    ficheros[i].pFirmantes = firmantes;
  }
  *salida = ficheros;
  return true;
}

std::string Con(std::string_view a, std::string_view b) {
  std::string r(a);
  r += b;
  return r;
}

// The verified text a parser reads: the file `ruta`, or with no path the
// application's own file for `estado`; `leida` is the file read. False when
// it cannot be read, does not verify or names no signer.
bool LeeTexto(CFicherosAplicacionQZ& flujo, const char* aplicacion, const char* ruta, int estado,
              std::string& firmante, std::string& contenido, std::string& leida) {
  int r;
  if (ruta != nullptr) {
    leida = ruta;
    r = CFicherosAplicacionQZ::DameInformacionHabilitacionFichero(leida, firmante, contenido);
  } else {
    r = flujo.DameInformacionHabilitacion(aplicacion, firmante, contenido, &leida, estado);
  }
  return r >= 0 && !firmante.empty();
}

}  // namespace

int CFicherosAplicacionQZ::DameInformacionHabilitacionFichero(const std::string& ruta, std::string& firmante,
                                                              std::string& contenido) {
  std::string firmado;
  if (!qz::ficheros::LeeFichero(ruta, firmado)) return -1;
  std::string c, f;
  const int r = qz::flujo::detalle::VerificaFirmado(firmado, c, f);
  if (r < 0) return r;
  contenido = std::move(c);
  firmante = std::move(f);
  return static_cast<int>(contenido.size());
}

int CFicherosAplicacionQZ::DameInformacionHabilitacion(const std::string& aplicacion, std::string& firmante,
                                                       std::string& contenido, std::string* ruta, int estado) {
  t_Aplicacion a{};
  if (LeerAplicacion(aplicacion.c_str(), &a) != 1) return -1;
  if (estado == -1) estado = DameEstadoAplicacion(aplicacion);
  std::string datos, busqueda, firmas;
  DirectoriosAplicacion(a, datos, busqueda, firmas);
  const std::string_view sufijo = estado == kEstadoRecepcionAceptada    ? qz::flujo::kSufijoAceptacion
                                  : estado == kEstadoRecepcionRechazada ? qz::flujo::kSufijoRechazo
                                                                        : qz::flujo::kSufijoPkcs7;
  const std::string fichero = qz::ficheros::UneRuta(firmas, Con(Texto(a.szNombre), sufijo));
  if (ruta != nullptr) *ruta = fichero;
  return DameInformacionHabilitacionFichero(fichero, firmante, contenido);
}

int CFicherosAplicacionQZ::DameCertHabilitacion(const std::string& aplicacion, KR_CERT_ID* id) {
  t_Aplicacion a{};
  if (LeerAplicacion(aplicacion.c_str(), &a) != 1) return 0;
  std::string datos, busqueda, firmas;
  DirectoriosAplicacion(a, datos, busqueda, firmas);
  const std::string fichero = qz::ficheros::UneRuta(firmas, Con(Texto(a.szNombre), qz::flujo::kSufijoPkcs7));
  std::string firmado;
  int error = 0;
  if (!qz::ficheros::LeeFichero(fichero, firmado, &error)) {
    qz::CuadroMensaje("No se ha podido abrir el fichero: " + qz::proceso::TextoSistemaDesdeErrno(error),
                      qz::TipoMensaje::Stop);
    return 0;
  }
  std::string contenido, firmante;
  return qz::flujo::detalle::VerificaFirmado(firmado, contenido, firmante, id) >= 0 ? 1 : 0;
}

int CFicherosAplicacionQZ::EsTextoHabilitacionNuevo(std::string_view texto) {
  texto = texto.substr(0, texto.find('\0'));
  for (int i = 0; i < 4; ++i) {
    const std::size_t fin = texto.find("\r\n");
    if (fin == std::string_view::npos) return 0;
    texto.remove_prefix(fin + 2);
  }
  return texto.empty() || texto.starts_with("F;") ? 1 : 0;
}

int CFicherosAplicacionQZ::DameInformacionCompletaFichHabilitacion(const char* aplicacion,
                                                                   t_FicheroHabilitacion* registro, const char* ruta,
                                                                   int estado) {
  t_Aplicacion a{};
  if (aplicacion == nullptr || LeerAplicacion(aplicacion, &a) != 1) return -100;
  std::string firmante, contenido, leida;
  if (!LeeTexto(*this, aplicacion, ruta, estado, firmante, contenido, leida) || !EsTextoHabilitacionNuevo(contenido))
    return 0;
  const std::optional<Cabecera> cabecera = LeeCabecera(contenido);
  if (!cabecera) return 0;
  const bool attached = qz::flujo::ModoAttached(a) > 0;
  std::optional<std::vector<EntradaLeida>> entradas =
      LeeEntradas(std::string_view(contenido).substr(cabecera->finCabecera), attached);
  if (!entradas || registro == nullptr) return 0;

  t_FicheroHabilitacion nuevo;
  if (!LlenaCabecera(nuevo, leida, aplicacion, firmante, *cabecera)) return 0;
  nuevo.cAttached = attached ? 1 : 0;
  std::memset(nuevo.szModoFirma, 0, sizeof nuevo.szModoFirma);
  std::memcpy(nuevo.szModoFirma, a.szModoFirma, sizeof a.szModoFirma);
  t_FicheroDatosHabilitacion* ficheros = nullptr;
  if (!Publica(*entradas, &ficheros)) return 0;
  nuevo.pFicheros = ficheros;
  nuevo.iNumFicheros = static_cast<std::int32_t>(entradas->size());
  *registro = nuevo;
  return 1;
}

int CFicherosAplicacionQZ::DameInformacionCompletaFichHabilitacionAntiguo(const char* aplicacion,
                                                                          t_FicheroHabilitacionAntiguo* registro,
                                                                          const char* ruta, int estado) {
  if (aplicacion == nullptr) return 0;
  std::string firmante, contenido, leida;
  if (!LeeTexto(*this, aplicacion, ruta, estado, firmante, contenido, leida)) return 0;
  const std::optional<Cabecera> cabecera = LeeCabecera(contenido);
  if (!cabecera || registro == nullptr) return 0;

  // Groups of three lines: signer DN, data file, signature file. A group
  // ends the walk when its first or second line has no CR LF; its third
  // line runs to the end of the text when it has none.
  std::string_view resto = std::string_view(contenido).substr(0, contenido.find('\0')).substr(cabecera->finCabecera);
  std::vector<t_FicheroDatosHabilitacionAntiguo> grupos;
  for (;;) {
    std::string_view campos[3];
    bool completo = true;
    for (int i = 0; i < 3; ++i) {
      const std::size_t fin = resto.find("\r\n");
      if (fin == std::string_view::npos) {
        if (i < 2) completo = false;
        campos[i] = resto;
        resto = {};
      } else {
        campos[i] = resto.substr(0, fin);
        resto.remove_prefix(fin + 2);
      }
      if (!completo) break;
    }
    if (!completo) break;
    if (grupos.size() == qz::flujo::kMaxFicherosHabilitacionAntigua) return 0;
    t_FicheroDatosHabilitacionAntiguo g;
    std::memset(&g, 0, sizeof g);
    if (!NombreSimple(campos[1]) || !NombreSimple(campos[2]) || campos[0].size() >= sizeof g.szDN) return 0;
    std::memcpy(g.szDN, campos[0].data(), campos[0].size());
    std::memcpy(g.szDatos, campos[1].data(), campos[1].size());
    std::memcpy(g.szFirma, campos[2].data(), campos[2].size());
    grupos.push_back(g);
    if (resto.empty()) break;
  }

  auto nuevo = std::make_unique<t_FicheroHabilitacionAntiguo>();
  std::memset(nuevo.get(), 0, sizeof *nuevo);
  if (!LlenaCabecera(*nuevo, leida, aplicacion, firmante, *cabecera)) return 0;
  std::copy(grupos.begin(), grupos.end(), nuevo->Ficheros);
  nuevo->iNumFicheros = static_cast<std::int32_t>(grupos.size());
  std::memcpy(registro, nuevo.get(), sizeof *nuevo);
  return 1;
}
