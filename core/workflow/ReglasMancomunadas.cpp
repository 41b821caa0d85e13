// The joint-signature conditions of an application on their own: for a
// data file being signed (its signers read from its signature files), for
// one condition against a list of signers, and for a received file (its
// signers taken as the remote users holding their certificates).
#include <algorithm>
#include <cmath>

#include "core/profiles/Ayudas.h"
#include "core/profiles/RanurasPerfiles.h"
#include "core/workflow/AyudasFlujo.h"
#include "core/workflow/FicherosAplicacionQZ.h"
#include "core/workflow/FirmasVerificadas.h"
#include "core/workflow/ReglasFirma.h"
#include "formats/common/TotalesQZ.h"

namespace {

namespace detalle = qz::flujo::detalle;
using qz::perfiles::Texto;

std::vector<t_Condicion> Condiciones(CPerfilesQZ& perfiles, const std::string& aplicacion) {
  t_Condicion* lista = nullptr;
  const int n = perfiles.LeerCondicionesAplicacion(aplicacion.c_str(), &lista);
  return qz::perfiles::ComoVector(lista, n);
}

std::vector<std::string> UsuariosDe(const t_Condicion& c) {
  std::vector<std::string> lista;
  CPerfilesQZ::DameListaUsuariosCondicion(&c, lista);
  return lista;
}

// The total of a data file of the application, as its viewer reads it.
double TotalFichero(CFicherosAplicacionQZ& flujo, const t_Aplicacion& a, const std::string& fichero) {
  std::string datos;
  flujo.FicheroDatos(std::string(Texto(a.szNombre)), fichero, datos);
  // A missing data path gives the same -1 as a file that cannot be read, so callers cover both
  // with one ImporteIlegible test.
  if (datos.empty()) return -1;
  return dameTotales(std::string(Texto(a.szVisualizador)).c_str(), datos.c_str(), nullptr);
}

}  // namespace

// The signers found on the file are held against the conditions in order, and the first condition
// that decides ends the search. Returns 1 when a condition is met, 0 when the user has signed or
// is listed in a condition still short of signatures, 2 when neither holds, and -1 for a negative
// amount or bad signatures. Signatures that could not be checked and an unreadable total have
// codes of their own.
int CFicherosAplicacionQZ::VerificaCondicionesMancomunadoEmision(const char* usuario, const std::string& aplicacion,
                                                                 const std::string& fichero, double importe,
                                                                 int* usuarioFirmado, const char* /*ignorado*/) {
  if (importe < 0) return -1;
  // Cleared before the checks because a user who has signed and one who is still pending both get
  // 0, and only this flag tells them apart.
  if (usuarioFirmado != nullptr) *usuarioFirmado = 0;
  std::vector<std::string> firmantes, sujetos;
  std::string textoImporte;
  if (const int r = DameFirmantesFichero(fichero, aplicacion, firmantes, sujetos, textoImporte); r < 0)
    return r == qz::flujo::kFirmasSinComprobar ? qz::flujo::kEstadoXadesSinComprobar : -1;
  const std::vector<t_Condicion> condiciones = Condiciones(*this, aplicacion);
  if (condiciones.empty()) return 2;
  t_Aplicacion a{};
  LeerAplicacion(aplicacion.c_str(), &a);

  std::int64_t centimos = detalle::Centimos(importe);
  bool totalizado = false, participa = false;
  for (const t_Condicion& c : condiciones) {
    if (c.iImporteMaximo != 0) {
      // The first condition with a maximum takes the file's own total, in
      // whole euros; a viewer without totals gives no amount to compare.
      if (!totalizado) {
        totalizado = true;
        const double total = TotalFichero(*this, a, fichero);
        if (detalle::ImporteIlegible(total)) return qz::flujo::kFicheroNoEsDeLaNorma;
        // 1000.75 is 100075 cents, and the integer division and product leave 100000, so the 75
        // cents do not count against the maximum.
        centimos = detalle::ImporteSinTotal(total) ? 0 : detalle::Centimos(total) / 100 * 100;
      }
      // A condition that does not cover the amount is passed over whole: it neither counts signers
      // nor makes the user a participant.
      if (!detalle::CondicionCubre(c, centimos)) continue;
    }
    const std::vector<std::string> lista = UsuariosDe(c);
    int cuenta = 0;
    for (const std::string& f : firmantes) {
      // His own signature ends the check before the count, so he gets 0 even if this condition
      // already has enough signatures. He need not be on its list.
      if (usuario != nullptr && f == usuario) {
        if (usuarioFirmado != nullptr) *usuarioFirmado = 1;
        return 0;
      }
      // With a list of A, A and B, a signature by A adds 2 and one by B adds 1.
      cuenta += static_cast<int>(std::count(lista.begin(), lista.end(), f));
    }
    if (cuenta >= c.iFirmas) return 1;
    if (usuario != nullptr && ExisteEnLista(&lista, usuario)) participa = true;
  }
  // No condition was met. With a null usuario nobody can participate, so the answer is 2.
  return participa ? 0 : 2;
}

