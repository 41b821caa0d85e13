// The once-per-process check of a user's certificates and the expiry
// notice: box, mail and the "<serial>.aviso" marker, in the profiles'
// avisos directory that members write.
#include <sys/stat.h>
#include <utime.h>

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>

#include "apps/user/DlgLogin.h"
#include "core/profiles/ParametrosConfiguracion.h"
#include "tests/apps/user/entorno_userqz.h"
#include "tests/support/mensajes_prueba.h"
#include "tests/support/sumidero_smtp.h"

using namespace qz::prueba;
namespace fs = std::filesystem;

namespace {

// std::tm counts months from 0 and years from 1900, so 14/12/2026 is stored as month 11 and year
// 126. The time of day stays zero.
std::tm Dia(int d, int m, int a) {
  std::tm t{};
  t.tm_mday = d;
  t.tm_mon = m - 1;
  t.tm_year = a - 1900;
  return t;
}

TEST(AvisoCaducidad, DaysLeftDueNoticesAndTexts) {
  const std::tm hoy = Dia(14, 12, 2026);
  // Calendar days are counted and the hour is ignored: 23:59:59 today is 0, one second later is 1.
  // The 90 is 17 days left in December plus 31, 28 and 14.
  EXPECT_EQ(qz::usuario::DiasHastaCaducidad("14/12/2026 23:59:59", hoy), 0);
  EXPECT_EQ(qz::usuario::DiasHastaCaducidad("15/12/2026 00:00:00", hoy), 1);
  EXPECT_EQ(qz::usuario::DiasHastaCaducidad("14/03/2027 10:00:00", hoy), 90);
  EXPECT_EQ(qz::usuario::DiasHastaCaducidad("01/01/2020 00:00:00", hoy), -2539);
  // An empty or impossible date gives no value, which keeps it apart from 0, "today"; 31 February
  // is not carried over into March.
  EXPECT_EQ(qz::usuario::DiasHastaCaducidad("", hoy), std::nullopt);
  EXPECT_EQ(qz::usuario::DiasHastaCaducidad("31/02/2027", hoy), std::nullopt);

  const std::time_t medianoche = 2'000'000'000;
  const std::time_t dia = 24 * 3600;
  // A notice is due with 90 days or fewer left, provided there is no marker or it is older than 30
  // days counted from midnight. A marker from 31 days before that midnight plus an hour is 30 days
  // and 23 hours old, and so due; one of exactly 30 days is not. With 91 days left not even a
  // marker 100 days old matters.
  const struct {
    int dias;
    bool marcador;
    std::time_t fecha;
    bool debido;
  } casos[] = {
      {90, false, 0, true},
      {91, false, 0, false},
      {0, false, 0, true},
      {10, true, medianoche - 30 * dia + 3600, false},  // renewed 30 days ago (after that midnight)
      {10, true, medianoche - 30 * dia, false},
      {10, true, medianoche - 31 * dia + 3600, true},   // 31 days ago
      {91, true, medianoche - 100 * dia, false},
  };
  for (const auto& c : casos)
    EXPECT_EQ(qz::usuario::AvisoCaducidadDebido(c.dias, c.marcador, c.fecha, medianoche), c.debido)
        << c.dias << " " << c.marcador << " " << (medianoche - c.fecha) / 3600;

  EXPECT_EQ(qz::usuario::TextoAvisoCaducidad(0, "CN=A", "CN=CA", "0A"), "Su certificado\n\nCN=A\nCN=CA\n0A\n\ncaduca hoy.");
  EXPECT_EQ(qz::usuario::TextoAvisoCaducidad(1, "CN=A", "CN=CA", "0A"),
            "Su certificado\n\nCN=A\nCN=CA\n0A\n\ncaducará mañana.");
  EXPECT_EQ(qz::usuario::TextoAvisoCaducidad(90, "CN=A", "CN=CA", "0A"),
            "Su certificado\n\nCN=A\nCN=CA\n0A\n\ncaducará en 90 días.");
}

class Caducidad : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sumidero.Listo()) << sumidero.Error();
    CParametrosConfiguracion p;
    p.m_sPuertoServQZ = "8300";
    p.m_iPuestosFirmantesCorreo = 1;
    p.m_iCorreoSmtp = 1;
    // Mail goes to the test's own receiver. The settings must be saved before a check runs, which
    // is why they belong to SetUp.
    p.m_sServidorSMTP = sumidero.Direccion();
    p.m_sEmailFrom = "quillex@empresa.test";
    testing::internal::CaptureStdout();
    ASSERT_EQ(p.GrabaConfiguracionQZ(), 1) << p.m_sMensaje;
    testing::internal::GetCapturedStdout();
  }

  // Runs the check for a certificate valid `dias` days more; the marker's
  // path.
  std::string Comprueba(int dias, const std::function<void(const std::string&)>& antes = {}) {
    const std::string cert = e.CertificadoQueCaduca("expira", "Expira Pronto", dias, 0x3001);
    // The marker is named after the serial number as the program reads it from the certificate, so
    // the path is built from that and not from 0x3001.
    serie = FilaFichero(cert, "SerialNumber");
    const std::string marcador = e.Perfiles() + "/avisos/" + serie + ".aviso";
    // Runs once the marker's path is known and before the check, which is the moment to put an old
    // marker in place.
    if (antes) antes(marcador);
    const t_Certificado c = EntornoUserQZ::Entrada(cert);
    CFicherosAplicacionQZ flujo;
    qz::usuario::MarcaAvisoCaducidad(flujo, c.szDN, c.szEmisor, c.szNumeroSerie, "ana@empresa.test", inutiles);
    return marcador;
  }

  // A missing file gives 0, a time long past, so a check for a fresh marker fails when none was
  // written.
  static std::time_t Modificado(const std::string& ruta) {
    struct stat st{};
    return ::stat(ruta.c_str(), &st) == 0 ? st.st_mtime : 0;
  }
  static void Envejece(const std::string& ruta, int dias) {
    fs::create_directories(fs::path(ruta).parent_path());
    std::ofstream(ruta).close();
    // Counted back from now, not from midnight: 30 days ago still falls after the midnight of that
    // day and keeps quiet, 31 days ago falls before it and is due.
    const std::time_t t = std::time(nullptr) - static_cast<std::time_t>(dias) * 24 * 3600;
    const utimbuf tiempos{t, t};
    ASSERT_EQ(::utime(ruta.c_str(), &tiempos), 0);
  }

  EntornoUserQZ e;
  SumideroSmtp sumidero;
  std::vector<std::string> inutiles;
  std::string serie;
};

