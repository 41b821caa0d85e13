/*
 * Exercises the file layer on real files in a temporary tree: wildcard searches, moves, copies,
 * atomic writes, locks, and what happens to links, FIFOs, hard links and other users' files in
 * shared directories. The link tests make a directory group-writable with mode 02770, plant
 * entries in it, expect a given errno value and then check that the targets did not change.
 * Directorio is put through the same rules as the free functions, with names taken relative to an
 * open directory. Several tests alter state of the whole process, such as the umask, the
 * environment or the move observer, and put it back before they end. The seccomp filter cannot be
 * taken off again, so it is installed only in a forked child.
 */
#include "platform/ficheros.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "tests/support/cuerpos.h"
#include "tests/support/instalacion.h"

using namespace qz::ficheros;
using qz::prueba::InstalacionTemporal;

// The rules are those of Windows, not of a Unix shell. A final ".*" also matches a name without a
// dot, so "abc.*" takes "abc" and "abc.txt" but not "abcd"; "*." takes only names without an
// extension. Case is ignored for accented letters too, and an empty mask matches nothing here.
TEST(Ficheros, WindowsWildcards) {
  struct Caso {
    const char* nombre;
    const char* mascara;
    bool coincide;
  } casos[] = {
      {"datos.p7b", "*.p7b", true},     {"DATOS.P7B", "*.p7b", true},   {"datos.p7bx", "*.p7b", false},
      {"sinpunto", "*.*", true},        {".oculto", "*.*", true},       {"abc", "abc.*", true},
      {"abc.txt", "abc.*", true},       {"abcd", "abc.*", false},       {"abc", "*.", true},
      {"abc.txt", "*.", false},         {"X.1.p7b", "X.*.p7b", true},   {"X.p7b", "X.*.p7b", false},
      {"x.p7b", "*.p7*", true},         {"x.txt", "*.p7*", false},      {"a", "?", true},
      {"ab", "?", false},               {"AÑO.cfg", "año.*", true},     {"aXb", "a*b", true},
      {"aXbY", "a*b", false},           {"anything", "*", true},        {"x", "", false},
  };
  for (const Caso& c : casos) EXPECT_EQ(CoincideMascara(c.nombre, c.mascara), c.coincide) << c.nombre << " / " << c.mascara;
}

TEST(Ficheros, SearchIsSortedWithoutCaseAndSkipsDots) {
  InstalacionTemporal inst;
  for (const char* n : {"b.txt", "A.txt", "c.p7b", ".oculto.txt", "a2.TXT"}) inst.Escribe("busca/" + std::string(n), "x");
  ::mkdir(inst.Ruta("busca/dir.txt").c_str(), 0755);
  // Names that start with a dot do appear, flagged as hidden; the entries left out are "." and
  // "..".
  const auto r = BuscaFicheros(inst.Ruta("busca"), "*.txt");
  std::vector<std::string> nombres;
  for (const auto& e : r) nombres.push_back(e.nombre);
  // Directories are sorted in among the files. "A.txt" comes before "a2.TXT" because, with case
  // ignored, the dot sorts before the digit 2.
  EXPECT_EQ(nombres, (std::vector<std::string>{".oculto.txt", "A.txt", "a2.TXT", "b.txt", "dir.txt"}));
  EXPECT_TRUE(r[0].oculto);
  EXPECT_TRUE(r[4].esDirectorio);
  EXPECT_EQ(r[1].tamano, 1u);
  // BuscaRuta takes directory and mask in one path, with the mask as its last component.
  EXPECT_EQ(BuscaRuta(inst.Ruta("busca/*.p7b")).size(), 1u);
  int error = 0;
  // A directory that cannot be read gives an empty list, so only the error tells it from one
  // without matches.
  EXPECT_TRUE(BuscaFicheros(inst.Ruta("no-existe"), "*.*", &error).empty());
  EXPECT_EQ(error, ENOENT);
}

TEST(Ficheros, MoveReplacesOnlyWhenAsked) {
  InstalacionTemporal inst;
  inst.Escribe("a", "uno");
  inst.Escribe("b", "dos");
  // A refused move must leave both files as they were, which the next two lines check.
  EXPECT_EQ(MueveFichero(inst.Ruta("a"), inst.Ruta("b"), false), EEXIST);
  EXPECT_EQ(inst.Lee("a"), "uno");
  EXPECT_EQ(inst.Lee("b"), "dos");
  EXPECT_EQ(MueveFichero(inst.Ruta("a"), inst.Ruta("b"), true), 0);
  EXPECT_FALSE(Existe(inst.Ruta("a")));
  EXPECT_EQ(inst.Lee("b"), "uno");
  EXPECT_EQ(MueveFichero(inst.Ruta("b"), inst.Ruta("c"), false), 0);
  EXPECT_EQ(inst.Lee("c"), "uno");
  EXPECT_EQ(MueveFichero(inst.Ruta("nada"), inst.Ruta("d"), true), ENOENT);
}

