// The shell in this process, with a main dialog of our own: what the modes
// that show the file do with the dialog, that the other modes never build
// it, and that fatal errors come back as -1 when the process is not a viewer.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "apps/viewers/shell/AplicacionVisor.h"
#include "apps/viewers/shell/Lectores.h"
#include "platform/ficheros.h"
#include "platform/mensajes.h"
#include "tests/formats/common/ficheros_prueba.h"
#include "tests/formats/common/normas_prueba.h"
#include "tests/formats/sepa/sepa19_prueba.h"
#include "tests/formats/sepa/sepa3414_prueba.h"
#include "tests/support/cuerpos.h"
#include "tests/support/instalacion.h"
#include "tests/support/mensajes_prueba.h"

using namespace qz::prueba;
using qz::visores::CAplicacionVisor;
using qz::visores::DialogoVisor;

namespace {

// What the dialog saw when it ran.
struct Visto {
  int construidos = 0;
  int ejecutados = 0;
  std::string ruta;
  bool soloVisualizar = false;
  bool pdfDesatendido = false;
};

class DialogoPrueba : public DialogoVisor {
 public:
  DialogoPrueba(int resultado, Visto* visto) : resultado_(resultado), visto_(visto) {}
  int Ejecuta() override {
    ++visto_->ejecutados;
    visto_->ruta = ruta;
    visto_->soloVisualizar = soloVisualizar;
    visto_->pdfDesatendido = pdfDesatendido;
    if (pdfDesatendido) informe = "************ Fichero 1 ************\nInforme de prueba\n";
    return resultado_;
  }

 private:
  int resultado_;
  Visto* visto_;
};

class AplicacionVisor : public ::testing::Test {
 protected:
  void SetUp() override {
    ruta = instalacion.Ruta("datos.txt");
    EscribeFichero(ruta, Fichero(DosFicherosLogicos(NormaPruebaLlamada("SEPA 34-14")), Forma::TextoCrLf));
  }
  // Runs VisorTransferenciasSepa's shell with a dialog that answers
  // `resultado` and, when asked, the viewer's record reader.
  int Ejecuta(const std::string& linea, int resultado, Visto* visto, bool conLector = false) {
    CAplicacionVisor aplicacion(
        *qz::visores::BuscaVisor("VisorTransferenciasSepa"),
        [&](const qz::visores::ConstantesVisor&) {
          ++visto->construidos;
          return std::make_unique<DialogoPrueba>(resultado, visto);
        },
        conLector ? qz::visores::FabricaLector(qz::visores::CreaLector) : qz::visores::FabricaLector());
    EXPECT_FALSE(aplicacion.InitInstance(linea));
    return aplicacion.ExitInstance();
  }
  InstalacionTemporal instalacion;
  std::string ruta;
};

TEST(ModosVisor, TheBatchModesShowNothing) {
  const auto& sepa = *qz::visores::BuscaVisor("VisorTransferenciasSepa");
  struct Caso {
    const char* linea;
    bool sinVentanas;
  } casos[] = {{"-pdf /d", true}, {"-mov /d", true}, {"-td /d", false}, {"-v5 /d", false},
               {"-v-1 /d", false}, {"/d", false},    {"", false},       {"-pru /d", false}};
  for (const Caso& c : casos) EXPECT_EQ(qz::visores::SinVentanas(sepa, c.linea), c.sinVentanas) << c.linea;
}

TEST_F(AplicacionVisor, ModesThatShowTheFileRunTheDialog) {
  struct Caso {
    std::string linea;
    int resultado;
    int codigo;
    bool soloVisualizar;
    bool pdf;
  } casos[] = {
      {ruta, qz::IDOK, 0, false, false},
      {ruta, qz::IDCANCEL, 1, false, false},
      // Shown only: done whatever the dialog answers.
      {"-v-1 " + ruta, qz::IDCANCEL, 0, true, false},
      {"-v-7 " + ruta, qz::IDOK, 0, true, false},
      {"-pdf " + ruta, qz::IDCANCEL, 0, false, true},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.linea);
    Visto visto;
    EXPECT_EQ(Ejecuta(c.linea, c.resultado, &visto), c.codigo);
    EXPECT_EQ(visto.ejecutados, 1);
    EXPECT_EQ(visto.ruta, ruta);
    EXPECT_EQ(visto.soloVisualizar, c.soloVisualizar);
    EXPECT_EQ(visto.pdfDesatendido, c.pdf);
  }
}

