// ExportaDN in-process: its command line, the expiry warning, the store
// listings with their marks, and each way of handing an identity over.
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "apps/exportdn/ExportaDN.h"
#include "apps/exportdn/VentanaExportaDN.h"
#include "core/profiles/ParametrosConfiguracion.h"
#include "platform/ficheros.h"
#include "platform/proceso.h"
#include "tests/core/workflow/flujo_prueba.h"
#include "tests/support/mensajes_prueba.h"
#include "tests/support/pki.h"
#include "tests/support/sumidero_smtp.h"
#include "tests/support/ventanas.h"
#include "ui/common/Dialogos.h"
#include "ui/common/Texto.h"

namespace qz::prueba {
namespace {

using namespace qz::exportadn;

// Adds dias times 86400 seconds to the present time and writes the local date as dd/mm/yyyy, the
// form DiasParaCaducar reads. The LL suffix makes the product 64 bits wide.
std::string Fecha(int dias) {
  const std::time_t t = std::time(nullptr) + dias * 86400LL;
  std::tm l{};
  localtime_r(&t, &l);
  char texto[32];
  std::strftime(texto, sizeof texto, "%d/%m/%Y", &l);
  return texto;
}

TEST(LineaOrdenes, FicheroYSelector) {
  struct Caso {
    const char* linea;
    const char* salida;
    const char* selector;
    bool modo;
  };
  // "-f" gives the file and "-i" the selector, and either of them alone turns the mode on: "-x
  // -iabc" has no file and is still true. An unknown option is skipped, and a bare word is not
  // taken for a file.
  const Caso casos[] = {{"", "", "", false},
                        {"-ffdn.tmp", "fdn.tmp", "", true},
                        {"-ffdn.tmp -ixyz", "fdn.tmp", "xyz", true},
                        {"-x -iabc", "", "abc", true},
                        {"fdn.tmp", "", "", false}};
  for (const Caso& c : casos) {
    const Argumentos a = LeeLineaOrdenes(c.linea);
    EXPECT_EQ(a.salida, c.salida) << c.linea;
    EXPECT_EQ(a.selector, c.selector) << c.linea;
    // The method Selector() tells the mode; the field selector, compared above, holds the text
    // after "-i".
    EXPECT_EQ(a.Selector(), c.modo) << c.linea;
  }
}

TEST(DiasParaCaducar, NoventaDias) {
  const std::time_t hoy = std::time(nullptr);
  // The warning covers 0 to 90 days, both included; from 91 on the answer is -1. The year 2039
  // lies past the end of a 32-bit time, and an empty date also gives -1.
  const std::pair<std::string, int> casos[] = {{Fecha(0), 0},   {Fecha(30), 30},         {Fecha(90), 90},
                                               {Fecha(91), -1}, {"01/01/2039", -1},      {"", -1}};
  for (const auto& [fecha, dias] : casos) EXPECT_EQ(DiasParaCaducar(fecha, hoy), dias) << fecha;
}

// A copy of the test PKI with one more own certificate that expires in 30
// days, as the store of the process.
class ExportaDN : public ::testing::Test {
 protected:
  void SetUp() override {
    almacen = f.Raiz() + "/almacen";
    // Works on a copy because the tests add a certificate and move the root authority away, which
    // the shared PKI must not suffer.
    std::filesystem::copy(PkiCompartida(), almacen, std::filesystem::copy_options::recursive);
    // A certificate that ends in 30 days, issued by the test PKI's
    // intermediate authority; openssl runs through the process layer.
    qz::proceso::OpcionesEjecucion op;
    // The paths of both openssl commands are relative, so this folder decides that the key, the
    // request and the certificate land in the copy.
    op.directorio = almacen;
    // A fatal failure in SetUp makes gtest skip the test's body, so no test runs against a store
    // without this certificate.
    ASSERT_EQ(qz::proceso::EjecutaArgv({"openssl", "req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout",
                                        "MY/pronto.key", "-subj", "/C=ES/O=Empresa Demo/CN=Usuario Pronto", "-out",
                                        "pki/req/pronto.csr"},
                                       op)
                  .codigo,
              0);
    ::setenv("QZ_CA_DIR", "pki/intermedia", 1);
    // "-days 30" is what leads to the "(30 días)" warning. The certificate goes to MY, among the
    // own ones, and brings their number to the 8 that the tests expect. QZ_CA_DIR is set for this
    // command only.
    ASSERT_EQ(qz::proceso::EjecutaArgv({"openssl", "x509", "-req", "-in", "pki/req/pronto.csr", "-CA",
                                        "pki/intermedia/ca.pem", "-CAkey", "pki/intermedia/ca.key", "-set_serial",
                                        "0x3001", "-days", "30", "-sha256", "-extfile", "pki/openssl.cnf",
                                        "-extensions", "ext_usuario", "-out", "MY/pronto.pem"},
                                       op)
                  .codigo,
              0);
    ::unsetenv("QZ_CA_DIR");
    ::setenv("QUILLEXQZ_CERTSTORE", almacen.c_str(), 1);
  }
  // The row of a certificate by a piece of its DN.
  static int Fila(QTableWidget* lista, const char* dn) {
    for (int i = 0; i < lista->rowCount(); ++i)
      if (qz::ui::DeQString(lista->item(i, 0)->text()).find(dn) != std::string::npos) return i;
    // Row 0 lets the test go on after the failure instead of indexing with -1; the checks that
    // follow may then speak of the wrong row.
    ADD_FAILURE() << "no row " << dn;
    return 0;
  }
  // Builds the text with the program's own ListaCertificadosDN from columns 0, 2 and 3. Comparing
  // with it proves that a delivery hands over the row unaltered, not that the format is right.
  static std::string Esperado(QTableWidget* lista, int fila) {
    return ListaCertificadosDN(qz::ui::DeQString(lista->item(fila, 0)->text()),
                               qz::ui::DeQString(lista->item(fila, 2)->text()),
                               qz::ui::DeQString(lista->item(fila, 3)->text()));
  }

