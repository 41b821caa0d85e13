// Moving an application's files into its sending directory: what each
// sending mode moves after enabling, the moves of an application sent
// without enabling file, the errors that stop a run, and a program killed
// in the middle of its moves.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <set>

#include "core/workflow/FicherosAplicacionQZ.h"
#include "platform/ficheros.h"
#include "platform/proceso.h"
#include "tests/core/profiles/umask_prueba.h"
#include "tests/core/workflow/flujo_prueba.h"

namespace qz::prueba {
namespace {

std::set<std::string> Union(std::set<std::string> a, const std::set<std::string>& b) {
  a.insert(b.begin(), b.end());
  return a;
}

class Movimientos : public ::testing::Test {
 protected:
  // NOMINAS: an emission application with its data files, their signature
  // files and their sent forms in place, and its enabling file listing
  // them. Attached: X.p7b; detached: X.ANA.p7b and X.LUIS.p7b.
  t_Aplicacion Prepara(int modoEnvio, int attached, bool comprime, bool cifra,
                       const std::vector<std::string>& datos = {"a.txt", "b.txt"}) {
    OpcionesAplicacion op{.attached = attached, .modoEnvio = modoEnvio};
    op.modo = attached ? "PKCS#7_ATTACHED" : "PKCS#7_DETACHED";
    t_Aplicacion a = f.Aplicacion("NOMINAS", op);
    a.iComprimir = comprime;
    a.iCifrar = cifra;
    f.Guarda(a);
    for (const std::string& d : {f.Datos("NOMINAS"), f.Firmas("NOMINAS"), f.Envio("NOMINAS")})
      qz::prueba::BorraArbol(d);
    const std::string forma(qz::flujo::SufijoEnvio(a));
    const std::string dn = InstalacionFlujo::DN("ana");
    std::string entradas;
    for (const std::string& x : datos) {
      f.Escribe(f.Datos("NOMINAS"), x, "datos de " + x);
      if (!forma.empty()) f.Escribe(f.Firmas("NOMINAS"), x + forma, "forma de " + x);
      entradas += "F;" + x + "\r\n";
      const std::vector<std::string> firmantes =
          attached ? std::vector<std::string>{""} : std::vector<std::string>{".ANA", ".LUIS"};
      for (const std::string& u : firmantes) {
        const std::string g = x + u + ".p7b";
        f.Escribe(f.Firmas("NOMINAS"), g, "firma " + g);
        if (!forma.empty()) f.Escribe(f.Firmas("NOMINAS"), g + forma, "forma de " + g);
        entradas += "D;" + dn + "\r\n";
        if (!attached) entradas += "P;" + g + "\r\n";
      }
      if (attached) entradas += "P;" + x + ".p7b\r\n";
    }
    f.FirmaHabilitacion("NOMINAS", entradas);
    return a;
  }
  int Habilitados(t_Aplicacion& a, char llamante = 'A') {
    CFicherosAplicacionQZ flujo;
    return flujo.MovFichsHabilitados(&a, llamante);
  }
  int Firmados(t_Aplicacion& a, char llamante = 'A') {
    CFicherosAplicacionQZ flujo;
    return flujo.MovFichsFirmados(&a, llamante);
  }
  std::string UltimoLog() const {
    const auto l = f.Log("NOMINAS");
    return l.empty() ? std::string() : l.back();
  }
  InstalacionFlujo f;
};

TEST_F(Movimientos, CadaModoDeEnvioMueveSusFormas) {
  const std::set<std::string> planos{"a.txt", "a.txt.p7b", "b.txt", "b.txt.p7b", "NOMINAS.p7b"};
  const std::set<std::string> datos{"a.txt.cmp", "b.txt.cmp"};
  const std::set<std::string> firmas{"a.txt.p7b.cmp", "b.txt.p7b.cmp"};
  const struct {
    int modo;
    std::set<std::string> movidos, quedan;
  } casos[] = {
      {1, Union(planos, datos), firmas},
      {2, Union(planos, firmas), datos},
      {3, Union(planos, Union(datos, firmas)), {}},
      {4, Union(planos, firmas), datos},
      {5, Union(planos, Union(datos, firmas)), {}},
  };
  for (const auto& c : casos) {
    t_Aplicacion a = Prepara(c.modo, qz::flujo::kAttached, true, false);
    // The sending directory is made when it is missing.
    ASSERT_FALSE(qz::ficheros::Existe(f.Envio("NOMINAS")));
    EXPECT_EQ(Habilitados(a), static_cast<int>(c.movidos.size())) << c.modo;
    EXPECT_EQ(f.Nombres(f.Envio("NOMINAS")), c.movidos) << c.modo;
    EXPECT_EQ(Union(f.Nombres(f.Datos("NOMINAS")), f.Nombres(f.Firmas("NOMINAS"))), c.quedan) << c.modo;
    EXPECT_EQ(UltimoLog(), "Se han movido " + std::to_string(c.movidos.size()) + " ficheros al directorio de envío.");
  }
  // Sending mode 0 sends nothing.
  t_Aplicacion a = Prepara(3, qz::flujo::kAttached, true, false);
  a.iModoEnvio = 0;
  const std::size_t registros = f.Log("NOMINAS").size();
  EXPECT_EQ(Habilitados(a), 0);
  EXPECT_EQ(Firmados(a), 0);
  EXPECT_TRUE(f.Nombres(f.Envio("NOMINAS")).empty());
  EXPECT_EQ(f.Log("NOMINAS").size(), registros);
}

// The sending directory made by one member's program, in the applications'
// directory its group shares, stays the group's whatever that program's
// umask: the services' account and the other members work in it next.
TEST_F(Movimientos, ElDirectorioDeEnvioQueSeCreaEsDelGrupo) {
  t_Aplicacion a = Prepara(3, qz::flujo::kAttached, false, false);
  const std::string compartido = qz::ficheros::DirectorioDeRuta(f.Envio("NOMINAS"));
  ASSERT_EQ(::chmod(compartido.c_str(), 02770), 0);
  {
    const UmaskPrueba umask(022);
    EXPECT_EQ(Habilitados(a), 5);
  }
  struct stat st {};
  ASSERT_EQ(::stat(f.Envio("NOMINAS").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 02770u) << "its parent's mode";
}

TEST_F(Movimientos, DetachedCifradaYListaDeHuellas) {
  t_Aplicacion a = Prepara(3, qz::flujo::kDetached, true, true, {"a.txt"});
  EXPECT_EQ(Habilitados(a), 7);
  EXPECT_EQ(f.Nombres(f.Envio("NOMINAS")),
            (std::set<std::string>{"a.txt", "a.txt.cmp.cif", "a.txt.ANA.p7b", "a.txt.ANA.p7b.cmp.cif", "a.txt.LUIS.p7b",
                                   "a.txt.LUIS.p7b.cmp.cif", "NOMINAS.p7b"}));

  // A hash-list application sends the files of its list as well.
  a = Prepara(3, qz::flujo::kAttached, false, false, {"NOMINAS.hash"});
  PonTexto(a.szVisualizador, "VisorHuellas.exe");
  f.Guarda(a);
  for (const std::string n : {"f1.txt", "f2.txt"}) f.Escribe(f.Datos("NOMINAS"), n, "datos de " + n);
  f.ListaHuellas("NOMINAS", {"f1.txt", "f2.txt"});
  EXPECT_EQ(Habilitados(a), 5);
  EXPECT_EQ(f.Nombres(f.Envio("NOMINAS")),
            (std::set<std::string>{"f1.txt", "f2.txt", "NOMINAS.hash", "NOMINAS.hash.p7b", "NOMINAS.p7b"}));
}

TEST_F(Movimientos, ErroresDeHabilitados) {
  // No sending directory: said for the callers that move files.
  t_Aplicacion a = Prepara(3, qz::flujo::kAttached, false, false);
  a.szDirEnvio[0] = '\0';
  EXPECT_EQ(Habilitados(a, 'X'), -1);
  EXPECT_TRUE(f.Log("NOMINAS").empty());
  EXPECT_EQ(Habilitados(a), -1);
  EXPECT_EQ(UltimoLog(), "Error en perfiles: no se ha configurado el directorio de envío.\n");

  // A sending directory that cannot be made.
  const std::string fichero = f.Escribe(f.Raiz(), "fichero", "x");
  PonTexto(a.szDirEnvio, fichero + "/envio");
  EXPECT_EQ(Habilitados(a), -1);
  EXPECT_EQ(UltimoLog(), "Error: no se ha podido crear el directorio de envío " + fichero + "/envio.\n");

  // No enabling file.
  a = Prepara(3, qz::flujo::kAttached, false, false);
  std::remove((f.Firmas("NOMINAS") + "/NOMINAS.p7b").c_str());
  EXPECT_EQ(Habilitados(a), -1);
  EXPECT_EQ(UltimoLog(), "Error: no se ha podido obtener información del fichero de habilitación.\n");

  // A signature file deleted since enabling stops the run; what was moved
  // before it stays moved.
  a = Prepara(3, qz::flujo::kAttached, false, false);
  std::remove((f.Firmas("NOMINAS") + "/b.txt.p7b").c_str());
  EXPECT_EQ(Habilitados(a), -1);
  EXPECT_EQ(UltimoLog(), "Error: no se ha encontrado el fichero b.txt.p7b\n");
  EXPECT_EQ(f.Nombres(f.Envio("NOMINAS")), (std::set<std::string>{"a.txt", "a.txt.p7b", "b.txt"}));
}

TEST_F(Movimientos, FirmadosSinHabilitacion) {
  const struct {
    const char* modo;
    int attached;
    std::vector<std::string> firmas;  // of a.txt
  } casos[] = {
      {"PKCS#7_ATTACHED", qz::flujo::kAttachedSinHabilitacion, {"a.txt.p7b"}},
      {"PKCS#7_DETACHED", qz::flujo::kDetached, {"a.txt.ANA.p7b", "a.txt.LUIS.p7b", "a.txt.MARTA.p7b"}},
      {"XADES_BES", qz::flujo::kAttachedSinHabilitacion, {"a.txt.xsig"}},
  };
  // A per-signer file is a user's: MARTA is no longer related to the
  // application, her signature goes all the same.
  for (const char* u : {"ANA", "LUIS", "MARTA"}) f.Usuario(Usuario(u, 0));
  for (const auto& c : casos) {
    for (const char llamante : {'A', 'D'}) {
      t_Aplicacion a = f.Aplicacion("NOMINAS", {.modo = c.modo, .attached = c.attached, .modoEnvio = 3});
      for (const std::string& d : {f.Datos("NOMINAS"), f.Firmas("NOMINAS"), f.Envio("NOMINAS")})
        qz::prueba::BorraArbol(d);
      f.Escribe(f.Datos("NOMINAS"), "a.txt", "datos");
      for (const std::string& g : c.firmas) f.Escribe(f.Firmas("NOMINAS"), g, "firma");
      const std::size_t registros = f.Log("NOMINAS").size();
      std::set<std::string> esperados{"a.txt"};
      if (llamante == 'A') esperados.insert(c.firmas.begin(), c.firmas.end());
      EXPECT_EQ(Firmados(a, llamante), static_cast<int>(esperados.size())) << c.modo << llamante;
      EXPECT_EQ(f.Nombres(f.Envio("NOMINAS")), esperados) << c.modo << llamante;
      // Only the callers that move signature files record the count.
      EXPECT_EQ(f.Log("NOMINAS").size(), registros + (llamante == 'A' ? 1 : 0)) << c.modo << llamante;
    }
  }
}

TEST_F(Movimientos, ErroresDeFirmados) {
  const std::string firmas = f.Firmas("NOMINAS");
  const struct {
    const char* modo;
    int attached;
    std::vector<std::string> ficheros;  // in the data directory
    std::string error;
  } casos[] = {
      {"PKCS#7_ATTACHED", 2, {"a.txt"}, "Error: no se ha encontrado el fichero de firma " + firmas + "/a.txt.p7b\n"},
      {"PKCS#7_DETACHED", 0, {"a.txt"}, "Error: no se ha encontrado el fichero de firma " + firmas + "/a.txt.*.p7b\n"},
      {"PKCS#7_ATTACHED", 2, {}, "Error: la aplicación NOMINAS no tiene ficheros.\n"},
  };
  for (const auto& c : casos) {
    t_Aplicacion a = f.Aplicacion("NOMINAS", {.modo = c.modo, .attached = c.attached, .modoEnvio = 1});
    qz::prueba::BorraArbol(f.Datos("NOMINAS"));
    qz::ficheros::CreaDirectorios(f.Datos("NOMINAS"));
    for (const std::string& n : c.ficheros) f.Escribe(f.Datos("NOMINAS"), n, "datos");
    EXPECT_EQ(Firmados(a), -1) << c.error;
    EXPECT_EQ(UltimoLog(), c.error);
  }
}

// A program that moves the files and is killed (SIGKILL) at every step of
// its moves in turn: each time every file is whole at its source or at its
// destination (at both when the kill came between placing the copy and
// removing the source), and the sending directory shows nothing else.
TEST_F(Movimientos, UnProgramaMatadoNoPierdeFicheros) {
  // The sending directory on the same disk (each move a rename) and
  // on another one (each move a copy, placed, then the source removed).
  std::vector<std::pair<std::string, int>> envios{{f.Envio("NOMINAS"), 1}};
  std::string otro;
  char plantilla[] = "/dev/shm/qzenvioXXXXXX";
  struct stat aqui, alli;
  if (::stat("/dev/shm", &alli) == 0 && ::stat(f.Raiz().c_str(), &aqui) == 0 && alli.st_dev != aqui.st_dev &&
      ::mkdtemp(plantilla) != nullptr) {
    otro = plantilla;
    envios.emplace_back(otro + "/envio", 3);
  } else {
    RecordProperty("sin_otro_sistema_de_ficheros", "/dev/shm");
  }

  for (const auto& [envio, pasosPorFichero] : envios) {
    t_Aplicacion a = Prepara(3, qz::flujo::kAttached, false, false);
    PonTexto(a.szDirEnvio, envio);
    f.Guarda(a);
    const std::string habilitacion = f.Lee(f.Firmas("NOMINAS") + "/NOMINAS.p7b");
    // Each file: where it starts and its bytes.
    std::map<std::string, std::pair<std::string, std::string>> ficheros;
    for (const std::string x : {"a.txt", "b.txt"}) {
      ficheros[x] = {f.Datos("NOMINAS"), "datos de " + x};
      ficheros[x + ".p7b"] = {f.Firmas("NOMINAS"), "firma " + x + ".p7b"};
    }
    ficheros["NOMINAS.p7b"] = {f.Firmas("NOMINAS"), habilitacion};

    int paso = 1;
    for (;; ++paso) {
      ASSERT_LT(paso, 50) << envio;
      qz::prueba::BorraArbol(envio);
      for (const auto& [nombre, origen] : ficheros) f.Escribe(origen.first, nombre, origen.second);
      qz::proceso::OpcionesEjecucion op;
      op.salida = qz::proceso::OpcionesEjecucion::Salida::Captura;
      const auto r = qz::proceso::EjecutaArgv({QZ_MUEVE_INTERRUMPIDO, std::to_string(paso), "habilitados", "NOMINAS"},
                                              op);
      ASSERT_TRUE(r.iniciado) << r.textoError;
      for (const auto& [nombre, origen] : ficheros) {
        const std::string enOrigen = origen.first + "/" + nombre;
        const std::string enDestino = envio + "/" + nombre;
        const bool estaOrigen = qz::ficheros::Existe(enOrigen), estaDestino = qz::ficheros::Existe(enDestino);
        EXPECT_TRUE(estaOrigen || estaDestino) << nombre << " perdido en el paso " << paso << " (" << envio << ")";
        if (estaOrigen) {
          EXPECT_EQ(f.Lee(enOrigen), origen.second) << nombre << " paso " << paso;
        }
        if (estaDestino) {
          EXPECT_EQ(f.Lee(enDestino), origen.second) << nombre << " paso " << paso;
        }
        if (!r.porSenal) {
          EXPECT_TRUE(estaDestino && !estaOrigen) << nombre;
        }
      }
      for (const std::string& n : f.Nombres(envio)) EXPECT_TRUE(ficheros.count(n)) << n << " paso " << paso;
      if (!r.porSenal) {
        EXPECT_EQ(r.codigo, 0) << r.salida;
        break;
      }
    }
    // The run that was not killed came after every step had been tried.
    EXPECT_EQ(paso - 1, pasosPorFichero * static_cast<int>(ficheros.size())) << envio;
  }
  if (!otro.empty()) qz::prueba::BorraArbol(otro);
}

}  // namespace
}  // namespace qz::prueba
