// The emission-reception validation of an accepted reception, and the
// reader of answer files: what it reads, and the files it refuses.
#include <gtest/gtest.h>

#include "core/workflow/FicherosAplicacionQZ.h"
#include "platform/ficheros.h"
#include "tests/core/workflow/flujo_prueba.h"
#include "tests/core/workflow/reglas_prueba.h"
#include "tests/support/mensajes_prueba.h"

namespace qz::prueba {
namespace {

constexpr auto Lineas = &InstalacionFlujo::Lineas;

const std::string kCero(1, '\0');

class Validacion : public ::testing::Test {
 protected:
  // PAGOS, its one data file signed by ANA, enabled.
  void SetUp() override {
    AplicacionReglas a = r_.Aplicacion("PAGOS");
    a.Relacion("ANA");
    a.Remesa("F1", 10000);
    a.Firma("F1", {"ANA"});
    CFicherosAplicacionQZ flujo;
    ASSERT_EQ(flujo.HabilitaAplicacionQZ(&ana_.id, "PAGOS", 0, nullptr, "", 0), 1);
  }
  std::string Base() const { return f_.Firmas("PAGOS") + "/PAGOS"; }
  // The counterpart's acceptance, signed by LUIS.
  void Aceptada() const {
    f_.FirmaAdjunto(Lineas({"PAGOS", "20240131_174502", "Conforme"}) + kCero, Base() + ".Rec.Acept.p7b", "luis");
  }
  std::vector<std::string> CopiasEnLog() const {
    std::vector<std::string> r;
    for (const auto& e : qz::ficheros::BuscaFicheros(f_.Instalacion().Trabajo() + "/log", "*ValEmiRec*"))
      r.push_back(e.nombre);
    return r;
  }

