/*
 * Decides whether an amount is within a signing limit, and answers questions about signers from
 * the stored users and relations. Amounts and limits are brought to whole cents in 64-bit integers
 * before they are compared, so rounding in the doubles does not sway the result. CompruebaLimite
 * joins those conversions into one verdict, while the signer functions query the profiles through
 * the workflow object passed in and keep no state between calls.
 */
#include "core/workflow/ReglasFirma.h"

#include <cmath>
#include <cstdlib>
#include <set>

#include "core/profiles/Ayudas.h"
#include "core/profiles/RanurasPerfiles.h"
#include "core/workflow/FicherosAplicacionQZ.h"
#include "platform/texto.h"

namespace qz::flujo::detalle {

namespace {

using qz::perfiles::Texto;

// Far beyond any bank file's total, and still far from the 64-bit limit.
constexpr double kMaximoEuros = 1e15;

// Clamped before the multiplication: 1e15 euros give 1e17 cents, well inside 64 bits, while a
// larger limit could overflow.
std::int64_t EurosEnCentimos(long long euros) {
  if (euros > static_cast<long long>(kMaximoEuros)) euros = static_cast<long long>(kMaximoEuros);
  if (euros < -static_cast<long long>(kMaximoEuros)) euros = -static_cast<long long>(kMaximoEuros);
  return static_cast<std::int64_t>(euros) * 100;
}

}  // namespace

// Rounds instead of cutting off: 0.29 * 100 is slightly below 29 in a double and must still give
// 29. NaN becomes 0, since it cannot be converted.
std::int64_t Centimos(double importe) {
  if (std::isnan(importe)) return 0;
  if (importe > kMaximoEuros) importe = kMaximoEuros;
  if (importe < -kMaximoEuros) importe = -kMaximoEuros;
  return static_cast<std::int64_t>(std::llround(importe * 100.0));
}

bool ImporteIlegible(double importe) { return Centimos(importe) == -100; }

bool ImporteSinTotal(double importe) { return Centimos(importe) == -10000; }

std::int64_t LimiteRelacion(const t_RelUsuarioGrupoAplicacion& relacion) {
  return EurosEnCentimos(qz::texto::AtolC(std::string(Texto(relacion.szImporteMaximo)).c_str()));
}

std::int64_t LimiteAplicacion(const t_Aplicacion& aplicacion) {
  return Centimos(qz::texto::AtofC(std::string(Texto(aplicacion.szImporteMaximo)).c_str()));
}

// The relation's own limit takes precedence over the application's. An unreadable amount matters
// only when one of them is set, and a zero amount is under no limit.
Limite CompruebaLimite(double importe, const t_RelUsuarioGrupoAplicacion& relacion, const t_Aplicacion& aplicacion) {
  const bool deRelacion = relacion.szImporteMaximo[0] != '\0';
  if (!deRelacion && aplicacion.szImporteMaximo[0] == '\0') return Limite::Ninguno;
  if (ImporteIlegible(importe)) return Limite::ImporteIlegible;
  const std::int64_t centimos = Centimos(importe);
  if (centimos == 0) return Limite::Ninguno;
  if (deRelacion) return LimiteRelacion(relacion) < centimos ? Limite::Superado : Limite::Dentro;
  // The application's limit is checked against whole euros.
  return centimos / 100 * 100 > LimiteAplicacion(aplicacion) ? Limite::Superado : Limite::Dentro;
}

// Returns the first user in the application's relations who is also among the users of type 3, or
// an empty text if there is none.
std::string FirmanteAutomatico(CFicherosAplicacionQZ& flujo, const std::string& aplicacion) {
  t_Usuario filtro{};
  filtro.iTipo = 3;
  t_Usuario* lista = nullptr;
  std::set<std::string> automaticos;
  const int n = flujo.LeerUsuarios(&filtro, &lista);
  for (int i = 0; i < n; ++i) automaticos.emplace(Texto(lista[i].szAlias));
  std::free(lista);
  if (automaticos.empty()) return {};
  for (const t_RelUsuarioGrupoAplicacion& r : qz::perfiles::RelacionesDe(flujo, "", aplicacion)) {
    const std::string usuario(Texto(r.szUsuario));
    if (automaticos.count(usuario) != 0) return usuario;
  }
  return {};
}

// A maximum of 0 means no upper bound, so such a condition covers any amount.
bool CondicionCubre(const t_Condicion& condicion, std::int64_t centimos) {
  return condicion.iImporteMaximo == 0 || EurosEnCentimos(condicion.iImporteMaximo) >= centimos;
}

// Counts matching pairs, so a name repeated in either list counts more than once.
int CuentaEnLista(const std::vector<std::string>& lista, const std::vector<std::string>& firmantes) {
  int cuenta = 0;
  for (const std::string& f : firmantes)
    for (const std::string& u : lista)
      if (u == f) ++cuenta;
  return cuenta;
}

// Higher levels sign first: a user of level 1 waits for those of level 2. A relation without a
// group waits for that very user; one with a group is settled once the group has its minimum of
// signatures.
std::optional<t_RelUsuarioGrupoAplicacion> FirmantePrevioPendiente(CFicherosAplicacionQZ& flujo,
                                                                    const std::string& aplicacion,
                                                                    const std::string& usuario, int nivel,
                                                                    const std::vector<std::string>& firmantes) {
  for (const t_RelUsuarioGrupoAplicacion& r : qz::perfiles::RelacionesDe(flujo, "", aplicacion)) {
    const std::string otro(Texto(r.szUsuario));
    if (otro == usuario || r.iNivelFirma <= nivel || ExisteEnLista(&firmantes, otro)) continue;
    if (r.szGrupo[0] == '\0') return r;
    bool minimo = false;
    int maximo = -1;
    flujo.NumeroFirmasGrupo(aplicacion, std::string(Texto(r.szGrupo)), firmantes, minimo, maximo);
    if (!minimo) return r;
  }
  return std::nullopt;
}

std::vector<t_RelUsuarioGrupoAplicacion> MiembrosGrupo(CFicherosAplicacionQZ& flujo, const std::string& aplicacion,
                                                      const std::string& grupo) {
  t_RelUsuarioGrupoAplicacion filtro{};
  qz::perfiles::PonTexto(filtro.szGrupo, grupo);
  qz::perfiles::PonTexto(filtro.szAplicacion, aplicacion);
  t_RelUsuarioGrupoAplicacion* lista = nullptr;
  const int n = flujo.LeerRelUsuarioGrupoAplicacion(&filtro, &lista);
  return qz::perfiles::ComoVector(lista, n);
}

// If several users of type 1 match the DN, the first one read is taken; none gives an empty text.
std::string UsuarioRemotoDN(CFicherosAplicacionQZ& flujo, const std::string& dn) {
  t_Usuario filtro{};
  filtro.iTipo = 1;
  filtro.iNumCertificados = 1;
  qz::perfiles::PonTexto(filtro.Certificados[0].szDN, dn);
  t_Usuario* lista = nullptr;
  const int n = flujo.LeerUsuarios(&filtro, &lista);
  std::string alias = n > 0 ? std::string(Texto(lista[0].szAlias)) : std::string();
  std::free(lista);
  return alias;
}

}  // namespace qz::flujo::detalle