TEST_F(Caducidad, EndingTomorrowGivesABoxAMailAndAMarker) {
  GuionMensajes mensajes;
  mensajes.Espera("\n\ncaducará mañana.");
  const std::string marcador = Comprueba(1);
  ASSERT_EQ(mensajes.Textos().size(), 1u);
  // rfind with position 0 matches only at the start, so the box has to open with this text.
  EXPECT_EQ(mensajes.Textos()[0].rfind("Su certificado\n\nCN=Expira Pronto, O=Empresa Demo, C=ES\n", 0), 0u)
      << mensajes.Textos()[0];
  EXPECT_TRUE(inutiles.empty());
  EXPECT_TRUE(fs::exists(marcador));
  EXPECT_GE(Modificado(marcador), std::time(nullptr) - 60);
  const auto correos = sumidero.Recibidos();
  ASSERT_EQ(correos.size(), 1u);
  EXPECT_EQ(correos[0].destinatarios, std::vector<std::string>{"ana@empresa.test"});
  EXPECT_EQ(correos[0].asunto, "Notificación automática de Quillex/QZ");
  EXPECT_NE(correos[0].cuerpo.find("caducará mañana."), std::string::npos);
}

TEST_F(Caducidad, AMarker30DaysOldKeepsQuiet31DaysOldIsRenewed) {
  {
    // No box is scripted in this block, since none may appear.
    const std::string marcador = Comprueba(20, [](const std::string& m) { Envejece(m, 30); });
    EXPECT_LT(Modificado(marcador), std::time(nullptr) - 29 * 24 * 3600);  // untouched
    EXPECT_TRUE(sumidero.Recibidos().empty());
  }
  // The second certificate takes the same name as the first, so the first is cleared away. Its
  // serial is the same too, and both halves of the test therefore work on one marker.
  fs::remove_all(e.AlmacenPropio() + "/MY/expira.pem");
  fs::remove(e.AlmacenPropio() + "/MY/expira.key");
  GuionMensajes mensajes;
  mensajes.Espera("caducará en 20 días.");
  const std::string marcador = Comprueba(20, [](const std::string& m) { Envejece(m, 31); });
  EXPECT_GE(Modificado(marcador), std::time(nullptr) - 60);
  EXPECT_EQ(sumidero.Recibidos().size(), 1u);
}

TEST_F(Caducidad, NinetyOneDaysLeftOrNoMailAddressGiveNothing) {
  const std::string marcador = Comprueba(91);
  EXPECT_FALSE(fs::exists(marcador));
  EXPECT_TRUE(inutiles.empty());
  // Without an address nothing is checked: even an expired certificate is
  // not listed as unusable.
  const t_Certificado c = EntornoUserQZ::EntradaPki("caducado");
  CFicherosAplicacionQZ flujo;
  qz::usuario::MarcaAvisoCaducidad(flujo, c.szDN, c.szEmisor, c.szNumeroSerie, "", inutiles);
  EXPECT_TRUE(inutiles.empty());
  // The same call with an address lists the expired certificate, which shows that the empty
  // address alone stopped it before. No mail is sent for it.
  qz::usuario::MarcaAvisoCaducidad(flujo, c.szDN, c.szEmisor, c.szNumeroSerie, "ana@empresa.test", inutiles);
  EXPECT_EQ(inutiles.size(), 1u);
  EXPECT_TRUE(sumidero.Recibidos().empty());
}

}  // namespace
