// Applications of the profile store.
#include <cstddef>
#include <cstdlib>
#include <string>

#include "core/profiles/PerfilesQZ.h"
#include "core/profiles/RanurasPerfiles.h"
#include "platform/mensajes.h"
#include "platform/texto.h"

using qz::perfiles::Fichero;
using qz::perfiles::PonTexto;
using qz::perfiles::Texto;

namespace {

// Applications are stored records that groups, user relations and conditions refer to by name
// alone, as text, so a rename, a deletion or a copy has to visit each of those files as well. The
// applications file is changed first and the others follow one at a time. Lookups combine a name,
// where empty means any, with a direction selector, and pass both to the shared record helpers as
// a predicate. The small functions at the end work on one record in memory and touch no file.
constexpr int kSentidoCualquiera = 11;
constexpr int kSoloVerificacion = 7;
constexpr int kSoloFirma = 9;
constexpr int kFirma = 3;
constexpr int kVerificacion = 4;

// Both values are bits of the same field, so they combine: 3 holds both checks and 0 neither.
constexpr int kVerificaCRL = 1;
constexpr int kVerificaCA = 2;

// Selectors 7 and 9 each stand for one stored direction: 7 accepts a record holding 4, and 9 one
// holding 3. Any selector without a case is compared literally, so a zeroed filter accepts only
// direction 0, and a caller that wants every record must set 11.
bool PasaSentido(int selector, int sentido) {
  switch (selector) {
    case kSentidoCualquiera: return true;
    case kSoloVerificacion: return sentido == kVerificacion;
    case kSoloFirma: return sentido == kFirma;
    default: return selector == sentido;
  }
}

// The key match for changing and deleting. Unlike in PasaSentido, only 11 is a selector here: a 7
// or a 9 is compared with the stored direction as it stands.
bool CoincideClave(const t_Aplicacion& clave, const t_Aplicacion& r) {
  return (clave.iSentido == kSentidoCualquiera || clave.iSentido == r.iSentido) &&
         qz::perfiles::VacioOIgual(clave.szNombre, r.szNombre);
}

// substr stops at the end of a short text, so an empty mode or one under six characters compares
// unequal and needs no length test.
bool EsModoXades(std::string_view modo) { return modo.substr(0, 6) == "XADES_"; }

// Signing and verification swap, also from the directions of the older
// layouts (6 signing, 8 verification).
bool CambiaSentido(int antes, int despues) {
  return (antes == 3 && despues == 4) || (antes == 4 && despues == 3) || (antes == 8 && despues == 4) ||
         (antes == 6 && despues == 3);
}

// The fields are zeroed to their full size, so no remnant of the old text goes to disk behind an
// empty string.
void VaciaCamposXades(t_RelUsuarioGrupoAplicacion& r) {
  std::memset(r.szCiudadXades, 0, sizeof r.szCiudadXades);
  std::memset(r.szProvinciaXades, 0, sizeof r.szProvinciaXades);
  std::memset(r.szCodigoPostalXades, 0, sizeof r.szCodigoPostalXades);
  std::memset(r.szPaisXades, 0, sizeof r.szPaisXades);
  std::memset(r.szRolFirmanteXades, 0, sizeof r.szRolFirmanteXades);
  std::memset(r.szCompromisoXades, 0, sizeof r.szCompromisoXades);
}

// The viewer a user keeps when the application's viewer changes: "none"
// stays; a variant of the SEPA 34-14 viewer or of the ISO 20022 transfers
// viewer stays when the application keeps that family, else it becomes the
// family's main viewer; anything else follows the application.
std::string VisualizadorDeUsuario(std::string_view delUsuario, std::string_view deAplicacion) {
  static constexpr std::string_view kNinguno = "<Ninguno>";
  static constexpr std::string_view kSepa = "VisorTransferenciasSepa";
  static constexpr std::string_view kXml = "java -jar XmlAbonos";
  if (delUsuario == kNinguno) return std::string(delUsuario);
  // This family is recognised at the start of the command, the next one anywhere in it. With the
  // application on "VisorTransferenciasSepa.exe", a user on "VisorTransferenciasSepa2.exe" keeps
  // it, while one on "otro.exe" or on nothing gets the main viewer.
  if (deAplicacion.substr(0, kSepa.size()) == kSepa)
    return delUsuario.substr(0, kSepa.size()) == kSepa ? std::string(delUsuario) : "VisorTransferenciasSepa.exe";
  if (deAplicacion.find(kXml) != std::string_view::npos)
    return delUsuario.find(kXml) != std::string_view::npos ? std::string(delUsuario) : "java -jar XmlAbonos.jar";
  return std::string(deAplicacion);
}

// Every occurrence of `buscado` replaced by `nuevo`; false when the result
// does not fit the field.
template <std::size_t N>
bool ReemplazaEnCampo(char (&campo)[N], const std::string& buscado, const std::string& nuevo) {
  // An empty text is found at every position, so the loop below would never end.
  if (buscado.empty()) return true;
  std::string texto(Texto(campo));
  // The search resumes behind the inserted text, so a new name that contains the old one is not
  // replaced again: with "A" to "A2", "/A/A" becomes "/A2/A" and then "/A2/A2".
  for (std::size_t p = texto.find(buscado); p != std::string::npos; p = texto.find(buscado, p + nuevo.size()))
    texto.replace(p, buscado.size(), nuevo);
  // The field also holds the terminating zero, so N - 1 characters are the most that fit. On false
  // the field has not been touched.
  if (texto.size() >= N) return false;
  PonTexto(campo, texto);
  return true;
}

}  // namespace

