// The fields of the application dialog and their correspondence with the
// stored application record: the record editing fills the dialog from a
// record and builds the record from what the dialog hands back. Qt-free.
#pragma once

#include <string>
#include <string_view>

#include "core/profiles/PerfilesQZ.h"

namespace qz::admin {

inline constexpr const char* kPropositoFirmar = "Firmar";
inline constexpr const char* kPropositoVerificar = "Verificar firmas";

struct CamposAplicacion {
  int nueva = 0;                    // 1: the name must not exist yet
  std::string dirDatos;             // tab 0
  std::string dirFirmas;            // tab 1
  std::string certificadoCifrado;   // carried, not shown
  std::string dirEnvio;             // tab 2, computed
  std::string dirRechazar;          // tab 3
  std::string plantillaXades;       // tab 4: template (signing) or policy (verifying)
  int comprimir = 0;                // carried
  int cifrar = 0;                   // carried
  int modoEnvio = 0;                // 0 to 5
  std::string importeMaximo;
  std::string proposito;            // "", "Firmar", "Verificar firmas"
  int ordenFirmantes = 0;
  int habilitacionAutomatica = 0;
  int documentoEnFirma = 0;
  std::string email;
  std::string visualizador;         // display name
  std::string procesoPosterior;
  // The store's transfer code, which the dialog never shows: carried
  // unchanged so that saving the application keeps it.
  std::string codigoTransferencia;
  int sinFicheroHabilitacion = 0;   // hidden
  int validacionMancomunada = 0;    // hidden
  int verificaRevocacion = 0;
  int verificaCadena = 0;
  std::string nombre;
  std::string modoFirma;
  int radioHabilitacion = -1;       // 0 "Sí", 1 "No"
  int radioValidacion = -1;         // 0 "Usuarios/Grupos", 1 "Reglas mancomunadas"
};

// The sending mode of the three boxes of the sending page, and back.
int ModoEnvio(bool datos, bool firmas, bool habilitacion);
void CasillasEnvio(int modo, bool& datos, bool& firmas, bool& habilitacion);

// True for the viewers that compute no amount (a maximum amount means
// nothing to them), by their display name.
bool VisorSinImporte(std::string_view visor);

// The dialog's fields of a stored record; the viewer is turned into its
// display name through the store's viewer list.
CamposAplicacion CamposDeAplicacion(const t_Aplicacion& aplicacion, CPerfilesQZ& perfiles);
// The record of the dialog's fields (the viewer's display name turned into
// its command). `anterior`: the stored record being edited, whose
// encryption certificate stays when encryption is off and whose template
// stays for a mode that is not XAdES; null for a new application.
t_Aplicacion AplicacionDeCampos(const CamposAplicacion& campos, CPerfilesQZ& perfiles,
                                const t_Aplicacion* anterior = nullptr);

}  // namespace qz::admin
