// The runs of bodies (cuerpos.h): a test hears a body's own code and
// nothing else. A run that dies of a sanitizer's report, of a signal or of
// exit(), one that names no body and one that cannot take its identity give
// no code, say which it was, and fail the test that waited for a code; the
// operations name the one that failed and its errno; a background body that
// ended before the test stopped it fails the test.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/cuerpos.h"
#include "tests/support/instalacion.h"

namespace qz::prueba {
namespace {

// Returns the number ARGS[0].
QZ_CUERPO(Devuelve) { return std::atoi(args.at(0).c_str()); }

// Reads a byte past the end of a block of the heap: the address sanitizer
// reports it and ends the run with 1 (a code a body may return too).
QZ_CUERPO(LeeFueraDelBloque) {
  char* bloque = new char[8]();
  volatile int fuera = 8;
  const int leido = bloque[fuera];
  delete[] bloque;
  return leido == 0 ? 3 : 4;
}

// Ended by a signal before it returns.
QZ_CUERPO(SeMata) {
  ::raise(SIGUSR1);
  return 0;
}

// Ends the process before it returns, with a code of its own.
QZ_CUERPO(Sale) { std::_Exit(0); }

// Waits to be killed.
QZ_CUERPO(Espera) {
  for (;;) ::pause();
}

Identidad Propia() { return {::geteuid(), ::getegid(), {::getegid()}}; }

class Cuerpos : public ::testing::Test {
 protected:
  void SetUp() override {
    // A body takes its identity with setgroups, which only root may call.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: a body takes its identity";
  }
};

TEST_F(Cuerpos, OnlyABodyThatReturnedGivesACode) {
  struct Caso {
    const char* nombre;
    Identidad quien;
    std::string cuerpo;
    std::vector<std::string> argumentos;
    bool devuelto;
    int codigo;
    std::string motivo;  // part of it
  };
  const Identidad nadie{static_cast<uid_t>(-1), static_cast<gid_t>(-1), {}};
  const Caso casos[] = {
      {"returns 0", Propia(), "Devuelve", {"0"}, true, 0, ""},
      {"returns 1", Propia(), "Devuelve", {"1"}, true, 1, ""},
      {"returns 100", Propia(), "Devuelve", {"100"}, true, 100, ""},
#if defined(__SANITIZE_ADDRESS__)
      {"a sanitizer's report", Propia(), "LeeFueraDelBloque", {}, false, -1,
       " ended with exit status 1 before it returned: a sanitizer's report"},
#endif
      {"a signal", Propia(), "SeMata", {}, false, -1,
       " was ended by signal " + std::to_string(SIGUSR1) + " (SIGUSR1) before it returned"},
      {"_Exit(0)", Propia(), "Sale", {}, false, -1, " ended with exit status 0 before it returned"},
      {"no such body", Propia(), "NoExiste", {}, false, -1, "no body is named NoExiste in this test program"},
      {"an identity it cannot take", nadie, "Devuelve", {"0"}, false, -1, " could not take its identity: EINVAL"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    const FinCuerpo fin = CorreCuerpo(c.quien, c.cuerpo, c.argumentos);
    EXPECT_EQ(fin.devuelto, c.devuelto) << fin.motivo;
    EXPECT_EQ(fin.codigo, c.codigo);
    if (c.devuelto) {
      EXPECT_EQ(fin.motivo, "");
      EXPECT_EQ(EjecutaCuerpo(c.quien, c.cuerpo, c.argumentos), c.codigo);
    } else {
      EXPECT_NE(fin.motivo.find(c.motivo), std::string::npos) << fin.motivo;
      // Whatever the test compares the code with, the run fails it.
      EXPECT_NONFATAL_FAILURE(EjecutaCuerpo(c.quien, c.cuerpo, c.argumentos), c.motivo);
    }
  }
}

TEST_F(Cuerpos, TheOperationsNameTheOneThatFailedAndItsErrno) {
  const std::string dir = CreaDirectorioTemporal("qzcuerpos");
  std::ofstream(dir + "/vacio").close();
  struct Caso {
    const char* nombre;
    std::vector<Operacion> operaciones;
    Hecho hecho;
  };
  const Caso casos[] = {
      {"all done", {{"fichero", dir + "/a", "600"}, {"escribe", dir + "/a", "x"}, {"lee", dir + "/a"}}, {}},
      {"the second", {{"fichero", dir + "/b", "600"}, {"fichero", dir + "/b", "600"}}, {2, EEXIST}},
      {"a missing file", {{"lee", dir + "/falta"}}, {1, ENOENT}},
      {"an empty file", {{"lee", dir + "/vacio"}}, {1, ENODATA}},
      {"an unknown operation", {{"umask", "022"}, {"nada", dir}}, {2, EINVAL}},
      {"too few words", {{"enlace", dir}}, {1, EINVAL}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    EXPECT_EQ(HaceComo(Propia(), c.operaciones), c.hecho);
  }
  EXPECT_EQ(HaceComo(Propia(), {{"lee", dir + "/a"}}), 0);
  EXPECT_EQ(::testing::PrintToString(Hecho(2, EEXIST)), "operation 2 failed with EEXIST (File exists)");
  Hecho hecho;
  EXPECT_NONFATAL_FAILURE(hecho = HaceComo({static_cast<uid_t>(-1), static_cast<gid_t>(-1), {}}, {}),
                          "could not take its identity");
  EXPECT_EQ(hecho, Hecho(-1)) << "a run that did not return equals no result a test expects";
  BorraArbol(dir);
}

TEST_F(Cuerpos, ABackgroundBodyIsStoppedOnlyWhileItRuns) {
  const pid_t espera = LanzaCuerpo(Propia(), "Espera", {});
  ASSERT_GT(espera, 0);
  EXPECT_TRUE(CuerpoVivo(espera));
  EXPECT_TRUE(ParaCuerpo(espera));
  EXPECT_FALSE(CuerpoVivo(espera));

  // Bodies that ended before the test stopped or waited for them: their
  // end as it was, noticed without reaping them first.
  const auto acabado = [](const std::string& cuerpo, const std::vector<std::string>& argumentos) {
    const pid_t pid = LanzaCuerpo(Propia(), cuerpo, argumentos);
    siginfo_t info{};
    EXPECT_EQ(::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT), 0);
    EXPECT_FALSE(CuerpoVivo(pid));
    return pid;
  };
  pid_t pid = acabado("Devuelve", {"0"});
  EXPECT_NONFATAL_FAILURE(EXPECT_FALSE(ParaCuerpo(pid)), "had returned 0");
  pid = acabado("SeMata", {});
  EXPECT_NONFATAL_FAILURE(EXPECT_FALSE(ParaCuerpo(pid)), "(SIGUSR1) before it returned");
  pid = acabado("Devuelve", {"1"});
  EXPECT_EQ(EsperaCuerpo(pid), 1);
  pid = acabado("Sale", {});
  EXPECT_NONFATAL_FAILURE(EXPECT_EQ(EsperaCuerpo(pid), -1), "exit status 0 before it returned");
}

}  // namespace
}  // namespace qz::prueba
