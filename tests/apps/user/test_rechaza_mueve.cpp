// Rejecting (moving) or deleting a data file, as the main view's
// "Rechazar/Mover/Eliminar" command opens the dialog; and the observations
// of an answer.
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "apps/user/DlgObservaciones.h"
#include "apps/user/DlgRechazaMueve.h"
#include "platform/ficheros.h"
#include "tests/apps/user/usuario_prueba.h"
#include "ui/common/Dialogos.h"
#include "ui/common/Texto.h"

namespace qz::prueba {
namespace {

using qz::user::CDlgRechazaMueve;

class RechazaMueve : public ::testing::Test {
 protected:
  void SetUp() override {
    e.nominas.Firma("NOMINA.TXT", {"ANA", "LUIS"});
    comentarios = e.f.Instalacion().Perfiles() + "/log/Comentarios";
    // A user whose alias holds dots, as the administrator may give one.
    e.f.Usuario(Usuario("ANA.GIL", 0, "CN=Ana Gil Segunda, O=Empresa Demo, C=ES"));
    for (const char* c : {"NOMINA.TXT.ANA.20240131_101010.com.p7b", "NOMINA.TXT.LUIS.20240131_101011.com.p7b",
                          "NOMINA.TXT.MARTA.20240131_101012.com.p7b", "NOMINA.TXT.BAK.ANA.20240131_101013.com.p7b",
                          "nomina.txt.LUIS.20240131_101014.com.p7b", "NOMINA.TXT.ANA.GIL.20240131_101015.com.p7b",
                          "NOMINA.TXT.BAK.ANA.GIL.20240131_101016.com.p7b"})
      e.f.Escribe(comentarios, c, "comentario");
    datos = e.f.Datos("NOMINAS") + "/NOMINA.TXT";
    destino = e.f.Datos("NOMINAS") + "/Rechazados";
  }
  // Runs the dialog on NOMINA.TXT for ANA; `paso` presses its buttons.
  int Ejecuta(int puedeMover, const std::function<void(QDialog&)>& paso) {
    GuionDialogos guion;
    CDlgRechazaMueve d;
    d.m_sUsuario = "ANA";
    d.m_sRutaDatos = datos;
    d.m_sFichero = "NOMINA.TXT";
    d.m_sAplicacion = "NOMINAS";
    d.m_sDestino = destino;
    d.m_iPuedeMover = puedeMover;
    guion.Espera("CDlgRechazaMueve", [&](QDialog& v) {
      paso(v);
      if (v.isVisible()) v.reject();
    });
    qz::ui::EjecutaModal(d);
    return d.m_iHecho;
  }
  std::set<std::string> Firmas() const { return InstalacionFlujo::Nombres(e.f.Firmas("NOMINAS")); }