  InstalacionFlujo f;
  std::string almacen;
};

TEST_F(ExportaDN, AlmacenesYEntregas) {
  GuionMensajes m;
  // Announced before the window is made, since the count box comes up while it is opening.
  m.Espera("Se han encontrado 8 certificados del tipo 'PROPIOS'.");
  CMainFrame ventana(Argumentos{});
  ventana.show();
  QTableWidget* lista = ventana.Vista()->Lista();
  ASSERT_EQ(lista->rowCount(), 8);
  // Rows are found by name because the test does not rely on their order.
  const int caducado = Fila(lista, "Usuario Caducado");
  const int pronto = Fila(lista, "Usuario Pronto");
  const int ana = Fila(lista, "Ana Gil");
  // Three states are told apart: an expired certificate has its name in red and a reason in column
  // 4, one about to expire has column 3 in orange and a warning, and a valid one is black with no
  // reason.
  EXPECT_EQ(lista->item(caducado, 0)->foreground().color(), QColor(197, 29, 52));
  EXPECT_FALSE(lista->item(caducado, 4)->text().isEmpty());
  EXPECT_EQ(lista->item(pronto, 3)->foreground().color(), QColor(255, 117, 16));
  EXPECT_EQ(qz::ui::DeQString(lista->item(pronto, 4)->text()), "El certificado caducará pronto (30 días).");
  EXPECT_EQ(lista->item(ana, 0)->foreground().color(), QColor(Qt::black));
  EXPECT_TRUE(lista->item(ana, 4)->text().isEmpty());
  for (const char* c : {"c1012", "c1002", "c1001"}) EXPECT_TRUE(ventana.findChild<QWidget*>(QString::fromLatin1(c))->isVisible());
  // This button belongs to the picker mode. The Selector test checks the reverse: "c1006" visible
  // and "c1012" hidden.
  EXPECT_FALSE(ventana.findChild<QWidget*>(QStringLiteral("c1006"))->isVisible());
  // Every text whole, and the list scrolls sideways to them; the reasons
  // are centred in their column, as its title.
  EXPECT_EQ(Cortados(*lista), std::vector<std::string>{});
  QZ_ESPERA(FueraDeAlcance(*lista).empty());
  // The mask is needed because textAlignment() also carries the vertical flags, which would spoil
  // a plain comparison.
  EXPECT_EQ(lista->horizontalHeaderItem(4)->textAlignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
  for (int fila : {caducado, pronto})
    EXPECT_EQ(lista->item(fila, 4)->textAlignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
  GuardaCaptura(ventana, "ExportaDN-principal");
  lista->scrollToItem(lista->item(caducado, 4));
  GuardaCaptura(ventana, "ExportaDN-principal-errores");

  lista->selectRow(ana);
  // Taken once, before the deliveries, so that the clipboard and the file are compared with the
  // same text. The next check ties its beginning to the known DN, independently of the program's
  // formatting.
  const std::string texto = Esperado(lista, ana);
  EXPECT_TRUE(texto.starts_with(InstalacionFlujo::DN("ana") + "\r\n")) << texto;
  Pulsa(ventana, "c1012");
  EXPECT_EQ(qz::ui::DeQString(QApplication::clipboard()->text()), texto);

  const std::string ruta = f.Raiz() + "/DN.txt";
  {
    GuionDialogos guion;
    // The press on "c1002" waits for the chooser, so its answer, and the box that confirms the
    // file, are set up beforehand.
    guion.Espera("GuardarDN", [&](QDialog& d) {
      static_cast<QFileDialog&>(d).selectFile(qz::ui::RutaAQString(ruta));
      d.accept();
    });
    m.Espera("Fichero " + ruta + " generado correctamente");
    Pulsa(ventana, "c1002");
  }
  EXPECT_EQ(f.Lee(ruta), texto);

  SumideroSmtp smtp;
  // The address is written into the configuration below, so nothing after this makes sense unless
  // the server is listening.
  ASSERT_TRUE(smtp.Listo()) << smtp.Error();
  CParametrosConfiguracion p;
  p.m_iPrimeraFirmaAutomatica = 0;
  p.m_sPuertoServQZ = "8300";
  p.m_iPuestosFirmantesCorreo = 1;
  p.m_iCorreoSmtp = 1;
  p.m_sServidorSMTP = smtp.Direccion();
  p.m_sEmailFrom = "tesoreria@empresa.test";
  // The account is saved as a real configuration, and the mail button then sends through it.
  // Without one, the next test shows the mail going to the desktop's program. A result of 1 means
  // saved; otherwise m_sMensaje has the cause.
  ASSERT_EQ(p.GrabaConfiguracionQZ(), 1) << p.m_sMensaje;
  {
    GuionDialogos guion;
    m.Espera("Debe seleccionar al menos una dirección email de destino.");
    // The first press, with no address, only brings up the "Debe seleccionar" box and leaves the
    // dialog open. The second, with the address filled in, sends.
    guion.Espera("CDlgEmail", [&](QDialog& d) {
      Pulsa(d, "c1");
      d.findChild<QLineEdit*>(QStringLiteral("c1000"))->setText(QStringLiteral("admin@empresa.test"));
      Pulsa(d, "c1");
    });
    m.Espera("El mail se enviado correctamente");
    Pulsa(ventana, "c1001");
  }
  // The boxes that only tell what to do have no icon.
  for (const Mensaje& r : m.Recibidos())
    if (r.texto.starts_with("Debe seleccionar")) {
      EXPECT_EQ(r.tipo, qz::TipoMensaje::Sencillo) << r.texto;
    }
  const auto recibidos = smtp.Recibidos();
  // Exactly one message: the press without an address sent nothing. It is fatal because the lines
  // below read element 0.
  ASSERT_EQ(recibidos.size(), 1u);
  EXPECT_EQ(recibidos[0].destinatarios, std::vector<std::string>{"admin@empresa.test"});
  EXPECT_NE(recibidos[0].cuerpo.find(InstalacionFlujo::DN("ana")), std::string::npos) << recibidos[0].cuerpo;

  // Static because the callback is a plain function pointer: a lambda that captures cannot be
  // converted to one, but it can use a static without capturing it.
  static std::string titulo;
  const KR_CALLBACK_MOSTRAR_CERT anterior = KR_setCallBackMostrarCert([](void*, const char* t, KR_CERT_ID*) {
    titulo = t;
    return 1;
  });
  Pulsa(ventana, "c1005");
  // The callback is shared by the whole process, so the earlier one is put back as soon as the
  // press is over.
  KR_setCallBackMostrarCert(anterior);
  EXPECT_EQ(titulo, "Certificado");

  // This store is empty, so a box says so, and the list must lose the rows of the previous store.
  m.Espera("No hay ningún certificado para mostrar.");
  Pulsa(ventana, "c1014");
  EXPECT_EQ(lista->rowCount(), 0);
  ventana.close();
}

// On a machine without an installation's mail account the mail goes to the
// desktop's mail program: xdg-email gets the subject, the body and each
// recipient behind its option word, and its end decides the outcome. A
// failure is one error box with its cause: the exit code and what it
// means, and what the program printed. A stand-in on PATH records its
// arguments.
TEST_F(ExportaDN, CorreoSinCuentaPorElProgramaDeCorreo) {
  const std::string bin = f.Raiz() + "/bin";
  // A folder that exists but has no program in it: as the whole PATH, it gives the case without
  // xdg-email.
  const std::string vacio = f.Raiz() + "/vacio";
  std::filesystem::create_directories(vacio);
  const std::string registro = f.Raiz() + "/argumentos";
  const char* const path = std::getenv("PATH");
  // Copied at once, because a later setenv may invalidate the pointer that getenv returned.
  const std::string pathAnterior = path != nullptr ? path : "";
  const auto programa = [&](const std::string& fin) {
    // The script ends each argument with a NUL because the body contains line breaks, which could
    // not serve as separators. PATH will hold only this folder, so the script keeps to commands
    // built into the shell.
    f.Escribe(bin, "xdg-email", "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" + registro + "'\n" + fin + "\n");
    std::filesystem::permissions(bin + "/xdg-email", std::filesystem::perms::owner_all);
  };
  // Splits the record at its NULs: "--to\0a\0" gives "--to" and "a", and an empty argument would
  // stay as an empty string. It relies on the NUL that the script writes after the last argument
  // too.
  const auto argumentos = [&] {
    std::vector<std::string> r;
    const std::string todo = f.Lee(registro);
    for (std::size_t i = 0; i < todo.size();) {
      const std::size_t fin = todo.find('\0', i);
      r.push_back(todo.substr(i, fin - i));
      i = fin + 1;
    }
    return r;
  };

  GuionMensajes m;
  m.Espera("Se han encontrado 8 certificados");
  CMainFrame ventana(Argumentos{});
  ventana.show();
  QTableWidget* lista = ventana.Vista()->Lista();
  const int ana = Fila(lista, "Ana Gil");
  lista->selectRow(ana);
  const auto envia = [&](const std::string& direccion) {
    GuionDialogos guion;
    guion.Espera("CDlgEmail", [&](QDialog& d) {
      d.findChild<QLineEdit*>(QStringLiteral("c1000"))->setText(qz::ui::AQString(direccion));
      d.findChild<QPlainTextEdit*>(QStringLiteral("c1002"))->setPlainText(QStringLiteral("Mi certificado"));
      Pulsa(d, "c1");
    });
    Pulsa(ventana, "c1001");
  };
  const std::string problema = "Ha habido un problema al enviar el mail.\n\n";
  // The failing script prints 200 letters x, of which the expected box keeps 100: with the 57
  // characters before them and the three dots, the line comes to 160. The short line before it
  // stays whole. The killed program has no exit code, so its text names a signal instead.
  const struct {
    const char* caso;
    std::string fin;  // the stand-in's last lines; empty: no program on PATH
    std::string mensaje;
    qz::TipoMensaje tipo;
  } casos[] = {
      {"the mail program took it", "exit 0", "El mail se enviado correctamente", qz::TipoMensaje::Informacion},
      {"the mail program failed, saying why after the noise of the tools it tried (a long line cut short)",
       "echo 'grep: /usr/share/applications//: Is a directory' >&2\n"
       "echo \"xdg-email: no method available for opening 'mailto:?body=" + std::string(200, 'x') +
           "'\" >&2\nexit 3",
       problema + "xdg-email ha terminado con el código 3: no se ha encontrado un programa que necesita para abrir "
                  "el correo.\n\nHa escrito:\ngrep: /usr/share/applications//: Is a directory\n"
                  "xdg-email: no method available for opening 'mailto:?body=" + std::string(100, 'x') + "...",
       qz::TipoMensaje::Stop},
      {"the mail program failed silently", "exit 5",
       problema + "xdg-email ha terminado con el código 5: no tiene permiso para leer uno de los ficheros "
                  "indicados.\n\nNo ha escrito nada.",
       qz::TipoMensaje::Stop},
      {"the mail program was killed", "kill -KILL $$",
       problema + "xdg-email ha terminado de forma anormal (lo ha parado una señal).\n\nNo ha escrito nada.",
       qz::TipoMensaje::Stop},
      {"no mail program", "",
       problema + "No se ha encontrado el programa de correo del escritorio (xdg-email, del paquete xdg-utils).",
       qz::TipoMensaje::Stop},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    // Without this, a case whose program did not run would be compared with the arguments of the
    // case before.
    std::remove(registro.c_str());
    if (!c.fin.empty()) programa(c.fin);
    ::setenv("PATH", (!c.fin.empty() ? bin : vacio).c_str(), 1);
    // New for each case, so element 0 below is this case's box and not an earlier one.
    GuionMensajes salida;
    salida.Espera(c.mensaje);
    // Both ";" and "," separate recipients, and the spaces around them are dropped. The middle one
    // looks like an option on purpose: it must arrive as the value of its own "--to" and not as an
    // attachment request.
    envia("admin@empresa.test; --attach ,otro@empresa.test");
    // The box depends on how the program ends, which may come after the press has returned. PATH
    // is put back only after this wait.
    QZ_ESPERA(salida.Textos().size() == 1);
    ::setenv("PATH", pathAnterior.c_str(), 1);
    EXPECT_EQ(salida.Textos()[0], c.mensaje);
    EXPECT_EQ(salida.Recibidos()[0].tipo, c.tipo);
    // No program ran in this case, so there is no record to read.
    if (c.fin.empty()) continue;
    // The texts in UTF-8, as "--utf8" says.
    const std::string cuerpo = qz::ui::AQString("Mi certificado\n" + Esperado(lista, ana)).toStdString();
    // The body is the typed text, a line break and the row's identity. Each recipient has its own
    // "--to", in the order typed.
    const std::vector<std::string> esperados = {
        "--utf8",   "--subject", "DN del certificado", "--body", cuerpo,
        "--to",     "admin@empresa.test", "--to", "--attach", "--to", "otro@empresa.test"};
    EXPECT_EQ(argumentos(), esperados);
  }
  ventana.close();
}

// "Archivo → Guardar como..." saves the program's document, which holds
// nothing: an empty file where the user says, chosen in a Spanish chooser.
TEST_F(ExportaDN, GuardarComoDesdeElMenu) {
  GuionMensajes m;
  m.Espera("Se han encontrado 8 certificados");
  CMainFrame ventana(Argumentos{});
  ventana.show();
  auto* archivo = ventana.findChild<QMenu*>(QStringLiteral("menuArchivo"));
  ASSERT_NE(archivo, nullptr);
  std::vector<std::string> textos;
  // Separators are left out because they have no text to compare. The "&" in the expected texts
  // marks the shortcut letter.
  for (QAction* a : archivo->actions())
    if (!a->isSeparator()) textos.push_back(qz::ui::DeQString(a->text()));
  EXPECT_EQ(textos, (std::vector<std::string>{"Guardar c&omo...", "&Salir"}));
  const std::string ruta = f.Raiz() + "/documento";
  GuionDialogos guion;
  guion.Espera("GuardarComo", [&](QDialog& d) {
    // Qt's own texts in Spanish, as ours.
    const std::vector<std::string> textos = TextosVisibles(d);
    for (const char* t : {"Nombre de fichero:", "Guardar", "Cancelar"})
      EXPECT_NE(std::find(textos.begin(), textos.end(), t), textos.end()) << t;
    GuardaCaptura(d, "ExportaDN-guardar-como");
    static_cast<QFileDialog&>(d).selectFile(qz::ui::RutaAQString(ruta));
    d.accept();
  });
  // The trigger returns once the handler above has accepted the chooser, so the file can be looked
  // for on the next line.
  ventana.findChild<QAction*>(QStringLiteral("a57604"))->trigger();
  ASSERT_TRUE(qz::ficheros::Existe(ruta));
  EXPECT_EQ(f.Lee(ruta), "");
  ventana.close();
}

// The count box comes before the validation it announces: what the stores
// hold once the user has read it is what is validated. The root authority
// is taken away while the box is open: every certificate then fails.
TEST_F(ExportaDN, TheCountBoxComesBeforeTheValidation) {
  // A sink of its own, since the test has to act while the box is open: Muestra runs at that
  // moment, and the program goes on only when it returns.
  struct AlAnunciar : SumideroMensajes {
    std::function<void()> accion;
    std::vector<std::string> textos;
    int Muestra(const Mensaje& m) override {
      textos.push_back(m.texto);
      // The action must come before the return, which stands for the user closing the box. Only
      // the count box sets it off, so the folder is not renamed twice.
      if (m.texto.starts_with("Se han encontrado 8 certificados del tipo 'PROPIOS'.")) accion();
      return RespuestaPorDefecto(m);
    }
  } sumidero;
  const std::string raiz = almacen + "/ROOT";
  // Renamed and not deleted, so that it can be put back at the end.
  sumidero.accion = [&] { std::filesystem::rename(raiz, raiz + ".fuera"); };
  SumideroMensajes* anterior = InstalaSumideroMensajes(&sumidero);
  std::vector<std::string> errores;
  {
    CMainFrame ventana(Argumentos{});
    ventana.show();
    QTableWidget* lista = ventana.Vista()->Lista();
    // Column 4 holds the reason for each certificate, which is all the test needs once the window
    // has gone.
    for (int i = 0; i < lista->rowCount(); ++i) errores.push_back(qz::ui::DeQString(lista->item(i, 4)->text()));
    ventana.close();
  }
  // The sink is a local object, so the earlier one must be back in place before this function
  // ends. The window is closed by then, as its block is over.
  InstalaSumideroMensajes(anterior);
  std::filesystem::rename(raiz + ".fuera", raiz);
  EXPECT_EQ(sumidero.textos.size(), 1u);
  ASSERT_EQ(errores.size(), 8u);
  // An expiry warning is not enough. "Usuario Pronto" normally shows one, and finding it here
  // would mean that its validation had passed with the root still in place.
  for (const std::string& e : errores) EXPECT_FALSE(e.empty() || e.starts_with("El certificado caducar")) << e;
}

// Picker mode: "Seleccionar" writes exactly the identity and closes;
// "Cancelar" writes nothing; without a selection, or where the file cannot
// be made, a plain box says so and the program stays.
TEST_F(ExportaDN, Selector) {
  {
    // The folder "/no/hay" does not exist, so the file cannot be made even with a certificate
    // selected.
    const std::string salida = f.Raiz() + "/no/hay/fdn.tmp";
    GuionMensajes m;
    m.Espera("Se han encontrado 8 certificados")
        .Espera("Debe seleccionar primero un certificado de la lista.")
        .Espera("Error al crear el fichero " + salida);
    CMainFrame ventana(LeeLineaOrdenes("-f" + salida));
    ventana.show();
    QTableWidget* lista = ventana.Vista()->Lista();
    // Qt keeps the current cell and the selection apart, so both are cleared to leave nothing
    // chosen.
    lista->setCurrentCell(-1, -1);
    lista->clearSelection();
    Pulsa(ventana, "c1006");
    lista->selectRow(Fila(lista, "Ana Gil"));
    Pulsa(ventana, "c1006");
    EXPECT_TRUE(ventana.isVisible());
    const std::vector<Mensaje> recibidos = m.Recibidos();
    // Element 0 is the count box, and the two plain boxes follow in the order of the presses. The
    // count is checked first because both are read by index.
    ASSERT_EQ(recibidos.size(), 3u);
    EXPECT_EQ(recibidos[1].tipo, qz::TipoMensaje::Sencillo);
    EXPECT_EQ(recibidos[2].tipo, qz::TipoMensaje::Sencillo);
    GuardaCaptura(ventana, "ExportaDN-selector");
    ventana.close();
  }
  const std::string salida = f.Raiz() + "/fdn.tmp";
  for (const bool selecciona : {true, false}) {
    // Both rounds use the same path. The file written by "Seleccionar" must go, or the check after
    // "Cancelar" would find it.
    std::remove(salida.c_str());
    GuionMensajes m;
    m.Espera("Se han encontrado 8 certificados");
    CMainFrame ventana(LeeLineaOrdenes("-f" + salida));
    ventana.show();
    QTableWidget* lista = ventana.Vista()->Lista();
    EXPECT_TRUE(ventana.findChild<QWidget*>(QStringLiteral("c1006"))->isVisible());
    EXPECT_FALSE(ventana.findChild<QWidget*>(QStringLiteral("c1012"))->isVisible());
    const int ana = Fila(lista, "Ana Gil");
    // A row is selected in both rounds, so when "Cancelar" writes nothing it is because of the
    // button and not for lack of a choice.
    lista->selectRow(ana);
    Pulsa(ventana, selecciona ? "c1006" : "c1003");
    EXPECT_FALSE(ventana.isVisible());
    // The window is closed but not destroyed, so its list can still be read for the expected text.
    if (selecciona)
      EXPECT_EQ(f.Lee(salida), Esperado(lista, ana));
    else
      EXPECT_FALSE(qz::ficheros::Existe(salida));
  }
}

}  // namespace
}  // namespace qz::prueba