int CPerfilesQZ::LeerAplicaciones(const t_Aplicacion* filtro, t_Aplicacion** out) {
  t_Aplicacion f{};
  // A null filter must set the selector explicitly: the zeroed record alone would ask for
  // direction 0.
  if (filtro != nullptr)
    f = *filtro;
  else
    f.iSentido = kSentidoCualquiera;
  const std::string ruta = qz::perfiles::RutaDe(*this, Fichero::Aplicaciones);
  return qz::perfiles::LeeVivos<t_Aplicacion>(
      ruta, qz::perfiles::SiNoAbre::Informa,
      [&](const t_Aplicacion& a) {
        return PasaSentido(f.iSentido, a.iSentido) && qz::perfiles::VacioOIgual(f.szNombre, a.szNombre);
      },
      out, {offsetof(t_Aplicacion, szNombre), sizeof f.szNombre, Texto(f.szNombre)});
}

int CPerfilesQZ::LeerAplicacion(const char* nombre, t_Aplicacion* out) {
  // A name too long for the field can belong to no record; cut to fit, it could find a different
  // application.
  if (!qz::perfiles::CabeEnCampo(nombre, sizeof(t_Aplicacion::szNombre))) return 0;
  t_Aplicacion filtro{};
  filtro.iSentido = kSentidoCualquiera;
  PonTexto(filtro.szNombre, nombre ? nombre : "");
  t_Aplicacion* lista = nullptr;
  // This relies on PrimeroDe taking the list by reference: the call that fills it is another
  // argument of the same call, and their order of evaluation is not fixed.
  return qz::perfiles::PrimeroDe(lista, LeerAplicaciones(&filtro, &lista), out);
}

int CPerfilesQZ::InsertarAplicacion(const t_Aplicacion* aplicacion, bool agregar) {
  if (aplicacion == nullptr) return -3;
  const std::string nombre(Texto(aplicacion->szNombre));
  // The duplicate test ignores the direction, so a signing and a verification application cannot
  // share a name. The flag is negated because the helper is told whether to reuse a free slot, the
  // opposite of agregar.
  return qz::perfiles::InsertaRegistroUnico(
      qz::perfiles::RutaDe(*this, Fichero::Aplicaciones), *aplicacion, !agregar, nombre,
      qz::perfiles::SiNoAbre::Informa, [&](const t_Aplicacion& a) { return Texto(a.szNombre) == nombre; }, -5);
}

