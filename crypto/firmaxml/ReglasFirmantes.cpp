// The checks of a signer list against an application's profiles: its groups
// and users without group, or its joint-signature conditions.
#include <string>
#include <string_view>
#include <vector>

#include "crypto/firmaxml/ControlXades.h"
#include "crypto/firmaxml/FirmaXml.h"
#include "platform/ficheros.h"
#include "platform/texto.h"

using qz::perfiles::Texto;

namespace {

constexpr const char* kSuperaMaximo = "Se ha superado el número de firmas permitidas en el grupo. ";
constexpr const char* kNoLlegaMinimo = "No se cumple el número de firmas obligatorias en el grupo. ";
constexpr const char* kFaltanUsuarios = "Hay usuarios que no han firmado. ";
constexpr const char* kFirmanteDesconocido = "Algún firmante no está en perfiles. ";
constexpr const char* kSinReglaMancomunada = "No se cumple ninguna de las reglas mancomunadas. ";
constexpr int kEstadoFallo = 16;

// The values of a DN joined by its own separator: the service and the
// profiles may name an attribute differently ("CN" or "2.5.4.3"), but not
// its value. ", " is the separator when the DN has one, else ",".
std::string ReduceDN(std::string_view dn) {
  std::string_view sep = dn.find(", ") != std::string_view::npos ? ", " : ",";
  std::string r;
  for (std::size_t inicio = 0;;) {
    const std::size_t fin = dn.find(sep, inicio);
    std::string_view rdn = dn.substr(inicio, fin == std::string_view::npos ? std::string_view::npos : fin - inicio);
    if (const std::size_t igual = rdn.find("= "); igual != std::string_view::npos) rdn.remove_prefix(igual + 2);
    else if (const std::size_t igual1 = rdn.find('='); igual1 != std::string_view::npos) rdn.remove_prefix(igual1 + 1);
    r += rdn;
    if (fin == std::string_view::npos) return r;
    r += sep;
    inicio = fin + sep.size();
  }
}

// A signer of the list, with its reduced form computed once.
struct Firmante {
  std::string_view dn;
  std::string reducido;
  bool conocido = false;
};

std::vector<Firmante> Firmantes(const SignerList* lista) {
  std::vector<Firmante> r;
  const int n = lista == nullptr ? 0 : lista->iNumFirmantes;
  for (int i = 0; i < n && i < kMaxFirmantesXades; ++i) {
    const std::string_view dn = Texto(lista->szDN[i]);
    r.push_back({dn, ReduceDN(dn), false});
  }
  return r;
}

bool Coincide(const t_UsuarioXades& usuario, const Firmante& f) {
  const int n = usuario.iNumCertificados < 0 ? 0 : usuario.iNumCertificados > 3 ? 3 : usuario.iNumCertificados;
  for (int i = 0; i < n; ++i) {
    const std::string_view dn = Texto(usuario.Certificados[i].szDN);
    if (dn == f.dn || ReduceDN(dn) == f.reducido) return true;
  }
  return false;
}

bool CoincideAlguno(const t_UsuarioXades* usuarios, int n, const Firmante& f) {
  for (int i = 0; usuarios != nullptr && i < n; ++i)
    if (Coincide(usuarios[i], f)) return true;
  return false;
}

std::string Linea(char marca, std::string_view dn) {
  std::string r = "\n";
  r += marca;
  r += ' ';
  r += dn;
  return r;
}

std::string Nombrado(std::string_view nombre, const char* texto) {
  return qz::texto::FormatoC("\"%.*s\": %s", int(nombre.size()), nombre.data(), texto);
}

// Writes the control file of a check and hands the rule texts to the
// caller. 1 when no rule text was produced.
int Concluye(std::string_view fichero, const char* dirControl, const char* marca, const std::string& cabecera,
             const std::string& reglas, const std::string& cuerpo, char* mensaje) {
  const bool falla = !reglas.empty();
  qz::firmaxml::AnadeMensaje(mensaje, reglas);
  const std::string control = qz::firmaxml::EstadoControl(falla ? kEstadoFallo : 0) + (falla ? cabecera + reglas : "") + cuerpo;
  const std::string ruta = qz::firmaxml::RutaControl(dirControl == nullptr ? "" : dirControl,
                                                      qz::ficheros::NombreDeRuta(fichero), marca == nullptr ? "" : marca);
  qz::firmaxml::EscribeControl(ruta, control);
  return falla ? 0 : 1;
}

}  // namespace