  InstalacionFlujo f_;
  ReglasPrueba r_{f_};
  IdentidadUsuario ana_{"ana"};
};

TEST_F(Validacion, ValidaUnaRecepcionAceptadaUnaVez) {
  Aceptada();
  CFicherosAplicacionQZ flujo;
  ASSERT_EQ(flujo.ValidaEmisionRecepcion(&ana_.id, "PAGOS", 0), 1);
  const std::string contenido = InstalacionFlujo::VerificaOpenssl(Base() + ".ValEmiRec.p7b");
  const std::string sello = InstalacionFlujo::SegundaLinea(contenido);
  const std::string texto = Lineas({"PAGOS", sello, "---- NO CIFRADA ----", "---- NO COMPRIMIDA ----", "F;F1",
                                    "D;" + InstalacionFlujo::DN("ana"), "P;F1.ANA.p7b"});
  EXPECT_EQ(contenido, texto + kCero);
  // Its copies lie in "log" of the current directory.
  const std::string log = f_.Instalacion().Trabajo() + "/log/";
  EXPECT_EQ(f_.Lee(log + "ValEmiRec" + sello + ".txt"), texto);
  EXPECT_EQ(f_.Lee(log + sello + ".ValEmiRec.p7b"), f_.Lee(Base() + ".ValEmiRec.p7b"));
  EXPECT_EQ(f_.Log("PAGOS").back(), "Validada la Emisión-Recepción. Fichero de validación: log/" + sello +
                                        ".ValEmiRec.p7b");

  // Validated: nothing more to do.
  const std::size_t registros = f_.Log("PAGOS").size();
  EXPECT_EQ(flujo.ValidaEmisionRecepcion(&ana_.id, "PAGOS", 0), 1);
  EXPECT_EQ(f_.Log("PAGOS").size(), registros);
  EXPECT_EQ(CopiasEnLog().size(), 2u);

  // The validation reads back as an answer: its third line stands as the
  // observations.
  t_FicheroValRech v{};
  ASSERT_EQ(flujo.DameInformacionCompletaFichValRech("PAGOS", &v, (Base() + ".ValEmiRec.p7b").c_str()), 1);
  EXPECT_STREQ(v.szObservaciones, "---- NO CIFRADA ----");
  EXPECT_STREQ(v.szFirmante, InstalacionFlujo::DN("ana").c_str());
  EXPECT_STREQ(v.szAplicacion, "PAGOS");
}

TEST_F(Validacion, SinAceptacionSoloForzada) {
  CFicherosAplicacionQZ flujo;
  EXPECT_EQ(flujo.ValidaEmisionRecepcion(&ana_.id, "PAGOS", 0), 0);
  EXPECT_FALSE(qz::ficheros::Existe(Base() + ".ValEmiRec.p7b"));
  EXPECT_TRUE(CopiasEnLog().empty());
  ASSERT_EQ(flujo.ValidaEmisionRecepcion(&ana_.id, "PAGOS", 1), 1);
  EXPECT_TRUE(f_.Log("PAGOS").back().starts_with("Validada la Emisión-Recepción de forma Forzada. Fichero de "
                                                 "validación: log/"));

  // A reception application, or one that is not there: nothing to do.
  r_.Aplicacion("COBROS", {.sentido = qz::flujo::kSentidoRecepcion}).Relacion("ANA");
  EXPECT_EQ(flujo.ValidaEmisionRecepcion(&ana_.id, "COBROS", 1), 1);
  EXPECT_EQ(flujo.ValidaEmisionRecepcion(&ana_.id, "NOEXISTE", 1), 1);
  EXPECT_EQ(InstalacionFlujo::Nombres(f_.Firmas("COBROS")), std::set<std::string>{});
}

TEST_F(Validacion, LaListaQueSeFirma) {
  Aceptada();
  CFicherosAplicacionQZ flujo;
  // A signature that no longer verifies: nothing is signed.
  const std::string firma = f_.Firmas("PAGOS") + "/F1.ANA.p7b";
  f_.Escribe(f_.Firmas("PAGOS"), "F1.ANA.p7b", "no es una firma");
  {
    GuionMensajes guion;
    guion.Espera("No se ha podido validar la Emisión-Recepción de PAGOS: hay firmas incorrectas.");
    EXPECT_EQ(flujo.ValidaEmisionRecepcion(&ana_.id, "PAGOS", 1), -1);
  }
  EXPECT_FALSE(qz::ficheros::Existe(Base() + ".ValEmiRec.p7b"));
  EXPECT_TRUE(CopiasEnLog().empty());

  // The data files have left: the four header lines are signed.
  std::remove(firma.c_str());
  std::remove((f_.Datos("PAGOS") + "/F1").c_str());
  ASSERT_EQ(flujo.ValidaEmisionRecepcion(&ana_.id, "PAGOS", 0), 1);
  const std::string contenido = InstalacionFlujo::VerificaOpenssl(Base() + ".ValEmiRec.p7b");
  EXPECT_EQ(contenido,
            Lineas({"PAGOS", InstalacionFlujo::SegundaLinea(contenido), "---- NO CIFRADA ----", "---- NO COMPRIMIDA ----"}) + kCero);
}

TEST_F(Validacion, RespuestasQueNoSeLeen) {
  const std::string ruta = f_.Raiz() + "/respuesta.p7b";
  const struct {
    const char* caso;
    std::string texto;  // empty: no file
  } casos[] = {
      {"no existe", ""},
      {"una sola linea", "PAGOS" + kCero},
      {"sello corto", Lineas({"PAGOS", "20240131", "obs"}) + kCero},
      {"observaciones demasiado largas",
       Lineas({"PAGOS", "20240131_174502", std::string(qz::flujo::kMaxObservaciones + 1, 'o')}) + kCero},
  };
  CFicherosAplicacionQZ flujo;
  for (const auto& c : casos) {
    std::remove(ruta.c_str());
    if (!c.texto.empty()) f_.FirmaAdjunto(c.texto, ruta);
    t_FicheroValRech v;
    std::memset(&v, 'x', sizeof v);
    EXPECT_EQ(flujo.DameInformacionCompletaFichValRech("PAGOS", &v, ruta.c_str()), 0) << c.caso;
    EXPECT_EQ(v.szFichero[0], 'x') << c.caso;
  }

  // Observations as long as the field holds, and no line end after them.
  f_.FirmaAdjunto("PAGOS\r\n20240131_174502\r\n" + std::string(qz::flujo::kMaxObservaciones, 'o') + kCero, ruta);
  t_FicheroValRech v{};
  ASSERT_EQ(flujo.DameInformacionCompletaFichValRech("PAGOS", &v, ruta.c_str()), 1);
  EXPECT_EQ(std::string(v.szObservaciones), std::string(qz::flujo::kMaxObservaciones, 'o'));
  EXPECT_STREQ(v.szFecha, "2024/01/31 - 17:45:02");

  // A file changed after it was signed.
  std::string bytes = f_.Lee(ruta);
  bytes[bytes.find("ooo")] = 'x';
  ASSERT_TRUE(qz::ficheros::EscribeAtomico(ruta, bytes));
  EXPECT_EQ(flujo.DameInformacionCompletaFichValRech("PAGOS", &v, ruta.c_str()), 0);
}

}  // namespace
}  // namespace qz::prueba
