// The periodic worker of the server: automatic first signature, automatic
// enabling, and the available-files notices.
#pragma once

#include <mutex>
#include <vector>

#include "core/profiles/RegistrosPerfiles.h"

// The worker loop; returns on a fatal condition (0), or 1 when no signer
// exists.
int HiloActuacionesPeriodicas();
void FirmaAutomaticaUsuario(t_Usuario usuario, char modo, int avisos);
void HabilitacionAutomatica(t_Usuario usuario, const char* aplicacion, int certificado);
void EnviaAvisoFicherosDisponibles(t_Usuario usuario, char modo);

// The users of type 0 and 3, in profile order.
std::vector<t_Usuario> UsuariosLocales();
// Whether one of these users is related to an application in an XAdES mode.
bool HayAplicacionXades(const std::vector<t_Usuario>& usuarios);

// Markers in the profiles directory: "<nombre>.aviso".
bool ExisteMarcaAviso(const char* nombre);
void BorraMarcaAviso(const char* nombre);
bool CreaMarcaAviso(const char* nombre);

// Serialises the notices (markers and "smtpAvisos.out") between the
// request thread and the worker.
std::mutex& MutexAvisos();

// The cycle in milliseconds: registry value "CicloServidor", 15000 by
// default.
int CicloServidorMs();