TEST(Ficheros, MoveAcrossFileSystemsKeepsContentAndTime) {
  InstalacionTemporal inst;
  struct stat a, b;
  // A rename cannot cross file systems, so the move has to copy and delete. Equal device numbers
  // would mean that the plain rename is tested instead.
  if (::stat("/dev/shm", &a) != 0 || ::stat(inst.Raiz().c_str(), &b) != 0 || a.st_dev == b.st_dev)
    GTEST_SKIP() << "no second file system to move across";
  const std::string otro = qz::prueba::CreaDirectorioTemporal("qzprueba");
  std::string origen;
  {
    // mkstemp writes the name it chose into this buffer, so it must be a modifiable string and is
    // kept as the source path.
    std::string plantilla = "/dev/shm/qzmueve.XXXXXX";
    const int fd = ::mkstemp(plantilla.data());
    ASSERT_GE(fd, 0);
    // Nine bytes: five letters, CR, LF, NUL and 0xFF. The length is given explicitly because the
    // NUL would end a C string early.
    ASSERT_EQ(::write(fd, "bytes\r\n\0\xFF", 9), 9);
    ::close(fd);
    origen = plantilla;
  }
  // A time far in the past, which a freshly written copy could not have unless the move carried it
  // over.
  ASSERT_TRUE(PonFechaModificacion(origen, 1000000000));
  const std::string destino = inst.Ruta("movido");
  inst.Escribe("movido", "viejo");
  EXPECT_EQ(MueveFichero(origen, destino, false), EEXIST);
  // The steps a test can stop a move at: the copy is placed before the
  // source goes.
  static std::vector<std::string> pasos;
  // The list is static so that the observer can reach it without a capture; it therefore outlives
  // one run of the test and must be emptied first.
  pasos.clear();
  const ObservadorMovimiento anterior =
      ObservaMovimientosParaPrueba([](const char* paso) { pasos.emplace_back(paso); });
  ASSERT_EQ(MueveFichero(origen, destino, true, true), 0);
  // The earlier observer goes back before the checks, so that later moves no longer write to this
  // list.
  ObservaMovimientosParaPrueba(anterior);
  EXPECT_EQ(pasos, (std::vector<std::string>{"inicio", "copiado", "colocado"}));
  EXPECT_FALSE(Existe(origen));
  EXPECT_EQ(inst.Lee("movido"), std::string("bytes\r\n\0\xFF", 9));
  struct stat st;
  ASSERT_EQ(::stat(destino.c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 1000000000);
  // The mask looks for a hidden name derived from the destination's, which a half-finished copy
  // would leave.
  EXPECT_EQ(BuscaFicheros(inst.Raiz(), ".movido*").size(), 0u) << "no temporary left behind";
  qz::prueba::BorraArbol(otro);
}

TEST(Ficheros, CopyAndAtomicWrite) {
  InstalacionTemporal inst;
  inst.Escribe("a", "contenido");
  EXPECT_EQ(CopiaFichero(inst.Ruta("a"), inst.Ruta("b"), true), 0);
  // Here true means that an existing destination is an error, the opposite of the third argument
  // of MueveFichero, where true allows replacing.
  EXPECT_EQ(CopiaFichero(inst.Ruta("a"), inst.Ruta("b"), true), EEXIST);
  EXPECT_EQ(inst.Lee("b"), "contenido");
  ASSERT_TRUE(EscribeAtomico(inst.Ruta("b"), "nuevo"));
  EXPECT_EQ(inst.Lee("b"), "nuevo");
  int error = 0;
  // The missing directories are not created; the write fails with the reason in error.
  EXPECT_FALSE(EscribeAtomico(inst.Ruta("no/existe/c"), "x", &error));
  EXPECT_EQ(error, ENOENT);
  std::string datos;
  EXPECT_FALSE(LeeFichero(inst.Ruta("no-existe"), datos, &error));
  EXPECT_EQ(error, ENOENT);
}

// Both descriptors belong to one process, so the locks have to belong to each open file. With
// record locks owned by the process, the second request would simply be granted.
TEST(Ficheros, LockIsRetriedThenRefused) {
  InstalacionTemporal inst;
  inst.Escribe("log", "x");
  const int fd1 = ::open(inst.Ruta("log").c_str(), O_RDWR);
  const int fd2 = ::open(inst.Ruta("log").c_str(), O_RDWR);
  {
    BloqueoFichero uno;
    ASSERT_EQ(uno.Adquiere(fd1, BloqueoFichero::Tipo::Escritura, 1, 0), 0);
    BloqueoFichero dos;
    EXPECT_EQ(dos.Adquiere(fd2, BloqueoFichero::Tipo::Escritura, 3, 5), EAGAIN);
    EXPECT_FALSE(dos.Tomado());
    // A write lock shuts out readers as well as writers.
    EXPECT_EQ(dos.Adquiere(fd2, BloqueoFichero::Tipo::Lectura, 2, 5), EAGAIN);
  }
  BloqueoFichero dos;
  // The end of the block destroyed the first lock object, and that alone released the lock: a
  // single try now succeeds.
  EXPECT_EQ(dos.Adquiere(fd2, BloqueoFichero::Tipo::Escritura, 1, 0), 0);
  ::close(fd1);
  ::close(fd2);
}

namespace {

// True when the kernel's lock table shows a request waiting for a lock on
// the file with this inode.
bool HayEsperaEn(ino_t inodo) {
  // In this table a waiting request is marked with "->" and the file appears as major:minor:inode
  // followed by a blank. The colon and the blank around the number keep inode 12 from matching 112
  // or 123.
  std::ifstream locks("/proc/locks");
  const std::string sufijo = ":" + std::to_string(inodo) + " ";
  for (std::string linea; std::getline(locks, linea);)
    if (linea.find("->") != std::string::npos && linea.find(sufijo) != std::string::npos) return true;
  return false;
}

}  // namespace

// A waiting lock request is granted the moment the holder lets go, and gives
// up with EAGAIN when the time is up, also in a thread that blocks every
// signal (as a daemon's threads do); the thread's signal mask is left as it
// was.
TEST(Ficheros, WaitingForALockEndsWhenItIsFreedOrTheTimeIsUp) {
  InstalacionTemporal inst;
  inst.Escribe("perfil", "x");
  const int fd1 = ::open(inst.Ruta("perfil").c_str(), O_RDWR);
  const int fd2 = ::open(inst.Ruta("perfil").c_str(), O_RDWR);
  struct stat st {};
  ASSERT_EQ(::fstat(fd1, &st), 0);

  {
    BloqueoFichero lectura1, lectura2;
    // A limit of 0 means that the request is decided at once, without waiting.
    ASSERT_EQ(lectura1.Espera(fd1, BloqueoFichero::Tipo::Lectura, 0), 0);
    EXPECT_EQ(lectura2.Espera(fd2, BloqueoFichero::Tipo::Lectura, 0), 0) << "read locks are shared";
  }
  {
    // Byte ranges: locks on separate bytes do not meet, and letting go of
    // one range keeps the other.
    BloqueoFichero a, b, otro;
    // The last two arguments are start and length. The locks cover bytes 0 to 99 and byte 1000,
    // and the third one fits exactly between them with 100 to 999. The file holds a single byte: a
    // range may lie beyond its end.
    ASSERT_EQ(a.Espera(fd1, BloqueoFichero::Tipo::Escritura, 0, 0, 100), 0);
    ASSERT_EQ(b.Espera(fd1, BloqueoFichero::Tipo::Escritura, 0, 1000, 1), 0);
    EXPECT_EQ(otro.Espera(fd2, BloqueoFichero::Tipo::Escritura, 0, 100, 900), 0);
    otro.Libera();
    a.Libera();
    // The first range is free again while byte 1000 stays locked, so this read lock is granted and
    // the next one, over the whole file, is not.
    EXPECT_EQ(otro.Espera(fd2, BloqueoFichero::Tipo::Lectura, 0, 0, 100), 0);
    otro.Libera();
    EXPECT_EQ(otro.Espera(fd2, BloqueoFichero::Tipo::Lectura, 0), EAGAIN) << "the whole file meets the other range";
  }

  struct Caso {
    BloqueoFichero::Tipo tipo;
    bool senalesBloqueadas;
  };
  for (const Caso caso : {Caso{BloqueoFichero::Tipo::Escritura, false}, Caso{BloqueoFichero::Tipo::Lectura, false},
                          Caso{BloqueoFichero::Tipo::Escritura, true}}) {
    SCOPED_TRACE(caso.senalesBloqueadas ? "all signals blocked" : "signals as they are");
    BloqueoFichero tenedor;
    ASSERT_EQ(tenedor.Espera(fd1, BloqueoFichero::Tipo::Escritura, 0), 0);
    sigset_t todas, original, antes, ahora;
    // With a null set pthread_sigmask changes nothing and only reports. So original is filled in
    // every case, and antes holds the mask in force just before the wait.
    sigfillset(&todas);
    ::pthread_sigmask(SIG_BLOCK, caso.senalesBloqueadas ? &todas : nullptr, &original);
    ::pthread_sigmask(SIG_BLOCK, nullptr, &antes);
    BloqueoFichero espera;
    // The holder keeps its lock through this call, so the 30 ms must run out.
    EXPECT_EQ(espera.Espera(fd2, caso.tipo, 30), EAGAIN);
    EXPECT_FALSE(espera.Tomado());
    ::pthread_sigmask(SIG_BLOCK, nullptr, &ahora);
    // The signal used to end the wait must be blocked or unblocked just as before, even after a
    // wait that timed out.
    EXPECT_EQ(sigismember(&ahora, BloqueoFichero::SenalFinEspera()),
              sigismember(&antes, BloqueoFichero::SenalFinEspera()));

    // The holder lets go once the request is seen waiting in the kernel.
    std::atomic<bool> fin{false};
    // The polling ends after 20000 rounds of about 1 ms, some 20 seconds. That is well under the
    // 60 seconds of the wait, so the lock is let go in time even if the waiting entry is never
    // seen.
    std::thread tenedorSuelta([&] {
      for (int i = 0; i < 20000 && !fin && !HayEsperaEn(st.st_ino); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      tenedor.Libera();
    });
    EXPECT_EQ(espera.Espera(fd2, caso.tipo, 60000), 0);
    EXPECT_TRUE(espera.Tomado());
    fin = true;
    // The thread uses tenedor, st and fin by reference, so it must have ended before this round's
    // variables are destroyed.
    tenedorSuelta.join();
    // Frees the file for the next round, which starts by taking a write lock through the other
    // descriptor.
    espera.Libera();
    ::pthread_sigmask(SIG_SETMASK, &original, nullptr);
  }
  ::close(fd1);
  ::close(fd2);
}

TEST(Ficheros, AWriteCanBeMadeToFailAsOnAFullDisk) {
  InstalacionTemporal inst;
  inst.Escribe("f", "");
  const int fd = ::open(inst.Ruta("f").c_str(), O_RDWR);
  // The second write from here on is the one that fails.
  FallaEscrituraParaPrueba(2, ENOSPC);
  EXPECT_TRUE(EscribeEnPosicion(fd, 0, "aaaa", 4));
  // Cleared so that the ENOSPC below can only come from the failing call.
  errno = 0;
  EXPECT_FALSE(EscribeEnPosicion(fd, 4, "bbbbbbbb", 8));
  EXPECT_EQ(errno, ENOSPC);
  // Four of the eight bytes were written, so the file holds 4 + 4 bytes and the next write
  // continues at offset 8.
  EXPECT_EQ(inst.Lee("f"), "aaaabbbb") << "half of the failed write reached the file";
  EXPECT_TRUE(EscribeEnPosicion(fd, 8, "cc", 2)) << "it fails once";
  EXPECT_EQ(inst.Lee("f"), "aaaabbbbcc");
  ::close(fd);
}

TEST(Ficheros, ErrnoToFileExceptionCauses) {
  // Zero maps to zero, so a success remains one after the conversion. Otherwise the results are a
  // numbering of their own: EAGAIN gives 12 and ENOSPC gives 13.
  const std::pair<int, int> casos[] = {{0, 0},      {ENOENT, 2},  {ENOTDIR, 3}, {EMFILE, 4}, {EACCES, 5},
                                       {EBADF, 6},  {ESPIPE, 9},  {EIO, 10},    {EAGAIN, 12}, {ENOSPC, 13},
                                       {EINVAL, 1}};
  for (auto [e, causa] : casos) EXPECT_EQ(CausaDesdeErrno(e), causa) << e;
}

TEST(Ficheros, PathHelpers) {
  // A separator is added only when the directory does not already end in a slash or a backslash.
  // An empty directory gives the bare name, not "/b", which would point to the root.
  EXPECT_EQ(UneRuta("/a", "b"), "/a/b");
  EXPECT_EQ(UneRuta("/a/", "b"), "/a/b");
  EXPECT_EQ(UneRuta("a\\", "b"), "a\\b");
  EXPECT_EQ(UneRuta("", "b"), "b");
  EXPECT_EQ(NombreDeRuta("/x/y/z.p7b"), "z.p7b");
  EXPECT_EQ(NombreDeRuta("z"), "z");
  EXPECT_EQ(DirectorioDeRuta("/x/y/z"), "/x/y");
  // The root keeps its slash, while a bare name has an empty directory; joining that with the name
  // gives the same relative path again.
  EXPECT_EQ(DirectorioDeRuta("/z"), "/");
  EXPECT_EQ(DirectorioDeRuta("z"), "");
}

TEST(Ficheros, TemporaryDirectoryOrder) {
  const char* tmp = std::getenv("TMP");
  const char* tmpdir = std::getenv("TMPDIR");
  // Copied at once, because the pointers from getenv may no longer hold after the environment
  // changes.
  const std::string tmpPrevio = tmp ? tmp : "", tmpdirPrevio = tmpdir ? tmpdir : "";
  ::setenv("TMP", "/uno", 1);
  ::setenv("TMPDIR", "/dos", 1);
  // TMP is asked first, then TMPDIR, and /tmp serves when neither is set.
  EXPECT_EQ(DirectorioTemporal(), "/uno");
  ::unsetenv("TMP");
  EXPECT_EQ(DirectorioTemporal(), "/dos");
  ::unsetenv("TMPDIR");
  EXPECT_EQ(DirectorioTemporal(), "/tmp");
  // Both variables are unset at this point, so one that did not exist before needs nothing done.
  if (tmp) ::setenv("TMP", tmpPrevio.c_str(), 1);
  if (tmpdir) ::setenv("TMPDIR", tmpdirPrevio.c_str(), 1);
}

TEST(Ficheros, CreatesMissingDirectories) {
  InstalacionTemporal inst;
  EXPECT_TRUE(CreaDirectorios(inst.Ruta("a/b/c")));
  EXPECT_TRUE(EsDirectorio(inst.Ruta("a/b/c")));
  inst.Escribe("f", "x");
  // A regular file stands where a directory is needed, so the path cannot be made.
  EXPECT_FALSE(CreaDirectorios(inst.Ruta("f/g")));
}

// What a member may write in a shared directory is never followed nor taken
// for a file: the opens, the listing and the moves agree on it.
TEST(FicherosSinEnlaces, LinksAreFollowedOnlyWhereNobodyElseMayWrite) {
  InstalacionTemporal inst;
  inst.Escribe("secreto/clave", "CLAVE");
  inst.Escribe("real/dato.txt", "DATO");
  inst.Escribe("compartido/normal.txt", "NORMAL");
  ::mkdir(inst.Ruta("compartido/sub").c_str(), 0755);
  // The mode is set by chmod because the umask could take bits away from the mode given at
  // creation. Group write is what makes the directory shared.
  ASSERT_EQ(::chmod(inst.Ruta("compartido").c_str(), 02770), 0);
  ASSERT_EQ(::symlink(inst.Ruta("secreto/clave").c_str(), inst.Ruta("compartido/CLAVE.TXT").c_str()), 0);
  ASSERT_EQ(::symlink(inst.Ruta("secreto").c_str(), inst.Ruta("compartido/dir").c_str()), 0);
  ASSERT_EQ(::symlink("no-existe", inst.Ruta("compartido/colgado").c_str()), 0);
  // The operator's own links, in directories only this user writes.
  ASSERT_EQ(::symlink(inst.Ruta("real").c_str(), inst.Ruta("enlace-operador").c_str()), 0);
  ASSERT_EQ(::symlink("dato.txt", inst.Ruta("real/alias.txt").c_str()), 0);

  // Gives the errno of the open, or 0 and the content. errno is read straight after the failed
  // open, before another call can change it.
  const auto lee = [](const std::string& ruta, int flags = O_RDONLY) -> std::pair<int, std::string> {
    const int fd = AbreSinEnlaces(ruta, flags);
    if (fd < 0) return {errno, ""};
    char buf[64];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    ::close(fd);
    return {0, std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0)};
  };
  // In the shared directory a link is refused as the last component, as a directory on the way and
  // after a detour through "..". The operator's links are followed in both positions:
  // "enlace-operador/alias.txt" passes through two of them. A directory is not opened as a file.
  struct Caso {
    const char* ruta;
    int error;
    const char* contenido;
  } casos[] = {
      {"compartido/normal.txt", 0, "NORMAL"},
      {"compartido/CLAVE.TXT", ELOOP, ""},
      {"compartido/dir/clave", ELOOP, ""},
      {"compartido/sub/../CLAVE.TXT", ELOOP, ""},
      {"enlace-operador/dato.txt", 0, "DATO"},
      {"enlace-operador/alias.txt", 0, "DATO"},
      {"compartido", EISDIR, ""},
  };
  for (const Caso& c : casos) {
    const auto [error, contenido] = lee(inst.Ruta(c.ruta));
    EXPECT_EQ(error, c.error) << c.ruta;
    EXPECT_EQ(contenido, c.contenido) << c.ruta;
  }
  // Relative to the current directory and to an open directory alike.
  const int dir = ::open(inst.Ruta("compartido").c_str(), O_PATH | O_DIRECTORY);
  ASSERT_GE(dir, 0);
  // The same rule applies when only a descriptor of the directory is given and no path to it is
  // known.
  EXPECT_EQ(AbreSinEnlacesEn(dir, "CLAVE.TXT", O_RDONLY), -1);
  EXPECT_EQ(errno, ELOOP);
  const int fd = AbreSinEnlacesEn(dir, "normal.txt", O_RDONLY);
  EXPECT_GE(fd, 0);
  ::close(fd);
  ::close(dir);
  // Creating through a dangling link writes nothing at its target.
  EXPECT_EQ(AbreSinEnlaces(inst.Ruta("compartido/colgado"), O_WRONLY | O_CREAT | O_TRUNC, 0660), -1);
  EXPECT_EQ(errno, ELOOP);
  EXPECT_FALSE(Existe(inst.Ruta("compartido/no-existe")));
  // A new file can be made in the same directory, so the refusal before it was due to the link.
  const int nuevo = AbreSinEnlaces(inst.Ruta("compartido/nuevo.txt"), O_WRONLY | O_CREAT | O_EXCL, 0660);
  EXPECT_GE(nuevo, 0);
  ::close(nuevo);
  // A directory of somebody else's is no more trusted than a shared one.
  if (::geteuid() == 0) {
    // The directory now belongs to another user, so the link inside it is refused. The link that
    // leads to it lies in a directory of this user and is still followed, and dato.txt is a
    // regular file.
    ASSERT_EQ(::chown(inst.Ruta("real").c_str(), 65534, 65534), 0);
    EXPECT_EQ(lee(inst.Ruta("real/alias.txt")).first, ELOOP);
    EXPECT_EQ(lee(inst.Ruta("enlace-operador/dato.txt")).second, "DATO");
  }
}

TEST(FicherosSinEnlaces, AFifoOrDeviceIsNeverOpenedAndNeverBlocks) {
  InstalacionTemporal inst;
  inst.Escribe("compartido/a.txt", "A");
  ASSERT_EQ(::chmod(inst.Ruta("compartido").c_str(), 02770), 0);
  ASSERT_EQ(::mkfifo(inst.Ruta("compartido/zz.fifo").c_str(), 0660), 0);
  // Nobody holds the FIFO's other end: a blocking open would never return.
  for (int flags : {O_RDONLY, O_WRONLY, O_RDWR}) {
    EXPECT_EQ(AbreSinEnlaces(inst.Ruta("compartido/zz.fifo"), flags), -1);
    EXPECT_EQ(errno, EINVAL);
  }
  // A device is refused in any directory, even where a link would be followed.
  EXPECT_EQ(AbreSinEnlaces("/dev/null", O_RDONLY), -1);
  EXPECT_EQ(errno, EINVAL);
  // An open file is an ordinary blocking descriptor again.
  const int fd = AbreSinEnlaces(inst.Ruta("compartido/a.txt"), O_RDONLY);
  ASSERT_GE(fd, 0);
  // A non-blocking flag left on the descriptor would reach a caller who asked for an ordinary
  // open.
  EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
  ::close(fd);
}

// A name with a control character is no file of the application, even a
// regular file's or a directory's in a directory nobody else writes: it is
// left out of every listing, and said as it is.
TEST(FicherosSinEnlaces, ANameWithAControlCharacterIsNeverListed) {
  InstalacionTemporal inst;
  inst.Escribe("datos/PAGO.TXT", "P");
  // A line break, a byte below the blank, an escape sequence, DEL and a tab. DEL lies above the
  // printable ASCII characters, so a test for small values alone would miss it.
  const std::vector<std::string> raros = {"EVIL.TXT\r\nF;PAGO.TXT", "A\x01.TXT", "B\x1b[2K.TXT", "C\x7f.TXT",
                                          "D\t.TXT"};
  for (const std::string& n : raros) inst.Escribe("datos/" + n, "X");
  ASSERT_EQ(::mkdir(inst.Ruta("datos/sub\ndir").c_str(), 0755), 0);
  std::vector<std::string> omitidos;
  std::vector<std::string> nombres;
  // The last argument collects the names that were left out, so a caller can report them without
  // treating them as files.
  for (const auto& e : BuscaFicheros(inst.Ruta("datos"), "*.*", nullptr, &omitidos)) nombres.push_back(e.nombre);
  EXPECT_EQ(nombres, std::vector<std::string>{"PAGO.TXT"});
  // Both lists are sorted, so the order in which the names were found does not matter.
  std::sort(omitidos.begin(), omitidos.end());
  std::vector<std::string> esperados = raros;
  esperados.push_back("sub\ndir");
  std::sort(esperados.begin(), esperados.end());
  EXPECT_EQ(omitidos, esperados);
  // The five odd file names end in ".TXT" as well and would match the mask; only PAGO.TXT is
  // returned.
  EXPECT_EQ(BuscaRuta(inst.Ruta("datos/*.TXT")).size(), 1u);
}

TEST(FicherosSinEnlaces, ListingsAndMovesLeaveWhatIsNotAFileAlone) {
  InstalacionTemporal inst;
  inst.Escribe("secreto/clave", "CLAVE");
  inst.Escribe("datos/R.TXT", "R");
  ::mkdir(inst.Ruta("datos/sub").c_str(), 0755);
  ::mkdir(inst.Ruta("envio").c_str(), 02770);
  ASSERT_EQ(::chmod(inst.Ruta("datos").c_str(), 02770), 0);
  ASSERT_EQ(::symlink(inst.Ruta("secreto/clave").c_str(), inst.Ruta("datos/CLAVE.TXT").c_str()), 0);
  ASSERT_EQ(::mkfifo(inst.Ruta("datos/zz.fifo").c_str(), 0660), 0);
  std::vector<std::string> omitidos;
  std::vector<std::string> nombres;
  for (const auto& e : BuscaFicheros(inst.Ruta("datos"), "*", nullptr, &omitidos)) nombres.push_back(e.nombre);
  // A real subdirectory is listed like a file; the link and the FIFO are reported as left out.
  EXPECT_EQ(nombres, (std::vector<std::string>{"R.TXT", "sub"}));
  EXPECT_EQ(omitidos, (std::vector<std::string>{"CLAVE.TXT", "zz.fifo"}));
  // In a directory only its owner writes, the operator's link is a file.
  ASSERT_EQ(::symlink(inst.Ruta("secreto/clave").c_str(), inst.Ruta("secreto/alias").c_str()), 0);
  const auto propios = BuscaFicheros(inst.Ruta("secreto"), "*");
  ASSERT_EQ(propios.size(), 2u);
  // The entry is the link alias, and its size is that of the target, the 5 bytes of "CLAVE", not
  // the length of the path stored in the link.
  EXPECT_EQ(propios[0].tamano, 5u);

  EXPECT_EQ(MueveFichero(inst.Ruta("datos/CLAVE.TXT"), inst.Ruta("envio/CLAVE.TXT"), false), ELOOP);
  EXPECT_EQ(MueveFichero(inst.Ruta("datos/zz.fifo"), inst.Ruta("envio/zz.fifo"), false), EINVAL);
  EXPECT_EQ(CopiaFichero(inst.Ruta("datos/CLAVE.TXT"), inst.Ruta("envio/copia"), true), ELOOP);
  // The refused moves and the refused copy must leave nothing at the destination, not even a
  // temporary file.
  EXPECT_TRUE(BuscaFicheros(inst.Ruta("envio"), "*").empty());
  struct stat st;
  // lstat looks at the link itself; stat would follow it and say nothing about whether the link is
  // still there.
  EXPECT_EQ(::lstat(inst.Ruta("datos/CLAVE.TXT").c_str(), &st), 0) << "the link stays where the member put it";
  EXPECT_EQ(MueveFichero(inst.Ruta("datos/R.TXT"), inst.Ruta("envio/R.TXT"), false), 0);
  EXPECT_EQ(inst.Lee("envio/R.TXT"), "R");
}

TEST(FicherosSinEnlaces, ACopyAcrossFileSystemsIsANewFileOfItsDirectory) {
  InstalacionTemporal inst;
  struct stat a, b;
  if (::stat("/dev/shm", &a) != 0 || ::stat(inst.Raiz().c_str(), &b) != 0 || a.st_dev == b.st_dev)
    GTEST_SKIP() << "no second file system to move across";
  ::mkdir(inst.Ruta("envio").c_str(), 02770);
  ASSERT_EQ(::chmod(inst.Ruta("envio").c_str(), 02770), 0);
  std::string origen = "/dev/shm/qzmodo.XXXXXX";
  const int fd = ::mkstemp(origen.data());
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "x", 1), 1);
  ::fchmod(fd, 0640);
  ::close(fd);
  // Under this umask a file created with 0660 would end as 0640, which is also the mode of the
  // source. Only a mode set on purpose gives the 0660 expected below.
  const mode_t anterior = ::umask(022);
  // The result is kept and checked after the umask is back, since a failing ASSERT leaves the test
  // at once and would keep the umask changed.
  const int r = MueveFichero(origen, inst.Ruta("envio/R.TXT"), false);
  ::umask(anterior);
  ASSERT_EQ(r, 0);
  struct stat st;
  ASSERT_EQ(::stat(inst.Ruta("envio/R.TXT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0660u) << "the group's rights in a shared directory, not the source's 0640, none for others";
}

namespace {

// Keeps the order of the listing, so that the comparisons also check the sorting.
std::vector<std::string> Nombres(const std::vector<EntradaDirectorio>& entradas) {
  std::vector<std::string> r;
  for (const auto& e : entradas) r.push_back(e.nombre);
  return r;
}

}  // namespace

// Every operation of a directory object on what a member may plant at a
// name of a shared directory: nothing is followed, blocked on, written,
// truncated, moved or removed through it, and the work beside it is done.
TEST(Directorio, WhatAMemberPlantsIsNeitherFollowedNorWritten) {
  InstalacionTemporal inst;
  inst.Escribe("secreto/clave", "CLAVE");
  inst.Escribe("compartido/normal.txt", "NORMAL");
  ASSERT_EQ(::chmod(inst.Ruta("compartido").c_str(), 02770), 0);
  ASSERT_EQ(::symlink(inst.Ruta("secreto/clave").c_str(), inst.Ruta("compartido/enlace").c_str()), 0);
  ASSERT_EQ(::symlink("no-existe", inst.Ruta("compartido/colgado").c_str()), 0);
  ASSERT_EQ(::symlink(inst.Ruta("secreto").c_str(), inst.Ruta("compartido/dir").c_str()), 0);
  ASSERT_EQ(::mkfifo(inst.Ruta("compartido/tuberia").c_str(), 0660), 0);
  // A hard link looks like any regular file; only its link count of 2 shows that the content has
  // another name elsewhere. Hence the separate error EMLINK.
  ASSERT_EQ(::link(inst.Ruta("secreto/clave").c_str(), inst.Ruta("compartido/duro").c_str()), 0);

  // Starts at a value that is not a success, so the 0 expected below must come from the call.
  int error = -1;
  const Directorio d = Directorio::Abre(inst.Ruta("compartido"), &error);
  ASSERT_TRUE(d.Abierto());
  EXPECT_EQ(error, 0);
  EXPECT_TRUE(d.Compartido());
  enum Op { Leer, Anadir, Truncar, Crear, Flujo, Borrar, Mover, Subdirectorio, Escribir };
  // Carries out one operation on one name and returns 0 or the error. The cases that give a
  // descriptor share the end of the function, where it is closed; the others return directly, as
  // their errors arrive in different ways.
  const auto haz = [&d](Op op, const std::string& nombre) -> int {
    int fd = -1;
    switch (op) {
      case Leer: fd = d.Abre(nombre, O_RDONLY); break;
      case Anadir: fd = d.AbreEscritura(nombre); break;
      case Truncar: fd = d.AbreEscritura(nombre, O_WRONLY | O_TRUNC); break;
      case Crear: fd = d.Crea(nombre); break;
      case Flujo: {
        // Mode "w" truncates, so a link followed here would empty its target.
        std::FILE* f = d.AbreFlujo(nombre, "w");
        if (f == nullptr) return errno;
        std::fclose(f);
        return 0;
      }
      case Borrar: return d.Borra(nombre);
      // The moves in the table all fail, so the name "movido" is still free for the successful one
      // further down.
      case Mover: return d.Renombra(nombre, d, "movido", false);
      case Subdirectorio: {
        int e = 0;
        const Directorio sub = d.CreaSubdirectorio(nombre, &e);
        return e;
      }
      case Escribir: {
        int e = 0;
        // Uses the planted name as a directory on the way: through the link "dir" the file would
        // land in secreto.
        d.EscribeAtomico(nombre + "/x", "X", &e);
        return e;
      }
    }
    if (fd < 0) return errno;
    ::close(fd);
    return 0;
  };
  // Creating reports EEXIST, since even a dangling link occupies the name, while opening the same
  // link to append gives ELOOP. Deleting a link or a FIFO gives EINVAL, because neither is a
  // regular file.
  struct Caso {
    const char* nombre;
    Op op;
    int error;
  } casos[] = {
      {"enlace", Leer, ELOOP},         {"enlace", Anadir, ELOOP},       {"enlace", Truncar, ELOOP},
      {"enlace", Crear, EEXIST},       {"enlace", Flujo, ELOOP},        {"enlace", Borrar, EINVAL},
      {"enlace", Mover, ELOOP},        {"colgado", Anadir, ELOOP},      {"colgado", Crear, EEXIST},
      {"colgado", Flujo, ELOOP},       {"dir", Subdirectorio, ELOOP},   {"dir", Escribir, ELOOP},
      {"tuberia", Leer, EINVAL},       {"tuberia", Anadir, EINVAL},     {"tuberia", Borrar, EINVAL},
      {"tuberia", Mover, EINVAL},      {"duro", Leer, EMLINK},          {"duro", Anadir, EMLINK},
      {"duro", Truncar, EMLINK},       {"duro", Borrar, EMLINK},        {"duro", Mover, EMLINK},
      {"normal.txt", Crear, EEXIST},   {"normal.txt", Subdirectorio, ENOTDIR},
  };
  for (const Caso& c : casos) EXPECT_EQ(haz(c.op, c.nombre), c.error) << c.nombre << " " << c.op;

  // The targets, and what the planted names are, stay as they were.
  EXPECT_EQ(inst.Lee("secreto/clave"), "CLAVE");
  // A file x written through the link would show up here. The file clave is listed although it
  // also has two names, as this directory is not shared.
  EXPECT_EQ(Nombres(BuscaFicheros(inst.Ruta("secreto"), "*")), (std::vector<std::string>{"clave"}));
  EXPECT_FALSE(Existe(inst.Ruta("compartido/no-existe")));
  EXPECT_EQ(inst.Lee("compartido/normal.txt"), "NORMAL");
  std::vector<std::string> omitidos;
  EXPECT_EQ(Nombres(d.Lista("*", nullptr, &omitidos)), (std::vector<std::string>{"normal.txt"}));
  std::sort(omitidos.begin(), omitidos.end());
  EXPECT_EQ(omitidos, (std::vector<std::string>{"colgado", "dir", "duro", "enlace", "tuberia"}));
  // False here does not mean that the name is free: Crea on the link "enlace" failed with EEXIST.
  EXPECT_FALSE(d.Existe("duro"));
  EXPECT_FALSE(d.Existe("enlace"));
  EXPECT_EQ(MueveFichero(inst.Ruta("compartido/duro"), inst.Ruta("secreto/robada"), false), EMLINK);
  EXPECT_EQ(AbreSinEnlaces(inst.Ruta("compartido/duro"), O_RDONLY), -1);

  // The ordinary work beside them.
  for (const char* linea : {"uno\n", "dos\n"}) {
    // With its default flags AbreEscritura creates the file in the first round and appends in the
    // second, as the check after the loop shows.
    const int fd = d.AbreEscritura("registro.log");
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::write(fd, linea, 4), 4);
    ::close(fd);
  }
  EXPECT_EQ(inst.Lee("compartido/registro.log"), "uno\ndos\n");
  EXPECT_EQ(d.Renombra("normal.txt", d, "movido", false), 0);
  EXPECT_TRUE(d.EscribeAtomico("nuevo", "N"));
  const Directorio sub = d.CreaSubdirectorio("sub");
  ASSERT_TRUE(sub.Abierto());
  EXPECT_EQ(sub.Ruta(), inst.Ruta("compartido/sub"));
  EXPECT_TRUE(sub.EscribeAtomico("x", "X"));
  // Moves between two open directories, each name being taken relative to its own.
  EXPECT_EQ(MueveFichero(sub, "x", d, "y", false), 0);
  std::string leido;
  EXPECT_TRUE(d.Lee("y", leido));
  EXPECT_EQ(leido, "X");
  EXPECT_EQ(d.Borra("y"), 0);
  // The planted entries are still in the directory but do not appear; y is gone because it was
  // deleted just before.
  EXPECT_EQ(Nombres(d.Lista("*")), (std::vector<std::string>{"movido", "nuevo", "registro.log", "sub"}));
}

// A caller that removes later only what it made, or says it made it, is
// told whether the directory was made by this very call.
TEST(Directorio, CreaSubdirectorioTellsWhetherItMadeTheDirectory) {
  InstalacionTemporal inst;
  inst.Escribe("compartido/fichero", "F");
  inst.Escribe("compartido/existe/x", "X");
  inst.Escribe("ajeno/x", "X");
  ASSERT_EQ(::chmod(inst.Ruta("compartido").c_str(), 02770), 0);
  ASSERT_EQ(::symlink(inst.Ruta("ajeno").c_str(), inst.Ruta("compartido/enlace").c_str()), 0);
  const Directorio d = Directorio::Abre(inst.Ruta("compartido"));
  ASSERT_TRUE(d.Abierto());
  struct Caso {
    const char* nombre;
    int error;
    bool creado;
  } casos[] = {
      {"nuevo", 0, true}, {"existe", 0, false}, {"enlace", ELOOP, false}, {"fichero", ENOTDIR, false},
  };
  for (const Caso& c : casos) {
    int e = -1;
    // Starts as the opposite of what is expected, so the call has to set it in every case,
    // failures included.
    bool creado = !c.creado;
    const Directorio sub = d.CreaSubdirectorio(c.nombre, &e, &creado);
    EXPECT_EQ(e, c.error) << c.nombre;
    EXPECT_EQ(creado, c.creado) << c.nombre;
    EXPECT_EQ(sub.Abierto(), c.error == 0) << c.nombre;
  }
  // The request for the name "enlace" must not have made or changed anything in the directory the
  // link points to.
  EXPECT_EQ(Nombres(BuscaFicheros(inst.Ruta("ajeno"), "*")), (std::vector<std::string>{"x"}));
}

// What is made in a shared directory is the group's, never others',
// whatever the umask; elsewhere the umask is kept.
TEST(Directorio, WhatItMakesInASharedDirectoryHasTheGroupsRights) {
  InstalacionTemporal inst;
  ::mkdir(inst.Ruta("compartido").c_str(), 0700);
  ::mkdir(inst.Ruta("privado").c_str(), 0700);
  ASSERT_EQ(::chmod(inst.Ruta("compartido").c_str(), 02770), 0);
  inst.Escribe("compartido/abierto.txt", "A");
  // Open to everybody on purpose: the atomic rewrite below must leave it at 0660 and not carry
  // over the rights for others.
  ASSERT_EQ(::chmod(inst.Ruta("compartido/abierto.txt").c_str(), 0666), 0);
  // This umask would reduce 0660 to 0600. The shared directory must still give 0660, while the
  // private one shows the 0600 that the umask leaves.
  const mode_t anterior = ::umask(077);
  const Directorio d = Directorio::Abre(inst.Ruta("compartido"));
  const Directorio p = Directorio::Abre(inst.Ruta("privado"));
  ::close(d.Crea("creado"));
  ::close(d.AbreEscritura("anadido"));
  d.EscribeAtomico("atomico", "x");
  d.EscribeAtomico("abierto.txt", "B");
  std::fclose(AbreFlujoSinEnlaces(inst.Ruta("compartido/flujo"), "w"));
  const Directorio sub = d.CreaSubdirectorio("sub");
  // Both levels are checked below, because each new directory must in turn be shared for the next
  // one to be so.
  EXPECT_TRUE(CreaDirectorios(inst.Ruta("compartido/a/b")));
  ::close(p.Crea("creado"));
  ::umask(anterior);
  struct Caso {
    const char* ruta;
    mode_t modo;
  } casos[] = {
      {"compartido/creado", 0660},     {"compartido/anadido", 0660}, {"compartido/atomico", 0660},
      {"compartido/abierto.txt", 0660}, {"compartido/flujo", 0660},   {"compartido/sub", 02770},
      {"compartido/a", 02770},         {"compartido/a/b", 02770},    {"privado/creado", 0600},
  };
  for (const Caso& c : casos) {
    struct stat st;
    ASSERT_EQ(::stat(inst.Ruta(c.ruta).c_str(), &st), 0) << c.ruta;
    EXPECT_EQ(st.st_mode & 07777, c.modo) << c.ruta;
  }
}

// What systemd's RestrictSUIDSGID= does to a service: a set-user-id or
// set-group-id bit given to chmod or mkdir fails with EPERM (here a seccomp
// filter of the same effect, x86-64 only).
bool ProhibeBitsDeIdentidad() {
#if defined(__x86_64__)
  constexpr std::uint32_t kBits = S_ISUID | S_ISGID;
  // Each system call argument takes 8 bytes, so the second starts at 8 and the third at 16. The
  // filter loads 32 bits, which on this little-endian machine are the low half, where the mode
  // bits are.
  constexpr std::uint32_t kArg1 = offsetof(struct seccomp_data, args) + sizeof(std::uint64_t);
  constexpr std::uint32_t kArg2 = offsetof(struct seccomp_data, args) + 2 * sizeof(std::uint64_t);
  // Jump counts are relative to the following instruction, so adding or removing one means
  // counting them again. chmod, fchmod and mkdir have the mode as second argument and jump to the
  // first load; fchmodat and mkdirat have it third and jump to the other. Then the bits are
  // tested: 02770 contains 02000 and fails with EPERM, while 0770 contains neither bit and passes.
  struct sock_filter filtro[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_chmod, 5, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_fchmod, 4, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_mkdir, 3, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_fchmodat, 4, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_mkdirat, 3, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kArg1),
      BPF_JUMP(BPF_JMP | BPF_JA, 1, 0, 0),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kArg2),
      BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, kBits, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA)),
  };
  struct sock_fprog programa = {static_cast<unsigned short>(sizeof filtro / sizeof filtro[0]), filtro};
  // The order matters: without privileges the kernel accepts a filter only after no-new-privileges
  // is set. Both last for the life of the process, so this must be called only in a child that is
  // about to end.
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &programa) == 0;
#else
  return false;
