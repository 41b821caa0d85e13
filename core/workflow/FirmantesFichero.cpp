// Who signed a data file, and whether one user's signature on it holds:
// the signature files turned into the names the state rules work on.
#include "core/profiles/Ayudas.h"
#include "core/workflow/AyudasFlujo.h"
#include "core/workflow/CacheFirmas.h"
#include "core/workflow/FicherosAplicacionQZ.h"
#include "core/workflow/FirmasVerificadas.h"
#include "formats/common/TotalesQZ.h"
#include "platform/ficheros.h"
#include "platform/texto.h"

namespace {

using qz::flujo::detalle::Firmantes;
using qz::flujo::detalle::FirmanteUnico;
using qz::flujo::detalle::FirmanteVerificado;
using qz::flujo::detalle::MarcaDe;
using qz::flujo::detalle::MarcaFichero;
using qz::flujo::detalle::SerieDe;
using qz::perfiles::Texto;
using qz::texto::FormatoC;

constexpr const char* kDesconocido = "¿?";

std::string Modo(const t_Aplicacion& a) { return std::string(Texto(a.szModoFirma)); }

// The secure-log text of a failed check of an attached signature.
std::string TextoFalloAdjunta(int codigo, const std::string& firma, const std::string& datos) {
  const std::string nombre(CFicherosAplicacionQZ::NombreFichero(firma));
  switch (codigo) {
    case -11: return FormatoC("%s: no se ha podido abrir para lectura el fichero %s", nombre.c_str(), firma.c_str());
    case -12:
      return FormatoC("%s: error comparando el contenido de la firma con el fichero %s", nombre.c_str(), datos.c_str());
    case -13:
      return FormatoC("%s: el tamaño del fichero original no coincide con el tamaño del fichero firmado.",
                      nombre.c_str());
    case -14: return FormatoC("%s: el fichero original y el fichero firmado son distintos.", nombre.c_str());
    case -15: return FormatoC("%s: error al extraer el contenido de la firma %s.", nombre.c_str(), datos.c_str());
    default: return FormatoC("%s: %s", nombre.c_str(), ObtenerTextoError());
  }
}

}  // namespace