// Works in two phases: the application's own record is checked and replaced first, then the files
// that name it are rewritten. despues is input and output, since a refused direction change puts
// old values back into it, and the second phase reads it afterwards.
void CPerfilesQZ::ModificarAplicacion(const t_Aplicacion* antes, t_Aplicacion* despues) {
  if (antes == nullptr || despues == nullptr) return;
  const std::string ruta = qz::perfiles::RutaDe(*this, Fichero::Aplicaciones);
  std::string nombreAntes(Texto(antes->szNombre));
  {
    // The inner block ends the life of fichero before the other files are rewritten.
    qz::perfiles::FicheroEnUso fichero(Fichero::Aplicaciones);
    // A failure here ends the whole change, so the other files are not moved to a name that was
    // never written.
    if (!fichero.Abre(ruta, false)) return;

    // The check and its box come before BloqueaYLee, so the file is not kept locked while the box
    // waits for the user.
    if (CambiaSentido(antes->iSentido, despues->iSentido)) {
      if (!qz::perfiles::RelacionesDe(*this, "", nombreAntes).empty()) {
        qz::CuadroMensaje("No se puede modificar el sentido de la aplicación porque tiene usuarios asociados.",
                          qz::TipoMensaje::Stop);
        despues->iSentido = antes->iSentido;
        std::memcpy(despues->szDirEnvio, antes->szDirEnvio, sizeof despues->szDirEnvio);
        despues->iModoEnvio = antes->iModoEnvio;
        std::memcpy(despues->szDirRechazados, antes->szDirRechazados, sizeof despues->szDirRechazados);
        std::memcpy(despues->szPlantillaXades, antes->szPlantillaXades, sizeof despues->szPlantillaXades);
        despues->iCoordinacionFirmantes = antes->iCoordinacionFirmantes;
      }
    }

    if (!fichero.BloqueaYLee()) return;
    const long long i = qz::perfiles::BuscaPrimera<t_Aplicacion>(
        fichero, [&](const t_Aplicacion& r) { return CoincideClave(*antes, r); });
    // Finding no record does not stop the method: when antes has a name, the other files are still
    // brought to the new one.
    if (i >= 0) {
      // This points into the data held by fichero, so the stored name and code are copied out
      // before the slot is overwritten.
      const auto* guardada = reinterpret_cast<const t_Aplicacion*>(fichero.Ranura(static_cast<std::size_t>(i)));
      if (nombreAntes.empty()) nombreAntes = Texto(guardada->szNombre);
      // The code is completed in a copy, so despues goes back to the caller without it.
      t_Aplicacion escrita = *despues;
      // The transfer code is set by the migration and read by the server;
      // the editors never show it and hand it back empty. Kept unless the
      // caller gives a code of its own.
      if (escrita.szCodigoTransferencia[0] == '\0')
        std::memcpy(escrita.szCodigoTransferencia, guardada->szCodigoTransferencia,
                    sizeof escrita.szCodigoTransferencia);
      fichero.EscribeRegistro(static_cast<std::size_t>(i), &escrita);
    }
  }

  // With no name there is no application to follow into the other files.
  if (nombreAntes.empty()) return;
  const std::string nombreDespues(Texto(despues->szNombre));
  const bool renombrada = nombreAntes != nombreDespues;

  if (renombrada)
    qz::perfiles::RenombraAplicacion<t_RelGrupoAplicacion>(qz::perfiles::RutaDe(*this, Fichero::Grupos), nombreAntes,
                                                           nombreDespues);

  const std::string visualizador(Texto(despues->szVisualizador));
  // A rename and a viewer change share one pass over the relations, and either is enough to start
  // it.
  if (renombrada || Texto(antes->szVisualizador) != visualizador) {
    // XAdES details make sense only for a signing application in a XADES_ mode; in any other case
    // the pass clears them in each relation of the application.
    const bool xades = despues->iSentido == kFirma && EsModoXades(Texto(despues->szModoFirma));
    qz::perfiles::ReescribeVivos<t_RelUsuarioGrupoAplicacion>(
        qz::perfiles::RutaDe(*this, Fichero::Relaciones), [&](t_RelUsuarioGrupoAplicacion& r) {
          if (Texto(r.szAplicacion) != nombreAntes) return false;
          PonTexto(r.szAplicacion, nombreDespues);
          if (!xades) VaciaCamposXades(r);
          PonTexto(r.szVisualizador, VisualizadorDeUsuario(Texto(r.szVisualizador), visualizador));
          return true;
        });
  }

  // The conditions follow the name (rewriting them under an unchanged name
  // would write the same bytes).
  if (renombrada)
    qz::perfiles::RenombraAplicacion<t_Condicion>(qz::perfiles::RutaDe(*this, Fichero::Condiciones), nombreAntes,
                                                  nombreDespues);
}

