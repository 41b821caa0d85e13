// Pieces the state rules share (not part of the class): amounts in cents,
// the signers' amount limits, the automatic signer, joint-signature
// conditions and the signing order by level.
//
// Amounts arrive as the totals library gives them: the amount in euros,
// -1 when the file could not be read as the application's norm, -100 when
// the application's viewer gives no total. They are compared in whole
// cents, so 1000.75 is more than 1000 however the double holds it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/profiles/RegistrosPerfiles.h"

class CFicherosAplicacionQZ;

namespace qz::flujo::detalle {

// An amount in cents (rounded to the nearest cent).
std::int64_t Centimos(double importe);
// The amount of a file that could not be totalled (-1).
bool ImporteIlegible(double importe);
// The amount of a file whose viewer gives no total (-100).
bool ImporteSinTotal(double importe);

// A signer's amount limit against a file's amount, decided by the first
// limit text that is not empty: the relation's (read as a whole number,
// leading digits only: over it when the limit is below the amount), else
// the application's (over it when the amount cut to whole euros is above
// the limit). An amount of 0 is not checked.
enum class Limite { Ninguno, Dentro, Superado, ImporteIlegible };
Limite CompruebaLimite(double importe, const t_RelUsuarioGrupoAplicacion& relacion, const t_Aplicacion& aplicacion);

// The limit texts of a relation or an application in cents: the
// relation's read as a whole number, the application's as a decimal
// number (both as the C runtime reads them, without the locale).
std::int64_t LimiteRelacion(const t_RelUsuarioGrupoAplicacion& relacion);
std::int64_t LimiteAplicacion(const t_Aplicacion& aplicacion);

// The application's automatic signer: the first user of type 3 among its
// relations, in file order; empty when it has none.
std::string FirmanteAutomatico(CFicherosAplicacionQZ& flujo, const std::string& aplicacion);

// A condition with a maximum amount covers amounts up to it (in cents); one
// without (0) covers every amount.
bool CondicionCubre(const t_Condicion& condicion, std::int64_t centimos);
// How many (signer, listed user) pairs have equal names: a signer listed
// twice counts twice.
int CuentaEnLista(const std::vector<std::string>& lista, const std::vector<std::string>& firmantes);

// The signing order: the first relation of the application, in file order,
// of a user other than `usuario` who has not signed, whose level is above
// `nivel` and who must sign first: he has no group, or his group has not
// reached its minimum among the signers (a group without its record never
// has). Nothing when nobody is pending.
std::optional<t_RelUsuarioGrupoAplicacion> FirmantePrevioPendiente(CFicherosAplicacionQZ& flujo,
                                                                    const std::string& aplicacion,
                                                                    const std::string& usuario, int nivel,
                                                                    const std::vector<std::string>& firmantes);

// The relations of a group of the application (its members), in file order.
std::vector<t_RelUsuarioGrupoAplicacion> MiembrosGrupo(CFicherosAplicacionQZ& flujo, const std::string& aplicacion,
                                                      const std::string& grupo);

// The remote user (type 1) holding a certificate with this subject DN,
// first in the profile file's order; empty when none does.
std::string UsuarioRemotoDN(CFicherosAplicacionQZ& flujo, const std::string& dn);

}  // namespace qz::flujo::detalle
