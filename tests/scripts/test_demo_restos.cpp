// scripts/demo-restos.sh: what the demo's signing servers leave at their
// ports, removed when a step ends. A step as the demo's are written (set -e,
// the removal in its exit trap) runs a real servidorqz beside the stale
// locks another server left: root's own, of another port or of the same
// one, and another user's of the same port. The step ends 0, and of all the
// locks only the one its server made is gone.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/proceso.h"
#include "server/BloqueoPuerto.h"
#include "tests/core/profiles/perfiles_prueba.h"
#include "tests/support/colas_prueba.h"
#include "tests/support/instalacion.h"

namespace {

using namespace qz::prueba;

bool Existe(const std::string& ruta) {
  struct stat st {};
  return ::lstat(ruta.c_str(), &st) == 0;
}

// An empty lock file, as a server leaves it.
bool Bloqueo(const std::string& ruta) {
  const int fd = ::open(ruta.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// A lock directory as a server makes it (0700); true when this call made it.
bool Directorio(const std::string& ruta) { return ::mkdir(ruta.c_str(), 0700) == 0; }

// A demo step that starts servidorqz at `puerto` and stops it, its removal
// of the server's leftovers in its exit trap: its exit code and output.
qz::proceso::ResultadoEjecucion Paso(const InstalacionTemporal& inst, int puerto) {
  const std::string guion = R"(set -euo pipefail
. "$1"
puerto=$2
servidor_del_paso "$puerto"
cd "$3"
"$4" > servidorqz.out 2>&1 &
pid=$!
for ((i = 0; i < 1200; i++)); do
  grep -q "Servicio arrancado" servidorqz.out && break
  kill -0 "$pid" || { cat servidorqz.out; exit 3; }
  sleep 0.05
done
grep -q "Servicio arrancado" servidorqz.out || { cat servidorqz.out; exit 4; }
kill -TERM "$pid"
wait "$pid" || true
pid=
)";
  inst.Escribe("paso.sh", guion);
  qz::proceso::OpcionesEjecucion op;
  op.salida = qz::proceso::OpcionesEjecucion::Salida::Captura;
  return qz::proceso::EjecutaArgv({"/bin/bash", inst.Ruta("paso.sh"), DirectorioFuentes() + "/scripts/demo-restos.sh",
                                   std::to_string(puerto), inst.Trabajo(), DirectorioProgramas() + "/servidorqz"},
                                  op);
}

TEST(DemoRestosServidor, AStepRemovesOnlyTheLockItsServerMadeBesideOtherServersStaleLocks) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: root's lock directory and another user's";
  InstalacionTemporal inst;
  const int clave = ClavePrueba();
  const int puerto = clave + 8000;
  ASSERT_NO_FATAL_FAILURE(ServidorConUnFirmante(puerto));
  ASSERT_FALSE(HasFailure());
  // The queue the server makes goes with the step; whatever the test leaves goes here.
  const RestosServidor restos(clave);

  // Root's lock directory (the one its servers use: /run/quillexqz-0 on a
  // machine without a login session or an installation of root's).
  const std::string propio = DirectorioBloqueos(0);
  const bool propioHecho = Directorio(propio);
  ASSERT_TRUE(Existe(propio));
  const std::string suyo = propio + "/" + NombreBloqueoPuerto(puerto);
  ASSERT_FALSE(Existe(suyo));
  // A stale lock of another port of root's.
  const std::string otroPuerto = propio + "/" + NombreBloqueoPuerto(ClavePrueba(1) + 8000);
  ASSERT_TRUE(Bloqueo(otroPuerto));
  // Another user's lock of the same port, in a directory of its own.
  CuentaTemporal otro("qzrestos");
  ASSERT_TRUE(otro.Creada()) << "useradd";
  const std::string ajeno = DirectorioBloqueos(otro.Uid());
  const std::string ajenoBloqueo = ajeno + "/" + NombreBloqueoPuerto(puerto);
  ASSERT_EQ(otro.Hace({{"directorio", ajeno, "700"}, {"fichero", ajenoBloqueo, "600"}}), 0);
  struct Limpia {
    std::vector<std::string> ficheros, directorios;
    ~Limpia() {
      for (const std::string& f : ficheros) ::unlink(f.c_str());
      for (const std::string& d : directorios) ::rmdir(d.c_str());
    }
  } limpia{{otroPuerto, ajenoBloqueo, suyo}, {ajeno}};
  if (propioHecho) limpia.directorios.push_back(propio);

  // The lock the step's server makes goes; root's other lock, its directory
  // and the other user's lock and directory stay.
  auto r = Paso(inst, puerto);
  EXPECT_EQ(r.codigo, 0) << r.salida;
  EXPECT_FALSE(Existe(suyo));
  EXPECT_TRUE(Existe(otroPuerto));
  EXPECT_TRUE(Existe(propio));
  EXPECT_TRUE(Existe(ajenoBloqueo));
  EXPECT_TRUE(Existe(ajeno));

  // Root's stale lock of the same port: the server takes it again, and it
  // stays after.
  ASSERT_TRUE(Bloqueo(suyo));
  r = Paso(inst, puerto);
  EXPECT_EQ(r.codigo, 0) << r.salida;
  EXPECT_TRUE(Existe(suyo));
  EXPECT_TRUE(Existe(otroPuerto));
  EXPECT_TRUE(Existe(ajenoBloqueo));
}

}  // namespace