// The 0.0 only has to pass the negative-amount test: conditions with a maximum are compared with
// the file's own total.
int CFicherosAplicacionQZ::VerificaCondicionesMancomunadoEmision(const char* usuario, const std::string& aplicacion,
                                                                 const std::string& fichero, int* usuarioFirmado,
                                                                 const char* ignorado) {
  return VerificaCondicionesMancomunadoEmision(usuario, aplicacion, fichero, 0.0, usuarioFirmado, ignorado);
}

// Verifies each candidate's signature and matches its DN with his profile. Returns how many hold,
// or -1 when a signature was invalid. Both output lists grow in step, so an index found in
// firmados also serves sujetos; only firmados is cleared here, so sujetos must come in empty.
int CFicherosAplicacionQZ::DameFirmantesMancomunadoEmision(const std::string& aplicacion, const std::string& fichero,
                                                           const std::vector<std::string>& candidatos,
                                                           std::vector<std::string>& firmados,
                                                           std::vector<std::string>& sujetos) {
  t_Aplicacion a{};
  LeerAplicacion(aplicacion.c_str(), &a);
  const int modoAttached = qz::flujo::ModoAttached(a);
  firmados.clear();
  bool invalida = false;
  int cuenta = 0;
  for (const std::string& candidato : candidatos) {
    std::string firma;
    // Only detached signatures have a file per candidate; in the other modes the path is asked for
    // without a user.
    FicheroFirma(aplicacion, modoAttached != qz::flujo::kDetached ? "" : candidato, fichero, firma);
    // No signature file means he has not signed yet, which is not an error.
    if (firma.empty() || ExisteFichero(firma) == 0) continue;
    int suyaInvalida = 0;
    std::string sujeto;
    const int r = VerificaFirmaEmision(aplicacion, candidato, fichero, modoAttached, &suyaInvalida, &sujeto);
    if (suyaInvalida != 0) invalida = true;
    t_Usuario u{};
    if (r > 0 && LeerUsuario(candidato.c_str(), &u) == 1 && DNEsDeUsuario(sujeto.c_str(), u) == 1) {
      ++cuenta;
      firmados.push_back(candidato);
      sujetos.push_back(sujeto);
      // A signature that holds leaves here even after an earlier invalid one, so it keeps its DN.
      continue;
    }
    // A signature that verifies but whose DN is not the candidate's, or whose candidate has no
    // readable profile, makes the result invalid too.
    if (r > 0) invalida = true;
    // Once a signature was not valid, every candidate with a signature file
    // is named, without a DN.
    if (invalida) {
      firmados.push_back(candidato);
      sujetos.emplace_back();
    }
  }
  return invalida ? -1 : cuenta;
}