// When no record matches but the key has a name, the cleanup still runs, so a repeated call
// removes what an earlier one left behind.
void CPerfilesQZ::EliminarAplicacion(const t_Aplicacion* aplicacion) {
  if (aplicacion == nullptr) return;
  std::string nombre(Texto(aplicacion->szNombre));
  {
    const std::string ruta = qz::perfiles::RutaDe(*this, Fichero::Aplicaciones);
    qz::perfiles::FicheroEnUso fichero(Fichero::Aplicaciones);
    if (!fichero.AbreParaCambiar(ruta)) return;
    const long long i = qz::perfiles::BuscaPrimera<t_Aplicacion>(
        fichero, [&](const t_Aplicacion& r) { return CoincideClave(*aplicacion, r); });
    if (i >= 0) {
      // The stored name replaces the key's, because a key without a name matches by direction
      // alone and the cleanup needs the real name.
      nombre = Texto(reinterpret_cast<const t_Aplicacion*>(fichero.Ranura(static_cast<std::size_t>(i)))->szNombre);
      fichero.MarcaBorrada(static_cast<std::size_t>(i));
    }
  }
  // An empty name as a filter would take the relations and groups of every
  // application.
  if (nombre.empty()) return;

  // The loop walks a copy of the relations, so deleting from the file does not disturb it. With
  // the application already marked deleted, the step that would take each user out of its
  // conditions no longer finds that record; the conditions are deleted whole below.
  for (const t_RelUsuarioGrupoAplicacion& r : qz::perfiles::RelacionesDe(*this, "", nombre))
    EliminarRelUsuarioGrupoAplicacion(&r);

  // Groups go after the relations, so no members are left to move out of them.
  for (const t_RelGrupoAplicacion& g : qz::perfiles::GruposDe(*this, nombre)) {
    qz::CuadroMensaje(qz::texto::FormatoC("Eliminando la relación grupo-aplicación:\n \"%s-%s\"...",
                                          std::string(Texto(g.szGrupo)).c_str(),
                                          std::string(Texto(g.szAplicacion)).c_str()),
                      qz::TipoMensaje::Informacion);
    EliminarRelGrupoAplicacion(&g);
  }

  t_Condicion* condiciones = nullptr;
  const int nCondiciones = LeerCondicionesAplicacion(nombre.c_str(), &condiciones);
  for (int k = 0; k < nCondiciones; ++k) EliminarCondicion(&condiciones[k]);
  std::free(condiciones);
}