int CFicherosAplicacionQZ::DameFirmantesFichero(const std::string& fichero, const std::string& aplicacion,
                                                std::vector<std::string>& usuarios,
                                                std::vector<std::string>& sujetos, std::string& importe) {
  t_Aplicacion a{};
  // The name is joined to the application's directories, and an attached
  // signature may write its data file: it must be a plain file name.
  if (!qz::flujo::detalle::NombreSimple(fichero) || LeerAplicacion(aplicacion.c_str(), &a) != 1) return 0;
  std::string dirDatos, busqueda, dirFirmas;
  DirectoriosAplicacion(a, dirDatos, busqueda, dirFirmas);
  const std::string modo = Modo(a);
  const bool pkcs7 = EsModoFirmaPkcs7(modo.c_str());
  const bool attached = a.iAttached != qz::flujo::kDetached;

  std::string firma, datos;
  if (EsFichFirma(fichero, aplicacion, modo)) {
    std::string nombreDatos;
    FicheroDatosCorrespondienteAFirma(aplicacion, fichero, nombreDatos);
    if (nombreDatos.empty()) return 0;
    firma = qz::ficheros::UneRuta(dirFirmas, fichero);
    datos = qz::ficheros::UneRuta(dirDatos, nombreDatos);
  } else {
    datos = qz::ficheros::UneRuta(dirDatos, fichero);
    const std::string sufijo = !pkcs7 ? std::string(qz::flujo::kSufijoXades)
                               : attached ? std::string(qz::flujo::kSufijoPkcs7)
                                          : ".*" + std::string(qz::flujo::kSufijoPkcs7);
    firma = qz::ficheros::UneRuta(dirFirmas, fichero + sufijo);
  }

  // Each signer goes in as every user of the application holding its
  // certificate, or as "¿?".
  const auto anota = [&](const std::string& sujeto, const std::string& serie) {
    std::vector<std::string> suyos;
    DameUsuariosDN(sujeto.c_str(), serie.empty() ? nullptr : serie.c_str(), suyos, aplicacion.c_str());
    if (suyos.empty()) suyos.emplace_back(kDesconocido);
    for (std::string& u : suyos) {
      usuarios.push_back(std::move(u));
      sujetos.push_back(sujeto);
    }
    return static_cast<int>(suyos.size());
  };
  const auto registra = [&](const std::string& texto) {
    m_SecureLog.slEscribeLog(texto.c_str(), aplicacion.c_str());
  };
  const bool cache = m_iUsaCache != 0;

  if (!pkcs7) {
    if (!EsModoFirmaXades(modo.c_str()) || ExisteFichero(firma) == 0) return 0;
    std::vector<std::string> textos;
    // Taken before the check: a file changed meanwhile never pairs with it.
    const MarcaFichero marcaFirma = MarcaDe(firma), marcaDatos = MarcaDe(datos);
    std::string importeLeido;
    if (cache && qz::flujo::detalle::BuscaListadoXades(firma, datos, marcaFirma, marcaDatos, textos, importeLeido)) {
      if (!importeLeido.empty()) importe = importeLeido;
    } else {
      int n = 0;
      std::string codigo;
      const int r = VerificarFirmasFicheroXADES(std::string(NombreFichero(firma)), "", textos, &n, aplicacion,
                                                dirDatos, codigo, importeLeido);
      // Signatures the console program could not check are neither valid
      // nor invalid.
      if (n < 0) return r == 11 ? qz::flujo::kFirmasSinComprobar : r;
      if (!importeLeido.empty()) importe = importeLeido;
      if (cache) qz::flujo::detalle::GuardaListadoXades(firma, datos, marcaFirma, marcaDatos, textos, importeLeido);
    }
    for (const std::string& t : textos) anota(t, "");
    return static_cast<int>(textos.size());
  }

  if (!attached) {
    // One file per signer: X.<ALIAS>.p7b for each user ALIAS of the
    // application (those of a data file X.<more> are that file's).
    std::string x(NombreFichero(firma));
    if (x.find(".*.p7b") == std::string::npos) {
      const std::size_t p7b = x.rfind(qz::flujo::kSufijoPkcs7);
      if (p7b != std::string::npos) x.resize(p7b);
      const std::size_t punto = x.rfind('.');
      if (punto != std::string::npos) x.resize(punto);
    } else {
      x.resize(x.find(".*.p7b"));
    }
    const MarcaFichero marcaDatos = MarcaDe(datos);
    int pares = 0;
    for (const std::string& nombre : FirmasPorFirmante(aplicacion, dirFirmas, x)) {
      const std::string ruta = qz::ficheros::UneRuta(dirFirmas, nombre);
      const MarcaFichero marcaFirma = MarcaDe(ruta);
      std::vector<FirmanteVerificado> v;
      if (!cache || !qz::flujo::detalle::BuscaVerificacion(ruta, datos, marcaFirma, marcaDatos, v)) {
        FirmanteUnico f;
        const int r = f.Verifica(ruta, datos);
        if (r < 0) {
          registra(FormatoC("%s: %s", nombre.c_str(), ObtenerTextoError()));
          return r;
        }
        if (r > 0) v.push_back({f.sujeto ? f.sujeto : "", SerieDe(&f.id)});
        if (cache) qz::flujo::detalle::GuardaVerificacion(ruta, datos, marcaFirma, marcaDatos, v);
      }
      for (const FirmanteVerificado& f : v) pares += anota(f.sujeto, f.serie);
    }
    return pares;
  }

  // One file for all signers. Without its data file, the signed content
  // becomes the data file; otherwise the two are compared.
  if (ExisteFichero(firma) == 0) return 0;
  const MarcaFichero marcaFirma = MarcaDe(firma), marcaDatos = MarcaDe(datos);
  std::vector<FirmanteVerificado> v;
  if (!cache || !marcaDatos.existe ||
      !qz::flujo::detalle::BuscaVerificacion(firma, datos, marcaFirma, marcaDatos, v)) {
    Firmantes f;
    const int r = marcaDatos.existe ? f.Verifica(firma, nullptr, datos.c_str()) : f.Verifica(firma, datos.c_str(), nullptr);
    if (r < 0) {
      registra(TextoFalloAdjunta(r, firma, datos));
      return r;
    }
    for (int i = 0; i < f.n; ++i) v.push_back({f.Sujeto(i), SerieDe(f.Id(i))});
    if (cache && marcaDatos.existe) qz::flujo::detalle::GuardaVerificacion(firma, datos, marcaFirma, marcaDatos, v);
  }
  for (const FirmanteVerificado& f : v) anota(f.sujeto, f.serie);
  return static_cast<int>(v.size());
}