// Here each condition gathers the signatures of its own listed users, and the amount passed in is
// the one compared, in cents. Returns 1 when a condition has enough signatures, 0 when the user
// has signed, and -1 on an invalid signature that affects the answer; otherwise the last value
// left in resultado.
int CFicherosAplicacionQZ::VerificaCondicionesMancomunadoEmisionBis(const char* usuario, const std::string& aplicacion,
                                                                    const std::string& fichero, double importe,
                                                                    int* usuarioFirmado, std::string* sujeto) {
  if (usuarioFirmado != nullptr) *usuarioFirmado = 0;
  const std::int64_t centimos = detalle::Centimos(importe);
  int resultado = 0;
  for (const t_Condicion& c : Condiciones(*this, aplicacion)) {
    if (c.iImporteMaximo != 0 && (detalle::ImporteIlegible(importe) || !detalle::CondicionCubre(c, centimos))) {
      resultado = 2;
      continue;
    }
    const std::vector<std::string> lista = UsuariosDe(c);
    std::vector<std::string> firmados, sujetos;
    int h = DameFirmantesMancomunadoEmision(aplicacion, fichero, lista, firmados, sujetos);
    // Must not run with a null usuario, because std::find compares strings with it; both calls sit
    // behind that test.
    const auto suyo = [&]() -> std::ptrdiff_t {
      const auto it = std::find(firmados.begin(), firmados.end(), usuario);
      return it == firmados.end() ? -1 : it - firmados.begin();
    };
    for (const std::string& listado : lista) {
      // With a user given, only his own entry gets past this line, so a condition that does not
      // list him decides nothing, even a met one. Without a user every entry is looked at with the
      // same h, so the first settles it.
      if (usuario != nullptr && listado != usuario) continue;
      if (h < 0 && usuario != nullptr) {
        const std::ptrdiff_t i = suyo();
        // An empty DN marks an entry added once an invalid signature had been seen, so a user
        // named that way gets -1 and is not reported as having signed.
        if (i >= 0 && sujetos[static_cast<std::size_t>(i)].empty()) return -1;
        h = static_cast<int>(firmados.size());
      }
      if (h == 0) {
        // Nobody on the list has signed, so the condition is still open; this replaces a 2 left by
        // an earlier condition that did not cover the amount.
        resultado = 0;
        break;
      }
      if (usuario != nullptr) {
        if (const std::ptrdiff_t i = suyo(); i >= 0) {
          if (usuarioFirmado != nullptr) *usuarioFirmado = 1;
          if (sujeto != nullptr) *sujeto = sujetos[static_cast<std::size_t>(i)];
          return 0;
        }
      }
      // h is still negative here only when no user was given, since the block above replaces it
      // otherwise.
      if (h < 0) return -1;
      if (h >= c.iFirmas) return 1;
    }
  }
  return resultado;
}

int CFicherosAplicacionQZ::VerificaCondicionMancomunado(const t_Aplicacion& aplicacion, const std::string& fichero,
                                                        const t_Condicion& condicion,
                                                        const std::vector<std::string>& firmantes) {
  if (condicion.iImporteMaximo != 0) {
    // A file that could not be totalled never meets a condition with a
    // maximum; a viewer without totals leaves it to the signers.
    if (!qz::flujo::detalle::NombreSimple(fichero)) return 0;
    const double total = TotalFichero(*this, aplicacion, fichero);
    // The cents are kept here: 1000.75 is compared as 100075. A total of -100 becomes -10000
    // cents, which stays below a maximum.
    if (detalle::ImporteIlegible(total) || !detalle::CondicionCubre(condicion, detalle::Centimos(total))) return 0;
  }
  const std::vector<std::string> lista = UsuariosDe(condicion);
  // Without this test an empty list would meet a condition of 0 signatures, as 0 >= 0 holds.
  if (lista.empty()) return 0;
  return detalle::CuentaEnLista(lista, firmantes) >= condicion.iFirmas ? 1 : 0;
}