  EscenaNominas e;
  std::string comentarios, datos, destino;
};

TEST_F(RechazaMueve, Eliminar) {
  GuionMensajes m;
  m.Espera("Se va a borrar el fichero \"" + datos + "\", ¿desea continuar?", qz::IDYES)
      .Espera("Se han eliminado 5 comentarios del fichero \"NOMINA.TXT\"")
      .Espera("Se ha eliminado el fichero de firma \"")
      .Espera("Se ha eliminado el fichero de firma \"")
      .Espera("El usuario \"ANA\" ha eliminado el fichero \"" + datos + "\".");
  EXPECT_EQ(Ejecuta(1, [](QDialog& v) {
              GuardaCaptura(v, "UserQZ-rechaza-mueve");
              Pulsa(v, "c1049");
            }),
            1);
  EXPECT_FALSE(qz::ficheros::Existe(datos));
  EXPECT_TRUE(Firmas().empty());
  // Its comments go whatever the case of their names and the dots of their
  // authors; another data file's stay.
  EXPECT_EQ(InstalacionFlujo::Nombres(comentarios),
            (std::set<std::string>{"NOMINA.TXT.BAK.ANA.20240131_101013.com.p7b",
                                   "NOMINA.TXT.BAK.ANA.GIL.20240131_101016.com.p7b"}));
  EXPECT_TRUE(e.f.Registrado("NOMINAS", "El usuario \"ANA\" ha eliminado el fichero \"" + datos + "\"."));
}

TEST_F(RechazaMueve, MoverARechazados) {
  GuionMensajes m;
  m.Espera("Se va a mover el fichero \"NOMINA.TXT\" de la aplicación \"NOMINAS\" al directorio \"" + destino + "\".",
           qz::IDOK)
      .Espera("Se ha eliminado el fichero de firma")
      .Espera("Se ha eliminado el fichero de firma");
  const std::string contenido = e.f.Lee(datos);
  EXPECT_EQ(Ejecuta(1, [](QDialog& v) { Pulsa(v, "c1050"); }), 1);
  EXPECT_EQ(e.f.Lee(destino + "/NOMINA.TXT"), contenido);
  EXPECT_FALSE(qz::ficheros::Existe(datos));
  EXPECT_TRUE(Firmas().empty());
  EXPECT_EQ(InstalacionFlujo::Nombres(comentarios).size(), 7u);
  EXPECT_TRUE(e.f.Registrado("NOMINAS", "El usuario \"ANA\" ha rechazado el fichero \"NOMINA.TXT\". Se ha movido a \"" +
                                            destino + "/NOMINA.TXT\"."));
}

// A file of the same name rejected earlier (last month's payroll) is
// replaced by the new one; a directory of that name is not, and then
// nothing is deleted.
TEST_F(RechazaMueve, MoverReemplazaElRechazadoAntes) {
  e.f.Escribe(destino, "NOMINA.TXT", "rechazado antes");
  const std::string contenido = e.f.Lee(datos);
  {
    GuionMensajes m;
    m.Espera("Se va a mover", qz::IDOK)
        .Espera("Se ha eliminado el fichero de firma")
        .Espera("Se ha eliminado el fichero de firma");
    EXPECT_EQ(Ejecuta(1, [](QDialog& v) { Pulsa(v, "c1050"); }), 1);
  }
  EXPECT_EQ(e.f.Lee(destino + "/NOMINA.TXT"), contenido);
  EXPECT_FALSE(qz::ficheros::Existe(datos));
  EXPECT_TRUE(Firmas().empty());
  EXPECT_EQ(InstalacionFlujo::Nombres(destino), (std::set<std::string>{"NOMINA.TXT"}));
  EXPECT_TRUE(e.f.Registrado("NOMINAS", "El usuario \"ANA\" ha rechazado el fichero \"NOMINA.TXT\". Se ha movido a \"" +
                                            destino + "/NOMINA.TXT\"."));

  // Next month: a directory stands where the file would go.
  e.f.Escribe(e.f.Datos("NOMINAS"), "NOMINA.TXT", contenido);
  e.nominas.Firma("NOMINA.TXT", {"ANA", "LUIS"});
  std::filesystem::remove(destino + "/NOMINA.TXT");
  std::filesystem::create_directories(destino + "/NOMINA.TXT/dentro");
  const std::size_t lineas = e.f.Log("NOMINAS").size();
  GuionMensajes m;
  m.Espera("Se va a mover", qz::IDOK).Espera("Error al mover el fichero \"" + datos + "\" a \"" + destino + "/NOMINA.TXT\".");
  EXPECT_EQ(Ejecuta(1, [](QDialog& v) { Pulsa(v, "c1050"); }), 1);
  EXPECT_TRUE(qz::ficheros::Existe(datos));
  EXPECT_EQ(Firmas().size(), 2u);
  EXPECT_EQ(e.f.Log("NOMINAS").size(), lineas);
}

// Cancelled: nothing changes, yet the caller is told to refresh. Without the
// right to choose, the destination cannot be changed.
TEST_F(RechazaMueve, CanceladoYSinEleccionDeDestino) {
  GuionMensajes m;
  m.Espera("Se va a mover", qz::IDCANCEL);
  EXPECT_EQ(Ejecuta(0, [](QDialog& v) {
              for (const char* c : {"c1051", "c1052"})
                EXPECT_FALSE(v.findChild<QWidget*>(QString::fromLatin1(c))->isEnabled()) << c;
              Pulsa(v, "c1050");
            }),
            1);
  EXPECT_TRUE(qz::ficheros::Existe(datos));
  EXPECT_FALSE(qz::ficheros::Existe(destino));
  EXPECT_EQ(Firmas().size(), 2u);
}

// The data directory is the group's, and every member writes it. A link a
// member put at "Rechazados" is not followed: the move fails and says so,
// and nothing goes. Made by the move, "Rechazados" is the group's whatever
// the rejecting member's umask, so that the next one can move there too.
TEST_F(RechazaMueve, EnElDirectorioDelGrupoRechazadosNoSeSigueYEsDelGrupo) {
  ASSERT_EQ(::chmod(e.f.Datos("NOMINAS").c_str(), 0770), 0);
  const std::string otro = e.f.Raiz() + "/otro";
  std::filesystem::create_directories(otro);
  std::filesystem::create_directory_symlink(otro, destino);
  {
    GuionMensajes m;
    m.Espera("Se va a mover", qz::IDOK)
        .Espera("Error al mover el fichero \"" + datos + "\" a \"" + destino + "/NOMINA.TXT\".");
    EXPECT_EQ(Ejecuta(1, [](QDialog& v) { Pulsa(v, "c1050"); }), 1);
  }
  EXPECT_TRUE(qz::ficheros::Existe(datos));
  EXPECT_EQ(Firmas().size(), 2u);
  EXPECT_TRUE(std::filesystem::is_empty(otro));

  std::filesystem::remove(destino);
  const mode_t mascara = ::umask(022);
  {
    GuionMensajes m;
    m.Espera("Se va a mover", qz::IDOK)
        .Espera("Se ha eliminado el fichero de firma")
        .Espera("Se ha eliminado el fichero de firma");
    EXPECT_EQ(Ejecuta(1, [](QDialog& v) { Pulsa(v, "c1050"); }), 1);
  }
  ::umask(mascara);
  struct stat st {};
  ASSERT_EQ(::lstat(destino.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0770u);
  EXPECT_TRUE(qz::ficheros::Existe(destino + "/NOMINA.TXT"));
}

TEST(Observaciones, AceptarDevuelveElTexto) {
  GuionDialogos guion;
  qz::user::CDlgObservaciones d;
  guion.Espera("CDlgObservaciones", [](QDialog& v) {
    auto* texto = v.findChild<QPlainTextEdit*>(QStringLiteral("c1024"));
    QTest::keyClicks(texto, QStringLiteral("Importe incorrecto"));
    GuardaCaptura(v, "UserQZ-observaciones");
    Pulsa(v, "c1");
  });
  EXPECT_EQ(qz::ui::EjecutaModal(d), QDialog::Accepted);
  EXPECT_EQ(d.m_sObservaciones, "Importe incorrecto");
}

}  // namespace
}  // namespace qz::prueba