#endif
}

// A service under its unit (UMask=0007, RestrictSUIDSGID=) makes a sending
// or history directory in an application's directory (2770): it gets the
// group's rights and the set-group-id bit, which the kernel gives it from
// its parent, without the call the unit refuses.
TEST(Directorio, ADirectoryMadeUnderTheUnitsRestrictionsTakesItsParentsMode) {
#if !defined(__x86_64__)
  GTEST_SKIP() << "the filter is written for x86-64";
#endif
  InstalacionTemporal inst;
  // The parent directory gets its set-group-id bit here, before the filter exists, since the child
  // can no longer set it.
  ASSERT_EQ(::mkdir(inst.Ruta("aplicacion").c_str(), 0770), 0);
  ASSERT_EQ(::chmod(inst.Ruta("aplicacion").c_str(), 02770), 0);
  const pid_t hijo = qz::prueba::ForkSinHilos();
  ASSERT_GE(hijo, 0);
  // The child reports through its exit code, which names the failed step: 10 the filter was not
  // installed, 11 it has no effect, 12 and 13 a directory was not made. _exit runs no destructors,
  // so the child does not run that of inst while the parent still needs the tree.
  if (hijo == 0) {
    ::umask(0007);
    if (!ProhibeBitsDeIdentidad()) ::_exit(10);
    // The filter holds.
    if (::chmod(inst.Ruta("aplicacion").c_str(), 02770) == 0 || errno != EPERM) ::_exit(11);
    const Directorio d = Directorio::Abre(inst.Ruta("aplicacion"));
    if (!d.CreaSubdirectorio("EnviadosQuillex").Abierto()) ::_exit(12);
    if (!CreaDirectorios(inst.Ruta("aplicacion/envio/REMESAS"))) ::_exit(13);
    ::_exit(0);
  }
  int estado = 0;
  ASSERT_EQ(::waitpid(hijo, &estado, 0), hijo);
  // The exit code has a meaning only after a normal end; a child killed by a signal fails here.
  ASSERT_TRUE(WIFEXITED(estado));
  ASSERT_EQ(WEXITSTATUS(estado), 0);
  for (const char* r : {"aplicacion/EnviadosQuillex", "aplicacion/envio", "aplicacion/envio/REMESAS"}) {
    struct stat st {};
    ASSERT_EQ(::stat(inst.Ruta(r).c_str(), &st), 0) << r;
    // The umask 0007 leaves at most 0770, and the bit 02000 is inherited from the parent
    // directory, level by level.
    EXPECT_EQ(st.st_mode & 07777, 02770u) << r;
  }
}