int VerificaFirmantesXades(const t_VerificacionGrupos* v, const SignerList* lista, const char* dirControl,
                           const char* marca, char* mensaje) {
  std::vector<Firmante> firmantes = Firmantes(lista);
  std::string reglas;
  std::string lineas;
  auto reconoce = [&](Firmante& f) {
    if (f.conocido) return;
    f.conocido = true;
    lineas += Linea('S', f.dn);
  };

  // Each group counts its own signers against its limits; a signer who is in
  // two groups counts for both, but is listed once.
  for (int g = 0; v->pGrupos != nullptr && g < v->iNumGrupos; ++g) {
    const t_GrupoXades& grupo = v->pGrupos[g];
    int cuenta = 0;
    for (Firmante& f : firmantes) {
      if (!CoincideAlguno(grupo.pUsuarios, grupo.iNumUsuarios, f)) continue;
      ++cuenta;
      reconoce(f);
    }
    const std::string_view nombre = Texto(grupo.szNombre);
    if (grupo.iMaximo > 0 && cuenta > grupo.iMaximo) reglas += Nombrado(nombre, kSuperaMaximo);
    if (grupo.iMinimo > 0 && cuenta < grupo.iMinimo) reglas += Nombrado(nombre, kNoLlegaMinimo);
  }

  // Every user without group must have signed, whoever else did.
  bool faltaUsuario = false;
  for (int u = 0; v->pUsuarios != nullptr && u < v->iNumUsuarios; ++u) {
    bool firmado = false;
    for (Firmante& f : firmantes) {
      if (!Coincide(v->pUsuarios[u], f)) continue;
      firmado = true;
      reconoce(f);
    }
    faltaUsuario = faltaUsuario || !firmado;
  }
  if (faltaUsuario) reglas += kFaltanUsuarios;

  std::string desconocidos;
  for (const Firmante& f : firmantes)
    if (!f.conocido) desconocidos += Linea('N', f.dn);
  if (!desconocidos.empty()) reglas += kFirmanteDesconocido;

  const std::string_view aplicacion = Texto(v->szAplicacion);
  return Concluye(Texto(v->szFichero), dirControl, marca, std::string(aplicacion) + ": ", reglas,
                  lineas + desconocidos + "\n", mensaje);
}

int VerificaFirmantesMancomunadaXades(const t_VerificacionMancomunada* v, double importe, const SignerList* lista,
                                      const char* dirControl, const char* marca, char* mensaje) {
  std::vector<Firmante> firmantes = Firmantes(lista);
  std::string reglas;
  std::string lineas;
  bool alguno = false;
  bool desconocido = false;
  for (Firmante& f : firmantes) {
    f.conocido = CoincideAlguno(v->pUsuarios, v->iNumUsuarios, f);
    lineas += Linea(f.conocido ? 'S' : 'N', f.dn);
    alguno = alguno || f.conocido;
    desconocido = desconocido || !f.conocido;
  }
  if (desconocido) reglas += kFirmanteDesconocido;

  // The first condition that applies to this amount and gathers enough of
  // its own users among the known signers is met.
  bool cumplida = false;
  for (int c = 0; v->pCondiciones != nullptr && alguno && !cumplida && c < v->iNumCondiciones; ++c) {
    const t_CondicionXades& cond = v->pCondiciones[c];
    const bool aplica = static_cast<int>(firmantes.size()) >= cond.iFirmas &&
                        (cond.iImporteMaximo == 0 || cond.iImporteMaximo >= importe) && cond.iNumUsuarios >= 1;
    if (!aplica) continue;
    int cuenta = 0;
    for (int u = 0; cond.pUsuarios != nullptr && u < cond.iNumUsuarios; ++u) {
      for (const Firmante& f : firmantes) {
        if (f.conocido && Coincide(cond.pUsuarios[u], f)) {
          ++cuenta;
          break;
        }
      }
    }
    cumplida = cuenta >= cond.iFirmas;
  }
  if (!cumplida) reglas += Nombrado(Texto(v->szAplicacion), kSinReglaMancomunada);

  std::string cuerpo = lineas + "\n";
  if (importe != 0) cuerpo += qz::texto::FormatoC("I %.2f", importe);
  return Concluye(Texto(v->szFichero), dirControl, marca, "", reglas, cuerpo, mensaje);
}
