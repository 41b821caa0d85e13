// Shares mounted by the system, and the small program and file helpers.
#include "platform/recursos.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/programas.h"
#include "tests/support/instalacion.h"

using qz::prueba::InstalacionTemporal;
namespace fs = std::filesystem;

namespace {

class Recursos : public ::testing::Test {
 protected:
  void SetUp() override {
    montado = inst.Ruta("montajes/perfiles con blanco");
    fs::create_directories(montado);
    // The mount point field escapes its blank as \040; the source's case
    // differs from the profiles' spelling.
    std::string punto = montado;
    for (std::size_t p; (p = punto.find(' ')) != std::string::npos;) punto.replace(p, 1, "\\040");
    tabla = inst.Ruta("mountinfo");
    std::ofstream(tabla) << "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                         << "95 22 0:50 / " << punto << " rw,relatime shared:60 - cifs //SRV01/Perfiles rw,vers=3.0\n"
                         << "96 22 0:51 / /mnt/lejos rw - cifs //srv02/firmas rw\n"
                         << "97 22 0:52 / /mnt/nfs rw - nfs srv03:/export rw\n";
    qz::recursos::PonTablaMontajes(tabla);
  }
  void TearDown() override { qz::recursos::PonTablaMontajes({}); }

  InstalacionTemporal inst;
  std::string montado;
  std::string tabla;
};

TEST_F(Recursos, AShareIsConnectedWhenMountedAndItsMountPointAnswers) {
  const struct {
    const char* ruta;
    int conectado;
  } casos[] = {
      {"\\\\srv01\\perfiles", 1},   // UNC form, any case
      {"//SRV01/PERFILES/", 1},     // slash form, trailing separator
      {"\\\\srv02\\firmas", 0},     // mounted, but its mount point is missing
      {"\\\\srv01\\otro", 0},       // not mounted
      {"\\\\srv03\\export", 0},     // another file system's source form
      {"\\\\srv01", 0},             // no share
      {"c:\\perfiles", 0},
      {"", 0},
  };
  for (const auto& c : casos) EXPECT_EQ(qz::recursos::EstaConectado(c.ruta), c.conectado) << c.ruta;
  EXPECT_EQ(qz::recursos::PuntoMontaje("srv01", "perfiles"), std::optional<std::string>(montado));
}

TEST_F(Recursos, NoMountTableMeansNothingIsConnected) {
  qz::recursos::PonTablaMontajes(inst.Ruta("no-existe"));
  EXPECT_EQ(qz::recursos::EstaConectado("\\\\srv01\\perfiles"), 0);
  qz::recursos::PonTablaMontajes({});
  EXPECT_EQ(qz::recursos::TablaMontajes(), "/proc/self/mountinfo");
}

TEST(RespondeATiempo, ADirectoryAnswersAFileOrAMissingPathDoesNot) {
  InstalacionTemporal inst;
  inst.Escribe("f.txt", "x");
  EXPECT_TRUE(qz::recursos::RespondeATiempo(inst.Raiz()));
  EXPECT_FALSE(qz::recursos::RespondeATiempo(inst.Ruta("f.txt")));
  EXPECT_FALSE(qz::recursos::RespondeATiempo(inst.Ruta("nada")));
}

TEST(EjecutaProgramaVisible, ExitCodesFailedStartsAndANullLine) {
  std::string error = "sin tocar";
  int codigo = 77;
  EXPECT_FALSE(qz::programas::EjecutaProgramaVisible(nullptr, error, codigo));
  EXPECT_EQ(error, "sin tocar");
  EXPECT_EQ(codigo, 77);

  EXPECT_TRUE(qz::programas::EjecutaProgramaVisible("/bin/sh -c \"exit 3\"", error, codigo));
  EXPECT_EQ(codigo, 3);
  EXPECT_TRUE(qz::programas::EjecutaProgramaVisible("/bin/sh -c \"exit 255\"", error, codigo));
  EXPECT_EQ(codigo, -1);

  // The failure names the program part: the whole line when it has no blank.
  EXPECT_FALSE(qz::programas::EjecutaProgramaVisible("/no/existe/prog", error, codigo));
  EXPECT_EQ(codigo, 2);
  EXPECT_NE(error.find("(/no/existe/prog)"), std::string::npos) << error;
  EXPECT_EQ(error.back(), ')');
  EXPECT_FALSE(qz::programas::EjecutaProgramaVisible("/no/existe/prog -x y", error, codigo));
  EXPECT_NE(error.find("(/no/existe/prog)"), std::string::npos) << error;
  EXPECT_EQ(error.find("-x"), std::string::npos) << error;
}

TEST(BorraFicheroSiExiste, DeletesAFileAndLeavesDirectoriesAndMissingPathsAlone) {
  InstalacionTemporal inst;
  inst.Escribe("borrar.txt", "x");
  fs::create_directories(inst.Ruta("dir"));
  qz::programas::BorraFicheroSiExiste(inst.Ruta("borrar.txt"));
  qz::programas::BorraFicheroSiExiste(inst.Ruta("dir"));
  qz::programas::BorraFicheroSiExiste(inst.Ruta("no-existe"));
  EXPECT_FALSE(fs::exists(inst.Ruta("borrar.txt")));
  EXPECT_TRUE(fs::is_directory(inst.Ruta("dir")));
}

}  // namespace

// An installation's signature-service unit is the one its systemd folder
// holds: a named installation's, else the plain name (also when there is
// no such folder or no installation at all).
TEST(UnidadServicioFirma, TheInstallationsOwnUnit) {
  qz::prueba::InstalacionTemporal inst;
  const std::string dir = inst.Instalacion();
  EXPECT_EQ(qz::programas::UnidadServicioFirma(""), "quillex-signature-services");
  EXPECT_EQ(qz::programas::UnidadServicioFirma(dir), "quillex-signature-services");
  inst.Escribe(dir + "/systemd/quillexqz-prueba.service", "[Unit]\n");
  inst.Escribe(dir + "/systemd/quillex-signature-services.service", "[Unit]\n");
  EXPECT_EQ(qz::programas::UnidadServicioFirma(dir), "quillex-signature-services");
  std::filesystem::remove(dir + "/systemd/quillex-signature-services.service");
  inst.Escribe(dir + "/systemd/quillex-signature-services-prueba.service", "[Unit]\n");
  EXPECT_EQ(qz::programas::UnidadServicioFirma(dir), "quillex-signature-services-prueba");
}