TEST_F(AplicacionVisor, WithoutADisplayTheModesThatShowTheFileEndWithOne) {
  struct Caso {
    std::string linea;
    int codigo;
    int avisos;  // times the shell said there is no display
  } casos[] = {
      {ruta, 1, 1},
      {"-v-1 " + ruta, 1, 1},
      {"-pru " + ruta, 1, 1},
      // The file is checked first: another norm is still 8.
      {instalacion.Ruta("falta.txt"), 8, 0},
      // The modes that need no person run as ever.
      {"-v1000 " + ruta, 0, 0},
      {"-pdf " + ruta, 0, 0},
  };
  GuionMensajes guion;
  guion.PermiteOtros();
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.linea);
    Visto visto;
    int avisos = 0;
    CAplicacionVisor aplicacion(*qz::visores::BuscaVisor("VisorTransferenciasSepa"),
                                [&](const qz::visores::ConstantesVisor&) {
                                  ++visto.construidos;
                                  return std::make_unique<DialogoPrueba>(qz::IDOK, &visto);
                                });
    aplicacion.EstableceSinPantalla([&] {
      ++avisos;
      return 1;
    });
    aplicacion.InitInstance(c.linea);
    EXPECT_EQ(aplicacion.ExitInstance(), c.codigo);
    EXPECT_EQ(avisos, c.avisos);
    if (c.avisos != 0) {
      EXPECT_EQ(visto.construidos, 0);
    }
  }
}

TEST_F(AplicacionVisor, UnattendedPdfExportsTheDialogsReport) {
  ASSERT_EQ(::symlink((DirectorioProgramas() + "/VuelcaInforme").c_str(),
                      (instalacion.Instalacion() + "/VuelcaInforme").c_str()),
            0);
  Visto visto;
  EXPECT_EQ(Ejecuta("-pdf " + ruta, qz::IDOK, &visto), 0);
  EXPECT_TRUE(qz::ficheros::EsFichero(instalacion.Ruta("trabajo/TMP.MV/datos.txt.pdf")));
  // The report text went through the converter and was removed after it.
  EXPECT_FALSE(qz::ficheros::Existe(instalacion.Ruta("trabajo/TMP.MV/datos.txt.TXT")));
  EXPECT_FALSE(qz::ficheros::Existe(instalacion.Ruta("trabajo/VuelcaInforme.log")));
}

