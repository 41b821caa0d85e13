// Queue tests: keys of their own (tests run in parallel), the queues that
// exist, and the scripted queue server qzprueba_contestador.
#pragma once

#include <sys/types.h>
#include <grp.h>
#include <unistd.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/support/cuerpos.h"
#include "tests/support/proceso_fondo.h"

namespace qz::prueba {

// A logical key (1..65535) for this test process; `n` (0..2) tells apart
// the keys of one test. The port is the key + 8000.
int ClavePrueba(int n = 0);
// Whether a queue with this System V key exists, as ipcs would list it.
bool ExisteColaSistema(long clave);
// The key and mode of the queue, or false.
bool ModoColaSistema(long clave, unsigned& modo, unsigned& uid);
// The process that last sent a message to the queue with this key (a
// client's request is on the server's queue once it is that client), or -1.
pid_t UltimoEmisorCola(long clave);
// The reply queue of a client process exists.
bool ExisteColaRespuesta(pid_t pid);
// Its id, or -1.
int ColaRespuesta(pid_t pid);

// What signing servers leave at the port of key `clave` (port = key + 8000)
// once they have ended: its queue, and a lock file in the lock directory of
// whichever user ran a server (with that directory when the server made it,
// see BloqueoPuerto.h). Made before the test starts its servers, it notes
// the lock directories and this port's lock files that are there already;
// Borra (and the end of the object) removes the queue, whoever owns it (a
// server that ran as another account made it), and the port's lock files
// that appeared since, with the lock directories (once empty) that appeared
// since and held one of them or are this user's: a test leaves none on the
// machine, and touches none that it did not make.
class RestosServidor {
 public:
  explicit RestosServidor(int clave);
  ~RestosServidor() { Borra(); }
  RestosServidor(const RestosServidor&) = delete;
  RestosServidor& operator=(const RestosServidor&) = delete;
  void Borra() const;

 private:
  int clave_;
  std::set<std::string> previos_;
};

// The scripted queue server (see tests/support/contestador.cpp for the
// script), running until the object ends.
class Contestador {
 public:
  Contestador(int clave, const std::string& guion);
  ~Contestador();
  Contestador(const Contestador&) = delete;
  Contestador& operator=(const Contestador&) = delete;

  bool Listo() const { return listo_; }
  // The requests it received ("peticion <type> <hex>" lines).
  std::string Registro() const;
  bool EsperaRegistro(const std::string& texto) const;
  ProcesoFondo& Proceso() { return *proceso_; }

 private:
  int clave_;
  std::string directorio_;
  std::unique_ptr<ProcesoFondo> proceso_;
  bool listo_ = false;
};

// An account tool (useradd, userdel, usermod, groupadd, groupdel) run to
// its end with 0: they fail while another one holds the account files
// (other tests make accounts at the same time), and are tried again for a
// few seconds.
bool OrdenCuentas(const std::vector<std::string>& orden);

// A temporary account of this machine (root only: useradd, userdel when the
// object ends), to act as another user against the queues. Before it goes,
// whatever still runs as it is ended and its servers' lock directory
// removed (guarda::AcabaCuenta): stop what the test started as it first.
class CuentaTemporal {
 public:
  explicit CuentaTemporal(const std::string& prefijo);
  ~CuentaTemporal();
  CuentaTemporal(const CuentaTemporal&) = delete;
  CuentaTemporal& operator=(const CuentaTemporal&) = delete;

  bool Creada() const { return creada_; }
  uid_t Uid() const { return uid_; }
  gid_t Gid() const { return gid_; }
  const std::string& Nombre() const { return nombre_; }
  // Runs the body `cuerpo` (QZ_CUERPO) as this account, with the groups
  // the account database gives it, in a fresh run of the test program
  // (EjecutaCuerpo, see cuerpos.h): its code; a run that did not return
  // fails the test.
  int Ejecuta(const std::string& cuerpo, const std::vector<std::string>& argumentos = {},
              std::string* salida = nullptr, const std::string* entrada = nullptr) const {
    return EjecutaCuerpo(Quien(), cuerpo, argumentos, salida, entrada);
  }
  // The body started in the background (LanzaCuerpo): its pid.
  pid_t Lanza(const std::string& cuerpo, const std::vector<std::string>& argumentos = {}, int propio = -1) const {
    return LanzaCuerpo(Quien(), cuerpo, argumentos, propio);
  }
  // The file operations of HaceComo, as this account: Hecho{} (equal to
  // 0), or the number of the first that failed and its errno.
  Hecho Hace(const std::vector<Operacion>& operaciones, const std::string* entrada = nullptr) const {
    return HaceComo(Quien(), operaciones, entrada);
  }
  Identidad Quien() const { return {uid_, gid_, Grupos()}; }
  // Its primary and supplementary groups, as the account database has them now.
  std::vector<gid_t> Grupos() const;

 private:
  std::string nombre_;
  bool creada_ = false;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
};

// A member's link at a free name: `directorio` is laid out as the
// installation's (root's, the member's group, 1775, its parent searchable),
// a file only root reads holds kSoloRoot, and `miembro` puts at `nombre`
// in `directorio` a link to it. The file's path, or "" when a step failed.
inline constexpr const char* kSoloRoot = "SOLO ROOT\n";
std::string EnlaceDeMiembro(const CuentaTemporal& miembro, const std::string& directorio, const std::string& nombre);

// A member's `systemctl` in an installation directory laid out as an
// earlier version did (root's, the member's group, 1775): at that name a
// link to a script of root's beside the directory, which writes the uid it
// runs as into `marca` whatever it is asked. A link to root's own program
// so that only where the link lies can refuse it. False when a step failed.
bool SystemctlDeMiembro(const CuentaTemporal& miembro, const std::string& instalacion, const std::string& marca);

// A temporary group of this machine (root only: groupadd, groupdel when the
// object ends), whose members are added with Anade.
class GrupoTemporal {
 public:
  explicit GrupoTemporal(const std::string& prefijo);
  ~GrupoTemporal();
  GrupoTemporal(const GrupoTemporal&) = delete;
  GrupoTemporal& operator=(const GrupoTemporal&) = delete;

  bool Creado() const { return creado_; }
  gid_t Gid() const { return gid_; }
  const std::string& Nombre() const { return nombre_; }
  bool Anade(const CuentaTemporal& cuenta) const;

 private:
  std::string nombre_;
  bool creado_ = false;
  gid_t gid_ = 0;
};

// `argv` run as the account `cuenta`, as its systemd unit runs a service
// (User=, Group=, its groups, NoNewPrivileges=); the environment is kept.
std::vector<std::string> ComoCuenta(const std::string& cuenta, std::vector<std::string> argv);

// A program of the tests folder (qzprueba_*).
std::string ProgramaPrueba(const std::string& nombre);

}  // namespace qz::prueba