// Turns the signature files into remote user names and leaves the amount and the count to
// VerificaCondicionMancomunado. Returns its 1 or 0, or -1 as soon as a name is not plain or a
// signature fails.
int CFicherosAplicacionQZ::VerificaCondicionMancomunadaRecepcion(const t_Aplicacion& aplicacion,
                                                                 const std::string& fichero,
                                                                 const std::vector<std::string>& firmas,
                                                                 const t_Condicion& condicion) {
  const std::string app(Texto(aplicacion.szNombre));
  const std::string modo(Texto(aplicacion.szModoFirma));
  const bool recepcion = aplicacion.iSentido == qz::flujo::kSentidoRecepcion;
  const bool xades = EsModoFirmaXades(modo.c_str());
  std::string datos;
  FicheroDatos(app, fichero, datos);

  // The remote users whose certificates signed, each as often as it signed.
  std::vector<std::string> nombres;
  // A DN without a remote user, or a certificate the application does not accept, is dropped
  // without an error: that signature just does not count.
  const auto acredita = [&](const std::string& dn, KR_CERT_ID* id) {
    const std::string remoto = detalle::UsuarioRemotoDN(*this, dn);
    if (!remoto.empty() && (id == nullptr || ValidaCertificadoAplicacion(aplicacion, id) == 1))
      nombres.push_back(remoto);
  };

  for (const std::string& nombre : firmas) {
    // The names come from the enabling file a sender wrote: plain names only.
    if (!detalle::NombreSimple(nombre)) return -1;
    std::string firma;
    FicheroFirma(app, "", nombre, firma);
    if (aplicacion.iAttached == qz::flujo::kDetached) {
      // A detached signature that is not there adds no signer, while one that does not verify ends
      // the whole check.
      if (firma.empty() || ExisteFichero(firma) == 0) continue;
      detalle::FirmanteUnico f;
      if (f.Verifica(firma, datos) < 1) return -1;
      acredita(f.sujeto ? f.sujeto : "", &f.id);
      continue;
    }
    std::string datosFirma = datos;
    if (aplicacion.iAttached == qz::flujo::kAttachedSinHabilitacion) {
      std::string nombreDatos = nombre;
      if (recepcion) {
        const std::size_t sufijo = xades ? qz::flujo::kSufijoXades.size() : qz::flujo::kSufijoPkcs7.size();
        // The data file's name is the signature's without its suffix: with a suffix of 4
        // characters, a name of 12 keeps its first 8. A name no longer than the suffix gives an
        // empty one.
        nombreDatos = nombre.size() > sufijo ? nombre.substr(0, nombre.size() - sufijo) : std::string();
      }
      datosFirma.clear();
      FicheroDatos(app, nombreDatos, datosFirma);
    }
    if (recepcion && xades) {
      // A user without certificates makes the call collect the DNs of the lines marked S; with
      // certificates it would collect none and stop at his own line.
      const t_Usuario sinCertificado{};
      std::string codigo;
      std::vector<std::string> dns;
      const int r = DameEstadoFicheroAplicacionRecepcionXADES(sinCertificado, app, std::string(Texto(aplicacion.szDirDatos)),
                                                              std::string(NombreFichero(firma)), codigo, &dns);
      if (r == qz::flujo::kEstadoXadesSinComprobar || r == qz::flujo::kFicheroNoEsDeLaNorma || r < 0) return -1;
      // Only DNs come back from this check, so there is no certificate identifier to validate.
      for (const std::string& dn : dns) acredita(dn, nullptr);
      continue;
    }
    // The signed content is compared with the data file when there is one,
    // and becomes the data file when there is none: a received file is
    // never overwritten.
    detalle::Firmantes f;
    const bool hayDatos = ExisteFichero(datosFirma) != 0;
    const int r = hayDatos ? f.Verifica(firma, nullptr, datosFirma.c_str()) : f.Verifica(firma, datosFirma.c_str(), nullptr);
    if (r < 0) return -1;
    for (int i = 0; i < f.n; ++i) acredita(f.Sujeto(i), f.Id(i));
  }
  return VerificaCondicionMancomunado(aplicacion, fichero, condicion, nombres);
}
