// What ConsolaFirmas hands to libFirmaXml: the request of one signature or
// one verification, and the profile views the signer checks read (the
// application's groups, or its joint-signature conditions, and its users).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/profiles/PerfilesQZ.h"
#include "crypto/firmaxml/FirmaXml.h"
#include "tools/ConsolaFirmas/FlujoConsola.h"

namespace qz::consolafirmas {

// The signature kind of an application's signature mode.
std::uint8_t TipoFirma(std::string_view modo);
// The kinds whose signature file carries the data.
bool TipoConDatos(std::uint8_t tipo);

// One request, its signer entry and the paths of the run.
struct PeticionPreparada {
  t_PeticionXades peticion{};
  t_FirmanteXades firmante{};
  std::string rutaDatos;  // the data file of the file being validated
  int errorDirControl = 0;  // why the control directory cannot be written in (errno), or 0
  bool dirControlCreado = false;  // this run made the control directory
};

// Verification of the file name F of the application (a signature file, or
// the data file whose signature is meant). marca may be empty.
void PreparaPeticionVerificacion(FlujoConsola& flujo, const t_Aplicacion& a, const std::string& fichero,
                                 const std::string& marca, PeticionPreparada& p);
// Signature of the file F (a data file, or an existing signature file that
// gets one more signature) by the user of the relation.
void PreparaPeticionFirma(FlujoConsola& flujo, const t_Aplicacion& a, const t_RelUsuarioGrupoAplicacion& relacion,
                          const std::string& fichero, const std::string& dn, const std::string& dnContrafirma,
                          PeticionPreparada& p);

// A call that got no answer leaves nothing in the control directory: the
// directory itself goes again when this run made it and it is still empty
// (another run's files keep it).
void QuitaDirControlCreado(const PeticionPreparada& p);

// The profile views of a validation run, built once.
class ParametrosPerfiles {
 public:
  ParametrosPerfiles(CPerfilesQZ& perfiles, FlujoConsola& flujo, const t_Aplicacion& aplicacion);

  bool Mancomunada() const { return mancomunada_; }
  // The group check of one signature file; mensaje gets the failing rules.
  void VerificaGrupos(const std::string& firma, const SignerList& firmantes, const std::string& dirControl,
                      const std::string& marca, char* mensaje);
  // The joint-signature check for a file of that total (dameTotales' value).
  void VerificaMancomunada(const std::string& firma, double total, const SignerList& firmantes,
                           const std::string& dirControl, const std::string& marca, char* mensaje);
  // Some condition is limited by amount: the check needs the file's total.
  bool NecesitaTotal() const;

 private:
  std::vector<t_UsuarioXades> Usuarios(const std::vector<std::string>& nombres, bool omiteInexistentes);
  std::vector<t_UsuarioXades> UsuariosAplicacion(bool soloSinGrupo, bool omiteInexistentes);

  CPerfilesQZ& perfiles_;
  t_Aplicacion aplicacion_;
  bool mancomunada_;
  std::string dirFirmas_;
  // Owners of what the views point into.
  std::vector<std::vector<t_UsuarioXades>> miembros_;
  std::vector<t_UsuarioXades> usuarios_;
  std::vector<t_GrupoXades> grupos_;
  std::vector<t_CondicionXades> condiciones_;
  std::unique_ptr<t_VerificacionGrupos> vistaGrupos_;
  std::unique_ptr<t_VerificacionMancomunada> vistaMancomunada_;
};

}  // namespace qz::consolafirmas