// An existing file is written only when it is this process's own or, out
// of a sticky directory, the group's; the check comes before a truncation.
TEST(Directorio, AnotherUsersFileIsWrittenOnlyWhereTheRuleAllows) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files to other users";
  InstalacionTemporal inst;
  inst.Escribe("pegajoso/ajeno.txt", "AJENO");
  inst.Escribe("pegajoso/propio.txt", "PROPIO");
  inst.Escribe("grupo/delgrupo.txt", "GRUPO");
  inst.Escribe("grupo/otrogrupo.txt", "OTRO");
  // The group of this directory is what decides in the cases below: delgrupo.txt has the same
  // group and otrogrupo.txt does not.
  ASSERT_EQ(::chown(inst.Ruta("grupo").c_str(), 0, 65534), 0);
  ASSERT_EQ(::chmod(inst.Ruta("pegajoso").c_str(), 01777), 0);
  ASSERT_EQ(::chmod(inst.Ruta("grupo").c_str(), 02770), 0);
  ASSERT_EQ(::chown(inst.Ruta("pegajoso/ajeno.txt").c_str(), 65534, 0), 0);
  ASSERT_EQ(::chown(inst.Ruta("grupo/delgrupo.txt").c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chown(inst.Ruta("grupo/otrogrupo.txt").c_str(), 65534, 0), 0);
  // Everybody may write these files as far as their mode goes, so a refusal comes from the rule on
  // owner and group.
  for (const char* f : {"pegajoso/ajeno.txt", "grupo/delgrupo.txt", "grupo/otrogrupo.txt"})
    ASSERT_EQ(::chmod(inst.Ruta(f).c_str(), 0666), 0);
  const Directorio pegajoso = Directorio::Abre(inst.Ruta("pegajoso"));
  const Directorio grupo = Directorio::Abre(inst.Ruta("grupo"));
  // In the sticky directory only the process's own file is opened. In the group's directory
  // another user's file is accepted if its group is that of the directory, and refused with EACCES
  // otherwise.
  struct Caso {
    const Directorio* dir;
    const char* nombre;
    bool truncar;
    int error;
  } casos[] = {
      {&pegajoso, "ajeno.txt", false, EACCES}, {&pegajoso, "ajeno.txt", true, EACCES},
      {&pegajoso, "propio.txt", false, 0},     {&grupo, "delgrupo.txt", false, 0},
      {&grupo, "otrogrupo.txt", true, EACCES},
  };
  for (const Caso& c : casos) {
    const int fd = c.dir->AbreEscritura(c.nombre, c.truncar ? O_WRONLY | O_TRUNC : O_WRONLY | O_APPEND);
    EXPECT_EQ(fd < 0 ? errno : 0, c.error) << c.nombre << " " << c.truncar;
    if (fd >= 0) ::close(fd);
  }
  // One of the refused opens asked for truncation, so the content shows that the check came first.
  EXPECT_EQ(inst.Lee("pegajoso/ajeno.txt"), "AJENO");
  EXPECT_EQ(inst.Lee("grupo/otrogrupo.txt"), "OTRO");
  // The stream function follows the same rule, and "w" would have emptied the file.
  std::FILE* f = AbreFlujoSinEnlaces(inst.Ruta("pegajoso/ajeno.txt"), "w");
  EXPECT_EQ(f, nullptr);
  if (f) std::fclose(f);
  EXPECT_EQ(inst.Lee("pegajoso/ajeno.txt"), "AJENO");
}
