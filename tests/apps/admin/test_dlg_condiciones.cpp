// The joint-signature conditions dialog on a real profile store: what it
// offers, what it refuses without writing, and what it writes (checked in
// condicqz.cfg's bytes and through the workflow's own check).
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "apps/admin/DlgAplicacion.h"
#include "apps/admin/DlgCondiciones.h"
#include "tests/apps/admin/admin_prueba.h"
#include "tests/support/ventanas.h"

namespace qz::prueba {
namespace {

using qz::admin::CDlgAplicacion;
using qz::admin::CDlgCondiciones;
using qz::ui::AQString;
using qz::ui::DeQString;

// The conditions dialog runs over a store where NOMINAS already has one condition, and results are
// checked on three levels: the rows on screen, the bytes of condicqz.cfg and the workflow's answer
// for the data file F1. Steps passed to the fixture's Ejecuta act on a new dialog and must close
// it with c2. Within a step, c1 opens the editor, c1107 adds the selected candidates to the
// condition and c1239 saves it. The last test takes one condition through creation, change and
// deletion, so its stages depend on their order.
constexpr std::size_t kRanura = 284;  // a condition and its status byte

// Reads one column from top to bottom. In the list c1131, column 1 is the amount and column 2 the
// users; the user lists are read by column 0.
std::vector<std::string> Filas(QTreeWidget* lista, int columna = 0) {
  std::vector<std::string> r;
  for (int i = 0; i < lista->topLevelItemCount(); ++i) r.push_back(DeQString(lista->topLevelItem(i)->text(columna)));
  return r;
}

// Starts from an empty selection and marks the rows whose first column equals one of the texts. A
// text without a row is skipped silently, so a wrong name shows up in later checks, not here.
void Selecciona(QTreeWidget* lista, const std::vector<std::string>& textos) {
  lista->clearSelection();
  for (int i = 0; i < lista->topLevelItemCount(); ++i)
    for (const std::string& t : textos)
      if (DeQString(lista->topLevelItem(i)->text(0)) == t) lista->topLevelItem(i)->setSelected(true);
}

// NOMINAS with joint-signature rules: local ANA, LUIS, MARTA, the automatic
// signer AUTO and the remote REMO related to it, the condition "2 of LUIS,
// MARTA" and a data file.
class DlgCondicionesPrueba : public ::testing::Test {
 public:
  void SetUp() override {
    t_Aplicacion a = f.Aplicacion("NOMINAS", {.visor = InstalacionFlujo::kVisorRemesas});
    // The change is made on a local copy, so it reaches the store through Guarda.
    a.iCoordinacionFirmantes = 2;
    f.Guarda(a);
    for (const char* u : {"ANA", "LUIS", "MARTA"}) Alta(u, 0);
    Alta("AUTO", 3);
    Alta("REMO", 1);
    // This takes the first slot of condicqz.cfg; the condition saved later by the dialog follows
    // it.
    f.Condicion(qz::prueba::Condicion("NOMINAS", "LUIS, MARTA", 2));
    f.Remesa("NOMINAS", "F1", 100000);
  }
  void Alta(const std::string& alias, int tipo, const std::string& aplicacion = "NOMINAS") {
    f.Usuario(qz::prueba::Usuario(alias, tipo));
    f.Relacion(qz::prueba::Relacion(alias, "", aplicacion));
  }
  std::string Condiciones() const { return f.Lee(f.Instalacion().Perfiles() + "/condicqz.cfg"); }
  // Puts the question to the workflow for F1 and discards the `firmado` output. The tests meet two
  // answers: 2 for a user in no condition, 0 for one whose condition is not met yet.
  int RespuestaDe(const char* usuario) {
    CFicherosAplicacionQZ flujo;
    int firmado = 0;
    return flujo.VerificaCondicionesMancomunadoEmision(usuario, "NOMINAS", "F1", &firmado, nullptr);
  }
  // Runs the dialog of NOMINAS with `proposito`; `paso` acts on it.
  void Ejecuta(const std::function<void(CDlgCondiciones&)>& paso, const char* proposito = "Firmar") {
    CDlgCondiciones d(nullptr, "NOMINAS", proposito);
    GuionDialogos guion;
    guion.Espera("CDlgCondiciones", [&](QDialog&) { paso(d); });
    d.Ejecuta();
  }

