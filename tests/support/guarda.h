// What a test process makes on the machine that would outlive it (root's
// temporary accounts and groups, the processes it starts, its temporary
// trees) is noted to a guard of its own (qzprueba_guarda), a process in
// another session that outlives it: when the test process ends without
// saying it ends by itself (a crash, a signal, a kill -9), the guard
// removes what is still noted. The fixtures note what they make before
// they make it and unnote it once they have removed it themselves.
#pragma once

#include <sys/types.h>

#include <string>

namespace qz::prueba::guarda {

// Starts the guard of this process (the test main, before the tests).
void Arranca();
// This process ends by itself: the guard ends without removing anything.
void Termina();

void Anota(const std::string& tipo, const std::string& valor);
void Quita(const std::string& tipo, const std::string& valor);
// A process this one started, named by its id and its start time, so that
// another process that gets its id later is never taken for it.
std::string Proceso(pid_t pid);
// Its start time (field 22 of /proc/PID/stat), or empty when it is gone.
std::string InicioProceso(const std::string& pid);

// What must go before a temporary account does (the fixtures and the guard
// call it before userdel): every process that runs as `uid` (its real,
// effective or saved user: a server, a service, their workers) is killed
// and waited for until none is left, and then the lock directory its
// signing servers made (/tmp/quillexqz-UID, see server/BloqueoPuerto.h) is
// removed with the locks in it. The system gives a freed number to the next
// account it makes: a directory left behind would be that account's, and a
// test that finds it there takes it for one it did not make and leaves it.
void AcabaCuenta(uid_t uid);

}  // namespace qz::prueba::guarda