// A viewer stopped while the converter works leaves no intermediate
// report behind (the converter here only waits).
TEST_F(AplicacionVisor, UnattendedPdfStoppedBySignalRemovesItsReport) {
  const std::string convertidor = instalacion.Instalacion() + "/VuelcaInforme";
  instalacion.Escribe(convertidor, "#!/bin/sh\nexec sleep 3\n");
  ASSERT_EQ(::chmod(convertidor.c_str(), 0755), 0);
  const std::string informe = instalacion.Ruta("trabajo/TMP.MV/datos.txt");
  EscribeFichero(ruta, Fichero(LogicoSepaCorrecto().Escribe(), Forma::TextoCrLf));
  for (const int senal : {SIGTERM, SIGINT}) {
    const pid_t pid = qz::prueba::ForkSinHilos();
    if (pid == 0) {
      Visto visto;
      Ejecuta("-pdf " + ruta, qz::IDOK, &visto, true);
      ::_exit(0);
    }
    ASSERT_GT(pid, 0);
    for (int i = 0; i < 1000 && !qz::ficheros::Existe(informe); ++i) ::usleep(10000);
    EXPECT_TRUE(qz::ficheros::Existe(informe)) << senal;
    ::usleep(50000);
    ::kill(pid, senal);
    int estado = 0;
    ASSERT_EQ(::waitpid(pid, &estado, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(estado) && WTERMSIG(estado) == senal) << senal << " " << estado;
    EXPECT_FALSE(qz::ficheros::Existe(informe)) << senal;
  }
}

TEST_F(AplicacionVisor, ComputingModesNeverBuildTheDialog) {
  GuionMensajes guion;
  guion.Espera("Programa Visualizador").Espera("Importe/s fichero/s").Espera("Importe/s fichero/s");
  Visto visto;
  for (const std::string& linea : {std::string("-h"), "-td " + ruta, "-t " + ruta, "-v1000 " + ruta, "-mov " + ruta})
    EXPECT_EQ(Ejecuta(linea, qz::IDOK, &visto), 0) << linea;
  EXPECT_EQ(visto.construidos, 0);
}

TEST_F(AplicacionVisor, FatalErrorsComeBackAsMinusOneOutsideAViewer) {
  EscribeFichero(ruta, Fichero({Registro(600, {{0, "01ORD34145001"}}), Registro(600, {{0, "02SCT34145002"}})},
                               Forma::TextoCrLf));
  Visto visto;
  {
    GuionMensajes guion;
    guion.Espera("Error en el registro 2: encontrado fichero lógico no reconocido para la norma SEPA 34-14.\n");
    EXPECT_EQ(Ejecuta("-td " + ruta, qz::IDOK, &visto), -1);
  }
  // The mobility folder cannot be made: the reason in the log, -1.
  EscribeFichero(ruta, Fichero(DosFicherosLogicos(NormaPruebaLlamada("SEPA 34-14")), Forma::TextoCrLf));
  instalacion.Escribe(instalacion.Ruta("trabajo/TMP.MV"), "no es un directorio");
  EXPECT_EQ(Ejecuta("-mov " + ruta, qz::IDOK, &visto), -1);
  EXPECT_NE(LeeTodo(instalacion.Ruta("trabajo/PeticionesMovilidad.log")).find("No se ha podido crear el directorio"),
            std::string::npos);
}

TEST_F(AplicacionVisor, UnattendedPdfReadsWithTheReaderAlone) {
  ASSERT_EQ(::symlink((DirectorioProgramas() + "/VuelcaInforme").c_str(),
                      (instalacion.Instalacion() + "/VuelcaInforme").c_str()),
            0);
  EscribeFichero(ruta, Fichero(LogicoSepaCorrecto().Escribe(), Forma::TextoCrLf));
  Visto visto;
  EXPECT_EQ(Ejecuta("-pdf " + ruta, qz::IDOK, &visto, true), 0);
  EXPECT_EQ(visto.construidos, 0);
  EXPECT_TRUE(qz::ficheros::EsFichero(instalacion.Ruta("trabajo/TMP.MV/datos.txt.pdf")));

  // A structural error the reader finds: -1, no PDF.
  std::vector<std::string> roto = LogicoSepaCorrecto().Escribe();
  roto.erase(roto.begin() + 4);
  EscribeFichero(ruta, Fichero(roto, Forma::TextoCrLf));
  std::remove(instalacion.Ruta("trabajo/TMP.MV/datos.txt.pdf").c_str());
  EXPECT_EQ(Ejecuta("-pdf " + ruta, qz::IDOK, &visto, true), -1);
  EXPECT_EQ(visto.construidos, 0);
  EXPECT_EQ(LeeTodo(instalacion.Ruta("trabajo/TMP.MV/datos.txt.error")),
            "Error en el registro 5: no se ha encontrado el registro de total del bloque.\n\n");
  EXPECT_FALSE(qz::ficheros::Existe(instalacion.Ruta("trabajo/TMP.MV/datos.txt.pdf")));
}

// A presentations reader that, once it has read its file to make the
// report from it (not the single pass that writes it as it reads), finds
// it changed: its first debit's amount, where the file lies.
class PresentacionesQueCambian : public CRegistrosVisorAdeudosSepaPres {
 protected:
  void LeeRegistros(qz::lectores::CursorRegistros& c) override {
    CRegistrosVisorAdeudosSepaPres::LeeRegistros(c);
    if (Flujo() != nullptr) return;
    const std::string datos = LeeTodo(rutaFichero_);
    const auto adeudo = static_cast<off_t>(datos.find("CUOTA-2024-001") - 10);
    EXPECT_TRUE(EscribeEnSitio(rutaFichero_, adeudo + 88, "99999999999"));
  }
};

// "-pdf" of a presentation whose report is made from the file after it was
// read (it has an error line, so it is read whole before its report) and
// that changed meanwhile: no report, whole or in part, no PDF; the notice
// in the ".error" file after the reading's lines, and -1.
TEST_F(AplicacionVisor, UnattendedPdfOfAFileChangedAfterItWasReadMakesNoReport) {
  ASSERT_EQ(::symlink((DirectorioProgramas() + "/VuelcaInforme").c_str(),
                      (instalacion.Instalacion() + "/VuelcaInforme").c_str()),
            0);
  RemesaSepa19 remesa = RemesaSepa19Correcta('0');
  remesa.registros = 1;
  EscribeFichero(ruta, Fichero(remesa.Escribe(), Forma::TextoCrLf));
  const qz::visores::FabricaLector fabrica = [](const qz::visores::ConstantesVisor&) {
    return std::unique_ptr<qz::lectores::CLectorRegistros>(std::make_unique<PresentacionesQueCambian>());
  };
  CAplicacionVisor aplicacion(*qz::visores::BuscaVisor("VisorAdeudosSepaPres"), {}, fabrica);
  EXPECT_FALSE(aplicacion.InitInstance("-pdf " + ruta));
  EXPECT_EQ(aplicacion.ExitInstance(), -1);
  const std::string aviso = "Atención, el fichero \"" + ruta +
                            "\" ha sido modificado o eliminado desde que se leyó.\nVuelva a abrirlo para revisarlo de "
                            "nuevo.\n";
  const std::string error = LeeTodo(instalacion.Ruta("trabajo/TMP.MV/datos.txt.error"));
  EXPECT_EQ(error.find("Error en el registro"), 0u) << error;
  EXPECT_TRUE(error.ends_with(aviso)) << error;
  std::vector<std::string> hechos;
  for (const auto& e : qz::ficheros::BuscaFicheros(instalacion.Ruta("trabajo/TMP.MV"), "*")) hechos.push_back(e.nombre);
  EXPECT_EQ(hechos, std::vector<std::string>{"datos.txt.error"});
}

TEST(Lectores, EachReaderReadsAsItsViewerOpens) {
  int lectores = 0;
  for (const qz::visores::ConstantesVisor& v : qz::visores::Visores()) {
    if (auto l = qz::visores::CreaLector(v)) {
      EXPECT_EQ(l->NormaVisor(), v.norma) << v.programa;
      EXPECT_EQ(l->LongitudRegistro(), v.longitudRegistro) << v.programa;
      ++lectores;
    }
  }
  EXPECT_EQ(lectores, 20);
}

}  // namespace