int CFicherosAplicacionQZ::VerificaFirmaEmision(const std::string& aplicacion, const std::string& usuario,
                                                const std::string& fichero, int modoAttached, int* invalida,
                                                std::string* sujeto, int* xadesSinComprobar, int* noVerifica) {
  if (noVerifica != nullptr) *noVerifica = 0;
  const bool cache = m_iUsaCache != 0;
  if (cache && sujeto == nullptr) {
    std::string datos, firma;
    FicheroDatos(aplicacion, fichero, datos);
    FicheroFirma(aplicacion, usuario, fichero, firma);
    int r = 0;
    if (!datos.empty() && !firma.empty() &&
        qz::flujo::detalle::BuscaFirmaEnCache(aplicacion, usuario, fichero, MarcaDe(datos), MarcaDe(firma), r))
      return r;
  }

  t_Usuario u{};
  t_Aplicacion a{};
  if (LeerUsuario(usuario.c_str(), &u) != 1 || LeerAplicacion(aplicacion.c_str(), &a) != 1) return 0;
  std::string firma, datos;
  FicheroFirma(aplicacion, a.iAttached != qz::flujo::kDetached ? "" : usuario, fichero, firma);
  FicheroDatos(aplicacion, fichero, datos);
  if (firma.empty() || datos.empty()) return 0;
  // Taken before the check: a file changed meanwhile never pairs with it.
  const MarcaFichero marcaFirma = MarcaDe(firma), marcaDatos = MarcaDe(datos);
  if (!marcaFirma.existe || !marcaDatos.existe) return 0;

  const std::string modo = Modo(a);
  const bool emision = a.iSentido == qz::flujo::kSentidoEmision;
  const bool compruebaCertificados = emision && EsModoFirmaPkcs7(modo.c_str());

  // Every signer found: its DN and, for PKCS#7, its identity.
  std::vector<std::string> dns;
  Firmantes varios;
  FirmanteUnico uno;
  KR_CERT_ID* identidades = nullptr;
  int r = 0;
  if (modoAttached != 0 && emision && EsModoFirmaXades(modo.c_str())) {
    std::string dirDatos, busqueda, dirFirmas, codigo, importe;
    DirectoriosAplicacion(a, dirDatos, busqueda, dirFirmas);
    int n = 0;
    r = VerificarFirmasFicheroXADES(std::string(NombreFichero(firma)), datos, dns, &n, aplicacion, dirDatos, codigo,
                                    importe);
    if (n < 0 && r == 11) {
      if (xadesSinComprobar != nullptr) *xadesSinComprobar = 1;
      return 0;
    }
  } else if (modoAttached != 0) {
    r = varios.Verifica(firma, nullptr, datos.c_str());
    if (r >= 0) {
      for (int i = 0; i < varios.n; ++i) dns.push_back(varios.Sujeto(i));
      identidades = varios.Id(0);
    }
  } else {
    r = uno.Verifica(firma, datos);
    if (r >= 0 && uno.sujeto != nullptr && *uno.sujeto != '\0') {
      dns.emplace_back(uno.sujeto);
      identidades = &uno.id;
    }
  }
  if (r < 0) {
    // A signature that does not verify is never a valid one.
    if (invalida != nullptr) *invalida = 1;
    if (noVerifica != nullptr) *noVerifica = 1;
    return 0;
  }

  // Only the user's own signatures count, and only their certificates are
  // checked: another signer's expired certificate says nothing of his.
  bool valida = false, rechazada = false;
  for (std::size_t i = 0; i < dns.size(); ++i) {
    if (DNEsDeUsuario(dns[i].c_str(), u) != 1) continue;
    if (sujeto != nullptr && !valida) *sujeto = dns[i];
    KR_CERT_ID* id = identidades != nullptr ? identidades + i : nullptr;
    if (compruebaCertificados && id != nullptr && id->context != nullptr && ValidaCertificadoAplicacion(a, id) < 0) {
      rechazada = true;
      continue;
    }
    valida = true;
  }
  const bool invalidaAhora = !valida && rechazada;
  if (invalida != nullptr) *invalida = invalidaAhora ? 1 : 0;
  // An answer with "invalid" set is not stored: a cached answer could not
  // say it again.
  if (cache && !invalidaAhora)
    qz::flujo::detalle::GuardaFirmaEnCache(aplicacion, usuario, fichero, marcaDatos, marcaFirma, valida ? 1 : 0);
  return valida ? 1 : 0;
}

