// The periodic worker of the server: automatic first signature, automatic
// enabling, and the available-files notices.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "core/profiles/RegistrosPerfiles.h"

// The worker loop; returns on a failure that keeps it from working (0: a
// share that is not mounted, a configuration it cannot read), or with 1
// when it has nothing to do (no signer exists, its work is not configured).
int HiloActuacionesPeriodicas();
// What every cycle of the worker does, read once when it starts.
struct TareasPeriodicas {
  std::vector<t_Usuario> usuarios;  // the users of type 0 and 3
  bool xades = false;               // one of them signs an XAdES application
  int primeraFirma = 0;             // automatic first signatures on
  int avisos = 0;                   // available-files notices on
};
// Cycle j (from 0) of the worker: every 10th reconnects the file servers
// (false when that fails: the worker ends) and starts the verification
// cache afresh; then the automatic signers sign and the local signers get
// their notices. The server's workflow objects use the verification cache,
// whatever the registry says: a cycle with nothing changed checks no
// signature again.
bool CicloActuacionesPeriodicas(long j, const TareasPeriodicas& tareas);
void FirmaAutomaticaUsuario(t_Usuario usuario, char modo, int avisos);
// Enables the application the automatic signer has just signed, with the
// identity of certificate `certificado` that has the serial number `serie`
// (the one that signed).
void HabilitacionAutomatica(t_Usuario usuario, const char* aplicacion, int certificado, const std::string& serie);
void EnviaAvisoFicherosDisponibles(t_Usuario usuario, char modo);

// Whether the profiles may be acted on (qz::perfiles::PerfilesDeConfianza):
// when not, the refusal goes to the server's log and the secure log (once,
// until the reason changes) and nothing is signed, moved or run.
// `motivo`, when given, gets the refusal.
bool PerfilesFiablesServidor(std::string* motivo = nullptr);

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