// The result 1 answers for the application's own insertion; the results of the later inserts do
// not change it.
int CPerfilesQZ::AltaCopiaAplicacion(const char* nueva, const char* origen) {
  if (nueva == nullptr || origen == nullptr) return 0;
  t_Aplicacion fuente;
  if (LeerAplicacion(origen, &fuente) != 1) return 0;
  t_Aplicacion existente;
  if (LeerAplicacion(nueva, &existente) == 1) {
    qz::CuadroMensaje(std::string("La aplicación ") + nueva + " ya existe.", qz::TipoMensaje::Informacion);
    return 0;
  }
  const std::string nombreNuevo(nueva);
  const std::string nombreFuente(Texto(fuente.szNombre));
  // The lookup above also gives 0 for a name that is too long, so "not found" does not prove that
  // it fits.
  if (nombreNuevo.size() >= sizeof fuente.szNombre) return 0;

  // A path that would no longer fit once renamed is not cut: the copy is
  // refused, and the caller reports it.
  t_Aplicacion copia = fuente;
  PonTexto(copia.szNombre, nombreNuevo);
  // With "NOMINA" copied as "PAGOS", "/envios/NOMINA/out" becomes "/envios/PAGOS/out". Only these
  // two fields are adapted; the other paths are copied unchanged.
  if (!ReemplazaEnCampo(copia.szDirEnvio, nombreFuente, nombreNuevo) ||
      !ReemplazaEnCampo(copia.szProcesoPosterior, nombreFuente, nombreNuevo))
    return 0;
  if (InsertarAplicacion(&copia, false) != 1) return 0;

  const bool xades = EsModoXades(Texto(fuente.szModoFirma));
  for (t_RelUsuarioGrupoAplicacion r : qz::perfiles::RelacionesDe(*this, "", nombreFuente)) {
    PonTexto(r.szAplicacion, nombreNuevo);
    if (!xades) VaciaCamposXades(r);
    InsertarRelUsuarioGrupoAplicacion(&r, false);
  }
  for (t_RelGrupoAplicacion g : qz::perfiles::GruposDe(*this, nombreFuente)) {
    PonTexto(g.szAplicacion, nombreNuevo);
    // A group with contradictory limits is copied too, since -8 is returned after it has been
    // written.
    InsertarRelGrupoAplicacion(&g, false);
  }

  t_Condicion* condiciones = nullptr;
  const int nCondiciones = LeerCondicionesAplicacion(nombreFuente.c_str(), &condiciones);
  for (int k = 0; k < nCondiciones; ++k) {
    t_Condicion c = condiciones[k];
    PonTexto(c.szAplicacion, nombreNuevo);
    InsertarCondicion(&c);
  }
  std::free(condiciones);
  return 1;
}

int CPerfilesQZ::AplicacionMancomunada(const t_Aplicacion* a) { return a != nullptr && a->iCoordinacionFirmantes >= 2; }

int CPerfilesQZ::DameAplicacionAttached(const t_Aplicacion* a) { return a != nullptr && a->iAttached == 1; }

int CPerfilesQZ::DameAplicacionAttachedUnFichero(const t_Aplicacion* a) { return a != nullptr && a->iAttached == 2; }

// The values are compared, not masked, so one outside 0 to 3 answers 0 even if its low bit is set,
// as 5 would.
int CPerfilesQZ::DameVerificarCRL(const t_Aplicacion* a) {
  return a != nullptr && (a->iVerificaCertificados == 1 || a->iVerificaCertificados == 3);
}

int CPerfilesQZ::DameVerificarCA(const t_Aplicacion* a) {
  return a != nullptr && (a->iVerificaCertificados == 2 || a->iVerificaCertificados == 3);
}

namespace {

// Sets or clears one bit of a check field that holds 0 to 3; any other
// value is not a bit set this code knows, and stays.
void PonBitVerificacion(t_Aplicacion* a, int bit, int activar) {
  if (a == nullptr) return;
  const int v = a->iVerificaCertificados;
  if (v < 0 || v > 3) return;
  // From 3, clearing bit 1 leaves 2; from 1, setting bit 2 gives 3. The other check keeps its
  // state either way.
  a->iVerificaCertificados = activar ? (v | bit) : (v & ~bit);
}

}  // namespace

void CPerfilesQZ::PonVerificarCRL(t_Aplicacion* a, int activar) { PonBitVerificacion(a, kVerificaCRL, activar); }

void CPerfilesQZ::PonVerificarCA(t_Aplicacion* a, int activar) { PonBitVerificacion(a, kVerificaCA, activar); }

void CPerfilesQZ::PonAplicacionAttached(t_Aplicacion*, int) {}

void CPerfilesQZ::PonAplicacionAttachedUnFichero(t_Aplicacion*, int) {}

void CPerfilesQZ::PonAplicacionMancomunada(t_Aplicacion*, int) {}