int CFicherosAplicacionQZ::DameEstadoFicheroAplicacionRecepcion(const t_Usuario& usuario,
                                                                const std::string& aplicacion,
                                                                const std::string& fichero,
                                                                const std::string& nombreFirma, std::string* sujeto) {
  t_Aplicacion a{};
  if (LeerAplicacion(aplicacion.c_str(), &a) != 1) return 0;
  std::string firma, datos;
  FicheroFirma(aplicacion, "", nombreFirma, firma);

  if (a.iAttached != qz::flujo::kDetached) {
    const std::size_t sufijo = qz::flujo::kSufijoPkcs7.size();
    const std::string nombreDatos = a.iAttached == qz::flujo::kAttachedSinHabilitacion
                                        ? fichero.substr(0, fichero.size() > sufijo ? fichero.size() - sufijo : 0)
                                        : fichero;
    FicheroDatos(aplicacion, nombreDatos, datos);
    if (firma.empty() || ExisteFichero(firma) == 0) return 0;
    Firmantes f;
    // A signature that does not verify (or a data file that is not what
    // was signed) is an invalid signature for every user.
    if (f.Verifica(firma, nullptr, datos.c_str()) < 0) return 2;
    for (int i = 0; i < f.n; ++i) {
      const std::string dn = f.Sujeto(i);
      if (DNEsDeUsuario(dn.c_str(), usuario) != 1) continue;
      if (sujeto != nullptr) *sujeto = dn;
      return ValidaCertificadoAplicacion(a, f.Id(i)) < 0 ? 2 : 1;
    }
    return 0;
  }

  FicheroDatos(aplicacion, fichero, datos);
  // Files that came encrypted or compressed are signed as they were before:
  // until they are decrypted (the ".DES" marker) there is nothing to check.
  const std::string nombreApp(Texto(a.szNombre));
  if (AplicacionCifradaComprimida(qz::flujo::detalle::HabilitacionConfigurada(a)) != 0 &&
      ExisteFichero(qz::ficheros::UneRuta(DirectorioPath(Texto(a.szDirDatos)),
                                          nombreApp + std::string(qz::flujo::kSufijoDescifrado))) == 0)
    return 6;
  if (firma.empty() || ExisteFichero(firma) == 0) return 0;
  FirmanteUnico f;
  if (f.Verifica(firma, datos) < 0) return 2;
  const std::string dn = f.sujeto ? f.sujeto : "";
  if (sujeto != nullptr && !dn.empty()) *sujeto = dn;
  if (dn.empty() || DNEsDeUsuario(dn.c_str(), usuario) != 1) return 0;
  return ValidaCertificadoAplicacion(a, &f.id) < 0 ? 2 : 1;
}

double CFicherosAplicacionQZ::ImporteFichero(const t_Aplicacion& aplicacion, const std::string& importe,
                                             const std::string& rutaDatos) {
  if (!importe.empty()) return qz::texto::AtofC(importe.c_str());
  return dameTotales(std::string(Texto(aplicacion.szVisualizador)).c_str(), rutaDatos.c_str(), nullptr);
}