  InstalacionFlujo f;
};

TEST_F(DlgCondicionesPrueba, CandidatosLocalesParaFirmarRemotosParaVerificar) {
  const struct {
    const char* proposito;
    std::vector<std::string> candidatos;
    const char* titulo;
  } casos[] = {
      {"Firmar", {"ANA", "LUIS", "MARTA"}, "Usuarios locales de la aplicación"},
      {"Verificar firmas", {"REMO"}, "Usuarios remotos de la aplicación"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.proposito);
    Ejecuta(
        [&](CDlgCondiciones& d) {
          auto* candidatos = Hijo<QTreeWidget>(d, "c1130");
          EXPECT_FALSE(candidatos->isEnabled());  // the editor starts closed
          Pulsa(d, "c1");
          EXPECT_EQ(DeQString(candidatos->headerItem()->text(0)), c.titulo);
          auto filas = Filas(candidatos);
          // The check is about who is offered, not in what order. AUTO, of type 3, appears for
          // neither purpose.
          std::sort(filas.begin(), filas.end());
          EXPECT_EQ(filas, c.candidatos);
          EXPECT_FALSE(Hijo<QPushButton>(d, "c1")->isEnabled());
          // c1000 closes the editor without saving: the candidates are emptied and c1 can open it
          // again.
          Pulsa(d, "c1000");
          EXPECT_TRUE(Filas(candidatos).empty());
          EXPECT_TRUE(Hijo<QPushButton>(d, "c1")->isEnabled());
          Pulsa(d, "c2");
        },
        c.proposito);
  }
}

TEST_F(DlgCondicionesPrueba, GuardarRechazaSinEscribir) {
  // Eleven users of 24 characters: their list does not fit the record.
  std::vector<std::string> largos;
  // The prefix has 21 characters and 100 + i adds three digits, giving 24. Eleven names make 264
  // characters before any separator, already above the limit of 249.
  for (int i = 0; i < 11; ++i) {
    largos.push_back("USUARIO-CON-NOMBRE-LA" + std::to_string(100 + i));
    Alta(largos.back(), 0);
  }
  const std::string antes = Condiciones();
  struct Caso {
    const char* que;
    std::vector<std::string> usuarios;
    const char* firmas;
    const char* importe;
    const char* mensaje;
  };
  // Each case breaks one rule and keeps the other fields valid, so the message can be tied to that
  // rule. Three signatures from two users fail the first; 99999999999 does not fit the four-byte
  // amount of the record.
  const Caso casos[] = {
      {"más firmas que usuarios", {"ANA", "LUIS"}, "3", "0",
       "El número de usuarios de la condición no puede ser inferior al número de firmas necesarias."},
      {"importe vacío", {"ANA"}, "1", "", "Por favor, indique un importe máximo válido."},
      {"importe demasiado grande", {"ANA"}, "1", "99999999999", "Por favor, indique un importe máximo válido."},
      {"firmas vacías", {"ANA"}, "", "0", "Por favor, indique un número de firmas válido."},
      {"cero firmas", {"ANA"}, "0", "0", "Por favor, indique un número de firmas válido."},
      {"una lista que no cabe", largos, "2", "0", "no cabe en 249 caracteres"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.que);
    Ejecuta([&](CDlgCondiciones& d) {
      Pulsa(d, "c1");
      Selecciona(Hijo<QTreeWidget>(d, "c1130"), c.usuarios);
      Pulsa(d, "c1107");
      // Confirms that all the names crossed over, so the refusal is not the effect of a selection
      // that failed.
      EXPECT_EQ(Filas(Hijo<QTreeWidget>(d, "c1136")).size(), c.usuarios.size());
      Hijo<QLineEdit>(d, "c1137")->setText(AQString(c.firmas));
      Hijo<QLineEdit>(d, "c1138")->setText(AQString(c.importe));
      GuionMensajes mensajes;
      mensajes.Espera(c.mensaje);
      Pulsa(d, "c1239");
      EXPECT_TRUE(Hijo<QPushButton>(d, "c1239")->isEnabled());  // the editor stays open
      Pulsa(d, "c2");
    });
    EXPECT_EQ(Condiciones(), antes);
  }
}

TEST_F(DlgCondicionesPrueba, AnadirQuitarYLaReglaDeTodos) {
  Alta("-TODOS-", 0);
  Ejecuta([&](CDlgCondiciones& d) {
    Pulsa(d, "c1");
    auto* candidatos = Hijo<QTreeWidget>(d, "c1130");
    auto* usuarios = Hijo<QTreeWidget>(d, "c1136");
    {
      GuionMensajes mensajes;
      mensajes.Espera("Por favor, seleccione los usuarios locales asociados a la aplicación que desea añadir a la "
                      "condición.");
      Pulsa(d, "c1107");
      mensajes.Espera("Por favor, seleccione los usuarios de la condición que desea eliminar.");
      Pulsa(d, "c1231");
    }
    Selecciona(candidatos, {"ANA", "-TODOS-", "LUIS", "MARTA"});
    Pulsa(d, "c1107");
    EXPECT_TRUE(candidatos->selectedItems().isEmpty());
    {
      GuionMensajes mensajes;
      mensajes.Espera("El usuario ANA ya está añadido a la condición.");
      Selecciona(candidatos, {"ANA"});
      Pulsa(d, "c1107");
    }
    // Two rows apart go, exactly those.
    Selecciona(usuarios, {"ANA", "MARTA"});
    Pulsa(d, "c1231");
    Selecciona(candidatos, {"ANA"});
    Pulsa(d, "c1107");
    ASSERT_EQ(Filas(usuarios), (std::vector<std::string>{"LUIS", "-TODOS-", "ANA"}));
    Hijo<QLineEdit>(d, "c1137")->setText(QStringLiteral("1"));
    Pulsa(d, "c1239");
    EXPECT_EQ(Filas(Hijo<QTreeWidget>(d, "c1131"), 2), (std::vector<std::string>{"LUIS, MARTA", "LUIS"}));
    Pulsa(d, "c2");
  });
  CPerfilesQZ p;
  EXPECT_EQ(ListasCondiciones(p, "NOMINAS"), (std::vector<std::string>{"LUIS, MARTA", "LUIS"}));
}

TEST_F(DlgCondicionesPrueba, ModificarSinFilaYSuprSinFila) {
  const std::string antes = Condiciones();
  Ejecuta([&](CDlgCondiciones& d) {
    {
      GuionMensajes mensajes;
      mensajes.Espera("Por favor, seleccione en la lista la condición que desea modificar.");
      Pulsa(d, "c1241");
    }
    GuionMensajes mensajes;
    // The question is asked even with no row selected; a yes then removes nothing, so the list and
    // the bytes stay the same.
    mensajes.Espera("¿Esta seguro de que desea eliminar la condicíón mancomunada seleccionada?", qz::IDYES);
    QTest::keyClick(Hijo<QTreeWidget>(d, "c1131"), Qt::Key_Delete);
    EXPECT_EQ(Filas(Hijo<QTreeWidget>(d, "c1131"), 2), (std::vector<std::string>{"LUIS, MARTA"}));
    Pulsa(d, "c2");
  });
  EXPECT_EQ(Condiciones(), antes);
}

TEST_F(DlgCondicionesPrueba, SinUsuariosAsociadosNoHayCandidatos) {
  f.Aplicacion("VACIA");
  // Built directly because the fixture's Ejecuta is tied to NOMINAS. The store has users, but none
  // related to VACIA.
  CDlgCondiciones d(nullptr, "VACIA", "Firmar");
  GuionDialogos guion;
  guion.Espera("CDlgCondiciones", [&](QDialog&) {
    GuionMensajes mensajes;
    mensajes.Espera("Para definir condiciones de firma mancomunada, la aplicación debe tener usuarios asociados.");
    Pulsa(d, "c1");
    EXPECT_TRUE(Filas(Hijo<QTreeWidget>(d, "c1130")).empty());
    Pulsa(d, "c2");
  });
  d.Ejecuta();
}

// From the application dialog to the workflow's answer: the new condition
// "2 of ANA, LUIS" takes ANA into the rules; changing its amount rewrites
// its slot in place, Supr marks it deleted.
TEST_F(DlgCondicionesPrueba, DeLaAplicacionALaRespuestaDelFlujo) {
  EXPECT_EQ(RespuestaDe("ANA"), 2);  // ANA takes part in no condition

  t_Aplicacion a{};
  CPerfilesQZ p;
  ASSERT_EQ(p.LeerAplicacion("NOMINAS", &a), 1);
  CDlgAplicacion aplicacion;
  aplicacion.Campos() = qz::admin::CamposDeAplicacion(a, aplicacion);
  // Set by the nested step as proof that the second dialog opened. Afterwards it is compared with
  // null and not followed, since that dialog may be gone by then.
  CDlgCondiciones* abierto = nullptr;
  GuionDialogos guion;
  guion.Espera("CDlgAplicacion", [&](QDialog&) {
    auto* boton = Hijo<QPushButton>(aplicacion, "c1134");
    EXPECT_TRUE(boton->isVisible());  // a condition exists
    // This press opens the conditions dialog and comes back when its step has closed it; c2 then
    // cancels the application dialog. Both steps must therefore be registered before Ejecuta.
    Pulsa(aplicacion, "c1134");
    Pulsa(aplicacion, "c2");
  });
  guion.Espera("CDlgCondiciones", [&](QDialog& dialogo) {
    auto& d = static_cast<CDlgCondiciones&>(dialogo);
    abierto = &d;
    EXPECT_EQ(DeQString(Hijo<QLabel>(d, "c1025")->text()), "NOMINAS");
    EXPECT_EQ(DeQString(Hijo<QLabel>(d, "c1007")->text()), "Firmar");
    Pulsa(d, "c1");
    Selecciona(Hijo<QTreeWidget>(d, "c1130"), {"ANA", "LUIS"});
    Pulsa(d, "c1107");
    Hijo<QLineEdit>(d, "c1137")->setText(QStringLiteral("2"));
    Hijo<QLineEdit>(d, "c1138")->setText(QStringLiteral("0"));
    Pulsa(d, "c1239");
    auto* lista = Hijo<QTreeWidget>(d, "c1131");
    EXPECT_EQ(Filas(lista, 2), (std::vector<std::string>{"LUIS, MARTA", "ANA, LUIS"}));
    lista->topLevelItem(1)->setSelected(true);
    GuardaCaptura(d, "AdminQZ-condiciones");
    Pulsa(d, "c2");
  });
  aplicacion.Ejecuta();
  EXPECT_NE(abierto, nullptr);

  std::string b = Condiciones();
  ASSERT_EQ(b.size(), 2 * kRanura);
  // A slot is 25 bytes of application, 250 of users, 4 of signatures, 4 of amount and 1 of status:
  // 284. The new condition starts at byte 284 and its status sits at 567.
  EXPECT_EQ(TextoEn(b, kRanura + 0, 25), "NOMINAS");
  EXPECT_EQ(TextoEn(b, kRanura + 25, 250), "ANA, LUIS");
  EXPECT_EQ(EnteroEn(b, kRanura + 275), 2);
  EXPECT_EQ(EnteroEn(b, kRanura + 279), 0);
  EXPECT_EQ(b[kRanura + 283], 'A');
  EXPECT_EQ(RespuestaDe("ANA"), 0);  // in a condition that is not met yet

  Ejecuta([&](CDlgCondiciones& d) {
    auto* lista = Hijo<QTreeWidget>(d, "c1131");
    // Row 1 is the second slot. c1241 loads it into the editor, so the save replaces that record
    // and the file stays at 568 bytes.
    lista->topLevelItem(1)->setSelected(true);
    Pulsa(d, "c1241");
    EXPECT_EQ(Filas(Hijo<QTreeWidget>(d, "c1136")), (std::vector<std::string>{"ANA", "LUIS"}));
    EXPECT_EQ(DeQString(Hijo<QLineEdit>(d, "c1137")->text()), "2");
    Hijo<QLineEdit>(d, "c1138")->setText(QStringLiteral("5000"));
    Pulsa(d, "c1239");
    EXPECT_EQ(Filas(lista, 1), (std::vector<std::string>{"0", "5000"}));  // the row kept its place
    Pulsa(d, "c2");
  });
  b = Condiciones();
  ASSERT_EQ(b.size(), 2 * kRanura);
  EXPECT_EQ(TextoEn(b, kRanura + 25, 250), "ANA, LUIS");
  EXPECT_EQ(EnteroEn(b, kRanura + 279), 5000);
  EXPECT_EQ(b[kRanura + 283], 'A');

  Ejecuta([&](CDlgCondiciones& d) {
    auto* lista = Hijo<QTreeWidget>(d, "c1131");
    lista->topLevelItem(1)->setSelected(true);
    GuionMensajes mensajes;
    mensajes.Espera("¿Esta seguro de que desea eliminar la condicíón mancomunada seleccionada?", qz::IDYES);
    QTest::keyClick(lista, Qt::Key_Delete);
    EXPECT_EQ(Filas(lista, 2), (std::vector<std::string>{"LUIS, MARTA"}));
    Pulsa(d, "c2");
  });
  b = Condiciones();
  // Deleting keeps the slot and turns its status from A to B at byte 567; the first slot, with its
  // status at 283, is untouched.
  EXPECT_EQ(b[kRanura + 283], 'B');
  EXPECT_EQ(b[283], 'A');
  // With that condition marked deleted, ANA gets the same answer as at the start of the test.
  EXPECT_EQ(RespuestaDe("ANA"), 2);
}

}  // namespace
}  // namespace qz::prueba
