// The document viewer: its modes and exit codes, each kind of document on
// screen, only local content, printing with the page header and footer,
// and the program with no display.
#include <gtest/gtest.h>

#include <QAction>
#include <QDate>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <poppler-qt6.h>

#include <string>
#include <vector>

#include "apps/viewers/VisorDocumentos/NavegadorWeb.h"
#include "apps/viewers/VisorDocumentos/VisorDocumentosDlg.h"
#include "platform/ficheros.h"
#include "tests/support/instalacion.h"
#include "tests/support/mensajes_prueba.h"
#include "tests/support/programas.h"
#include "tests/support/ventanas.h"
#include "ui/common/AcercaDe.h"
#include "ui/common/Texto.h"

using namespace qz::prueba;
using qz::ui::AQString;
using qz::visores::CNavegadorWeb;
using qz::visores::EjecutaVisorDocumentos;
using qz::visores::NavegadorTexto;
using qz::visores::TipoDocumento;

namespace {

// A label that isn't there gives a marker text instead of a null, so a comparison against it fails
// with a readable value and the waits on a title simply don't come true.
QString Etiqueta(QWidget& ventana, const char* nombre) {
  auto* etiqueta = ventana.findChild<QLabel*>(AQString(nombre));
  return etiqueta != nullptr ? etiqueta->text() : QStringLiteral("<no está>");
}

// Gives null when no button has that name. The tests use the result directly, so the names they
// pass have to exist in the dialog.
QPushButton* Boton(QWidget& ventana, const char* nombre) {
  return ventana.findChild<QPushButton*>(AQString(nombre));
}

// The text of every page of a PDF, in order; a picture of its first page
// goes with the windows' pictures.
std::vector<QString> TextoPaginas(const std::string& ruta, const std::string& captura) {
  std::vector<QString> paginas;
  // A file that is missing or isn't a readable PDF gives an empty list, which the caller then sees
  // as a wrong page count.
  const std::unique_ptr<Poppler::Document> d = Poppler::Document::load(qz::ui::RutaAQString(ruta));
  if (!d) return paginas;
  // A null rectangle asks Poppler for the text of the whole page.
  for (int i = 0; i < d->numPages(); ++i) paginas.push_back(d->page(i)->text(QRectF()));
  if (d->numPages() > 0) GuardaCaptura(d->page(0)->renderToImage(60, 60), captura);
  return paginas;
}

// googletest builds a new fixture object for each test, so SetUp writes the whole set of documents
// again and no test sees files changed by another.
class VisorDocumentos : public ::testing::Test {
 protected:
  void SetUp() override {
    // A report in cp1252 long enough for several printed pages.
    std::string informe = "INFORME DE REMESAS - Año 2024 - Importe 1.244,50 \x80\r\n";
    // The lines run from 1001 to 1150. The printing test looks for "Línea 1001" on the first page
    // and needs the report to fill more than one.
    for (int i = 1; i <= 150; ++i) informe += "Línea " + std::to_string(1000 + i) + " de la remesa\r\n";
    instalacion.Escribe(Ruta("informe.txt"), informe);

    QImage imagen(240, 120, QImage::Format_RGB32);
    imagen.fill(QColor(0, 51, 153));
    // The painter is a temporary that ends with this statement, so it has let go of the image
    // before save() is called.
    QPainter(&imagen).fillRect(20, 20, 80, 80, QColor(255, 0, 0));
    // A failed ASSERT in SetUp makes googletest skip the test body. The same picture is saved
    // twice: once as a document to open, once as the local image the HTML page refers to.
    ASSERT_TRUE(imagen.save(qz::ui::RutaAQString(Ruta("imagen.png"))));
    ASSERT_TRUE(imagen.save(qz::ui::RutaAQString(Ruta("logo.png"))));

    // The page mixes what may be loaded (logo.png beside it) with what may not (a remote image, a
    // remote link, a link to another local page), plus one link to a place within itself.
    // OnlyLocalContentAndNoLinkIsFollowed finds the links by their visible text, so those texts
    // must stay unique in the page.
    std::string pagina =
        "<html><head><meta charset=\"windows-1252\"><title>Condiciones de la remesa</title></head><body>"
        "<h1>Condiciones ñ €</h1><p><img src=\"logo.png\"> <img src=\"http://192.0.2.1/remoto.png\"></p>"
        "<p><a href=\"http://192.0.2.1/otra.html\">enlace externo</a> <a href=\"otra.html\">enlace local</a> "
        "<a href=\"#abajo\">ir abajo</a></p>";
    // The clauses push the "abajo" anchor well below the first screen, so that jumping to it moves
    // the scroll bar, and they make the page print on more than one sheet.
    for (int i = 0; i < 80; ++i) pagina += "<p>Cláusula " + std::to_string(i) + "</p>";
    pagina += "<p><a name=\"abajo\"></a>Final</p></body></html>";
    instalacion.Escribe(Ruta("pagina.html"), pagina);
    instalacion.Escribe(Ruta("otra.html"), "<html><body>Otra página</body></html>");

    QPdfWriter pdf(qz::ui::RutaAQString(Ruta("documento.pdf")));
    // The viewer is expected to show this title from the PDF's metadata and not the file name.
    pdf.setTitle(QStringLiteral("PDF de prueba"));
    QPainter pintor(&pdf);
    pintor.drawText(QPointF(200, 400), QStringLiteral("Página uno"));
    pdf.newPage();
    pintor.drawText(QPointF(200, 400), QStringLiteral("Página dos"));
    // Ending the painter completes the PDF on disk; until then the file can't be read back.
    pintor.end();

    // The length is given because the text holds zero bytes: 2 + 2 zeros + 7 letters = 11. Without
    // it the string would stop after the first two bytes and the file would have no zeros.
    instalacion.Escribe(Ruta("datos.bin"), std::string("\x01\x02\0\0binario", 11));
  }
  std::string Ruta(const std::string& nombre) const { return instalacion.Ruta("docs/" + nombre); }

  InstalacionTemporal instalacion;
};

// How the user ends the dialog.
enum class Fin { Firmar, Cancelar, Escape, Cierre, IntroYCancelar, Intro };

// Runs the viewer once for each pair of command line and way of leaving. Only accepting through
// "Firmar", by click or by Enter, gives 0; every other way out in the table gives 1.
TEST_F(VisorDocumentos, ModesAndExitCodes) {
  const std::string ruta = Ruta("informe.txt");
  struct Caso {
    std::string linea;
    Fin fin;
    bool firmar;  // "Firmar" offered
    bool documento;
    int codigo;
  } casos[] = {
      {ruta, Fin::Firmar, true, true, 0},
      {ruta, Fin::Intro, true, true, 0},  // "Firmar" is the default button
      {ruta, Fin::Cancelar, true, true, 1},
      {ruta, Fin::Escape, true, true, 1},
      {ruta, Fin::Cierre, true, true, 1},
      {"-v " + ruta, Fin::Cancelar, false, true, 1},
      {"-v " + ruta, Fin::Cierre, false, true, 1},
      // Shown only: Enter does not accept through the hidden button.
      {"-v " + ruta, Fin::IntroYCancelar, false, true, 1},
      // "-v" and no blank: the whole line is the path (no such file).
      {"-v" + ruta, Fin::Cancelar, false, false, 1},
      // A file that could not be shown cannot be signed, not even by Enter.
      {Ruta("no existe.txt"), Fin::IntroYCancelar, true, false, 1},
  };
  for (const Caso& c : casos) {
    // The number is the position in Fin, counted from 0: 3 is Cierre and 5 is Intro.
    SCOPED_TRACE(c.linea + " " + std::to_string(static_cast<int>(c.fin)));
    GuionDialogos guion;
    // The step is queued before the viewer is started, because EjecutaVisorDocumentos returns only
    // the final exit code and the dialog has to be handled while it runs.
    guion.Espera("CVisorDocumentosDlg", [&](QDialog& d) {
      EXPECT_EQ(d.windowTitle(), QStringLiteral("Visualizador genérico de documentos e imágenes"));
      // Visibility and enabling are checked apart. The row with "-v" joined to the path expects
      // the button hidden and also no document, while the row with the missing file keeps the
      // button visible but disabled.
      EXPECT_EQ(Boton(d, "c400")->isVisible(), c.firmar);
      EXPECT_EQ(Boton(d, "c400")->text(), QStringLiteral("Firmar"));
      EXPECT_EQ(Boton(d, "c401")->text(), QStringLiteral("Cancelar"));
      EXPECT_EQ(Boton(d, "c111")->text(), QStringLiteral("Imprimir"));
      // The label keeps its initial "Static" until the load has ended, well or badly. Checking the
      // buttons before that would find them disabled for every document.
      QZ_ESPERA(Etiqueta(d, "c411") != QStringLiteral("Static"));
      EXPECT_EQ(Boton(d, "c111")->isEnabled(), c.documento);
      EXPECT_EQ(Boton(d, "c400")->isEnabled(), c.documento);
      if (!c.documento) {
        EXPECT_TRUE(d.findChild<QTextBrowser*>()->toPlainText().startsWith(QStringLiteral("No se puede abrir")));
      }
      switch (c.fin) {
        case Fin::Firmar: Pulsa(d, "c400"); break;
        case Fin::Cancelar: Pulsa(d, "c401"); break;
        case Fin::Escape: QTest::keyClick(&d, Qt::Key_Escape); break;
        case Fin::Cierre: d.close(); break;
        // QDialog answers Return by clicking its default button, provided that button is visible
        // and enabled. That is why the same key signs here and does nothing in the IntroYCancelar
        // rows.
        case Fin::Intro: QTest::keyClick(&d, Qt::Key_Return); break;
        case Fin::IntroYCancelar:
          QTest::keyClick(&d, Qt::Key_Return);
          // The dialog must survive the key; only then does Cancel decide the exit code, 1 instead
          // of the 0 that signing gives.
          EXPECT_TRUE(d.isVisible());
          Pulsa(d, "c401");
          break;
      }
    });
    EXPECT_EQ(EjecutaVisorDocumentos(c.linea), c.codigo);
  }
}

TEST_F(VisorDocumentos, WithoutAPathItSaysSoAndEndsWithZero) {
  GuionMensajes mensajes;
  mensajes.Espera("Falta el parámetro 'path del fichero a firmar'");
  GuionDialogos guion;  // no dialog
  EXPECT_EQ(EjecutaVisorDocumentos(""), 0);
  // A plain box, with no icon.
  ASSERT_EQ(mensajes.Recibidos().size(), 1u);
  EXPECT_EQ(mensajes.Recibidos()[0].tipo, qz::TipoMensaje::Sencillo);
}

// Opens one document of each kind and follows the dialog from its empty state to the loaded one.
// The first two checks have to come before the wait, since they describe the dialog while nothing
// is loaded.
TEST_F(VisorDocumentos, EachKindIsShownAndPrintingWaitsForIt) {
  struct Caso {
    const char* fichero;
    TipoDocumento tipo;
    QString titulo;
    bool documento;
  } casos[] = {
      {"informe.txt", TipoDocumento::Texto, QStringLiteral("informe.txt"), true},
      {"pagina.html", TipoDocumento::Html, QStringLiteral("Condiciones de la remesa"), true},
      {"imagen.png", TipoDocumento::Imagen, QStringLiteral("imagen.png"), true},
      {"documento.pdf", TipoDocumento::Pdf, QStringLiteral("PDF de prueba"), true},
      {"datos.bin", TipoDocumento::Binario, QStringLiteral("datos.bin"), false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.fichero);
    GuionDialogos guion;
    guion.Espera("CVisorDocumentosDlg", [&](QDialog& d) {
      // Up before the document: nothing to print yet.
      EXPECT_EQ(Etiqueta(d, "c411"), QStringLiteral("Static"));
      EXPECT_FALSE(Boton(d, "c111")->isEnabled());
      // The title comes from the content where there is one (the HTML title element, the PDF
      // metadata) and otherwise from the file name. The binary file gets its name too, although no
      // document is shown for it.
      QZ_ESPERA(Etiqueta(d, "c411") == c.titulo);
      auto* navegador = d.findChild<CNavegadorWeb*>(QStringLiteral("c104"));
      ASSERT_NE(navegador, nullptr);
      EXPECT_EQ(navegador->HayDocumento(), c.documento);
      // With no document the kind is not compared, so the Binario in the table only labels that
      // row here; KindsFromTheFirstBytes checks the detection itself.
      if (c.documento) {
        EXPECT_EQ(navegador->Tipo(), c.tipo);
      }
      EXPECT_EQ(Boton(d, "c111")->isEnabled(), c.documento);
      if (c.tipo == TipoDocumento::Texto) {
        // cp1252 text, shown as written.
        EXPECT_TRUE(d.findChild<QTextBrowser*>()->toPlainText().startsWith(
            QStringLiteral("INFORME DE REMESAS - Año 2024 - Importe 1.244,50 €\n")));
      }
      GuardaCaptura(d, std::string("VisorDocumentos-") + c.fichero);
      Pulsa(d, "c401");
    });
    EXPECT_EQ(EjecutaVisorDocumentos(Ruta(c.fichero)), 1);
  }
}

TEST_F(VisorDocumentos, OnlyLocalContentAndNoLinkIsFollowed) {
  GuionDialogos guion;
  guion.Espera("CVisorDocumentosDlg", [&](QDialog& d) {
    // Printing is enabled only once there is a document, so this button also tells that the page
    // has been loaded.
    QZ_ESPERA(Boton(d, "c111")->isEnabled());
    auto* texto = d.findChild<NavegadorTexto*>();
    auto* navegador = d.findChild<CNavegadorWeb*>();
    ASSERT_NE(texto, nullptr);
    // The page's local image is there; nothing comes from a network.
    EXPECT_FALSE(texto->loadResource(QTextDocument::ImageResource, QUrl(QStringLiteral("logo.png"))).isNull());
    // loadResource is what QTextBrowser calls to fetch images and pages, so calling it directly
    // shows what the browser would get. A null result means nothing was delivered; the local HTML
    // page is refused as well, not just the remote image.
    EXPECT_TRUE(texto->loadResource(QTextDocument::ImageResource, QUrl(QStringLiteral("http://192.0.2.1/remoto.png")))
                    .isNull());
    EXPECT_TRUE(texto->loadResource(QTextDocument::HtmlResource, QUrl(QStringLiteral("otra.html"))).isNull());
    EXPECT_TRUE(texto->toPlainText().contains(QStringLiteral("Condiciones ñ €")));

    int navegaciones = 0;
    QObject::connect(navegador, &CNavegadorWeb::AntesDeNavegar, [&] { ++navegaciones; });
    const QString antes = texto->toHtml();
    // Clicks a link as a user would. It finds the link's text, scrolls to the top by placing the
    // cursor at the start, and clicks the middle character: for "ir abajo", 8 letters long, that
    // is 4 positions after its start. cursorRect gives viewport coordinates, so the click goes to
    // the viewport and not to the browser widget.
    const auto pulsaEnlace = [&](const QString& enlace) {
      const QTextCursor cursor = texto->document()->find(enlace);
      ASSERT_FALSE(cursor.isNull()) << qz::ui::DeQString(enlace);
      texto->setTextCursor(QTextCursor(texto->document()));  // no selection
      texto->ensureCursorVisible();
      QTextCursor medio(texto->document());
      medio.setPosition((cursor.selectionStart() + cursor.selectionEnd()) / 2);
      const QPoint punto = texto->cursorRect(medio).center();
      QTest::mouseClick(texto->viewport(), Qt::LeftButton, Qt::NoModifier, punto);
    };
    texto->verticalScrollBar()->setValue(0);
    pulsaEnlace(QStringLiteral("enlace externo"));
    pulsaEnlace(QStringLiteral("enlace local"));
    EXPECT_EQ(navegaciones, 0);
    // The count alone would miss a page replaced without the signal, so the whole content is
    // compared with the copy taken before the clicks.
    EXPECT_EQ(texto->toHtml(), antes);
    // A place in the same page is shown.
    texto->verticalScrollBar()->setValue(0);
    pulsaEnlace(QStringLiteral("ir abajo"));
    EXPECT_GT(texto->verticalScrollBar()->value(), 0);
    GuardaCaptura(d, "VisorDocumentos-enlaces");
    Pulsa(d, "c400");
  });
  EXPECT_EQ(EjecutaVisorDocumentos(Ruta("pagina.html")), 0);
}

TEST_F(VisorDocumentos, PrintingCarriesTheHeaderAndFooterOnEveryPage) {
  struct Caso {
    const char* fichero;
    QString titulo;
    int paginas;  // 0: more than one; -1: the print dialog is cancelled
    QString contenido;
  } casos[] = {
      {"informe.txt", QStringLiteral("informe.txt"), 0, QStringLiteral("Línea 1001 de la remesa")},
      {"pagina.html", QStringLiteral("Condiciones de la remesa"), 0, QStringLiteral("Cláusula 0")},
      {"imagen.png", QStringLiteral("imagen.png"), 1, QString()},
      {"documento.pdf", QStringLiteral("PDF de prueba"), 2, QString()},
      // A print dialog cancelled prints nothing.
      {"informe.txt", QStringLiteral("informe.txt"), -1, QString()},
  };
  int n = 0;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.fichero);
    // The counter gives each case its own file. informe.txt appears twice, and the cancelled case,
    // "impreso 5.pdf", must not find the output of the first.
    const std::string salida = instalacion.Ruta("impreso " + std::to_string(++n) + ".pdf");
    GuionDialogos guion;
    guion.Espera("CVisorDocumentosDlg", [&](QDialog& d) {
      QZ_ESPERA(Boton(d, "c111")->isEnabled());
      Pulsa(d, "c111");
      Pulsa(d, "c401");
    });
    // The print dialog opens from the click on "Imprimir", so its step is queued after the
    // viewer's. Output is turned to a PDF file on the dialog's own printer, which lets the test
    // read back what was printed.
    guion.Espera("QPrintDialog", [&](QDialog& d) {
      QPrinter* impresora = static_cast<QPrintDialog&>(d).printer();
      impresora->setOutputFormat(QPrinter::PdfFormat);
      impresora->setOutputFileName(qz::ui::RutaAQString(salida));
      d.done(c.paginas < 0 ? QDialog::Rejected : QDialog::Accepted);
    });
    EXPECT_EQ(EjecutaVisorDocumentos("-v " + Ruta(c.fichero)), 1);
    // With nothing printed there is no PDF to read, so the case ends here. The viewer's exit code
    // is 1 either way, because it is left with Cancel.
    if (c.paginas < 0) {
      EXPECT_FALSE(qz::ficheros::Existe(salida));
      continue;
    }

    const std::vector<QString> paginas = TextoPaginas(salida, std::string("VisorDocumentos-impreso-") + c.fichero);
    if (c.paginas != 0) {
      EXPECT_EQ(static_cast<int>(paginas.size()), c.paginas);
    } else {
      EXPECT_GT(paginas.size(), 1u);
    }
    // Only the date and the blank after it are compared; the time of printing can't be known in
    // advance.
    const QString fecha = QLocale().toString(QDate::currentDate(), QLocale::ShortFormat);
    for (std::size_t i = 0; i < paginas.size(); ++i) {
      SCOPED_TRACE(i);
      // Title left and page number right on top; date and time below.
      const QStringList lineas = paginas[i].split(QLatin1Char('\n'), Qt::SkipEmptyParts);
      // Header and footer need a line each, even on a page that holds just a picture. The checks
      // below take the first line as header and the last as footer.
      ASSERT_GE(lineas.size(), 2);
      EXPECT_TRUE(lineas.first().startsWith(c.titulo)) << qz::ui::DeQString(lineas.first());
      // Pages are numbered from 1, so index 0 must end in "1".
      EXPECT_TRUE(lineas.first().endsWith(QString::number(i + 1))) << qz::ui::DeQString(lineas.first());
      EXPECT_TRUE(lineas.last().startsWith(fecha + QLatin1Char(' '))) << qz::ui::DeQString(lineas.last());
    }
    // The content is looked for on the first page only. The check for an empty list keeps the
    // index valid when the PDF couldn't be read, which the page count above has already reported.
    if (!c.contenido.isEmpty() && !paginas.empty()) {
      EXPECT_TRUE(paginas[0].contains(c.contenido));
    }
  }
}

TEST_F(VisorDocumentos, TheAboutBoxShowsVersionAndBuildDate) {
  // __DATE__ is the day this test was compiled, so the date in the box has to come from a build of
  // the same day to match.
  const qz::ui::FechaCompilacion f = qz::ui::PartesFechaCompilacion(__DATE__);
  GuionDialogos guion;
  guion.Espera("CVisorDocumentosDlg", [&](QDialog& d) {
    auto* entrada = d.findChild<QAction*>(QStringLiteral("acercaDe"));
    ASSERT_NE(entrada, nullptr);
    EXPECT_EQ(entrada->text(), QStringLiteral("&Acerca de VisorDocumentos..."));
    // Triggering the entry brings up the about box, which the second step checks and closes; the
    // viewer itself is then left with Cancel, hence the 1 below.
    entrada->trigger();
    Pulsa(d, "c401");
  });
  guion.Espera("CAboutDlg", [&](QDialog& d) {
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Acerca de VisorDocumentos"));
    EXPECT_EQ(Etiqueta(d, "c1058"), QStringLiteral("VisorDocumentos Versión 6.2.7"));
    EXPECT_EQ(Etiqueta(d, "c1056"), AQString("Fecha de compilación: " + f.dia + "/" + f.mes + "/" + f.anio));
    EXPECT_TRUE(Etiqueta(d, "c1057").contains(AQString(f.anio)));
    EXPECT_EQ(Boton(d, "c1")->text(), QStringLiteral("Aceptar"));
    GuardaCaptura(d, "VisorDocumentos-acerca-de");
    Pulsa(d, "c1");
  });
  EXPECT_EQ(EjecutaVisorDocumentos(Ruta("informe.txt")), 1);
}

// The content outranks the extension: a PNG named a.txt is an image and a PDF named a.dat is a
// PDF. The extension matters for "<p>hola</p>" in a.HTM, in capitals too. A UTF-8 mark, blanks or
// a line break before the HTML don't hide it, and the zeros of UTF-16 text after its mark don't
// make it binary.
TEST(VisorDocumentosTipos, KindsFromTheFirstBytes) {
  struct Caso {
    // Samples with zero bytes carry their length, as QByteArray would otherwise stop at the first
    // zero. The PNG start is 8 signature bytes, 4 of length and 4 of "IHDR", 16 in all.
    QByteArray inicio;
    const char* ruta;
    TipoDocumento tipo;
  } casos[] = {
      {QByteArray("%PDF-1.4\n"), "a.dat", TipoDocumento::Pdf},
      {QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "a.txt", TipoDocumento::Imagen},
      {QByteArray("GIF89a\x01\0\x01\0", 10), "a", TipoDocumento::Imagen},
      {QByteArray("<p>hola</p>"), "a.HTM", TipoDocumento::Html},
      {QByteArray("\xEF\xBB\xBF  <!DOCTYPE html><html>"), "sin extension", TipoDocumento::Html},
      {QByteArray("\n<HTML><body>"), "a.txt", TipoDocumento::Html},
      {QByteArray("01ORD34145001 registro"), "remesa.txt", TipoDocumento::Texto},
      {QByteArray("\xFF\xFEh\0o\0l\0a\0", 10), "a.txt", TipoDocumento::Texto},
      {QByteArray("MZ\x90\0\x03\0", 6), "a.exe", TipoDocumento::Binario},
  };
  for (const Caso& c : casos)
    EXPECT_EQ(qz::visores::DetectaTipo(c.inicio, AQString(c.ruta)), c.tipo) << c.ruta << " " << c.inicio.toStdString();
}

// A byte order mark decides first and is not part of the text. Without one, bytes that are valid
// UTF-8 are read as such and the rest as cp1252: in "A\xF1o" the F1 would need continuation bytes
// after it, but an "o" follows, so it is "ñ". A page declaring iso-8859-1 is read as cp1252 too,
// which turns 0x80 into "€" instead of a control character.
TEST(VisorDocumentosTipos, TextIsReadInTheEncodingItCarries) {
  struct Caso {
    QByteArray bytes;
    bool html;
    QString texto;
  } casos[] = {
      {QByteArray("A\xC3\xB1o \xE2\x82\xAC"), false, QStringLiteral("Año €")},           // UTF-8
      {QByteArray("\xEF\xBB\xBF\xC3\xB1"), false, QStringLiteral("ñ")},                   // with its mark
      {QByteArray("A\xF1o \x80"), false, QStringLiteral("Año €")},                        // cp1252
      {QByteArray("\xFF\xFE\xF1\0", 4), false, QStringLiteral("ñ")},                      // UTF-16
      {QByteArray("<meta charset=\"iso-8859-1\">\x80"), true, QStringLiteral("<meta charset=\"iso-8859-1\">€")},
      {QByteArray("<meta charset=\"windows-1252\">\xF1"), true, QStringLiteral("<meta charset=\"windows-1252\">ñ")},
      {QByteArray("<p>\xC3\xB1</p>"), true, QStringLiteral("<p>ñ</p>")},
      {QByteArray("<p>\xF1</p>"), true, QStringLiteral("<p>ñ</p>")},
  };
  for (const Caso& c : casos) {
    const QString leido = qz::visores::DecodificaTexto(c.bytes, c.html);
    EXPECT_EQ(leido, c.texto) << c.bytes.toStdString();
  }
}

// Each &b moves the text on. With one, what follows goes to the right; with two, the parts are
// left, centre and right. && gives a single &, while an unknown code such as &x and a lone & at
// the end stay as written.
TEST(VisorDocumentosTipos, PageHeaderAndFooterCodes) {
  qz::visores::DatosPagina datos;
  // The & in the title checks that inserted values are taken literally and not searched for codes
  // again.
  datos.titulo = QStringLiteral("Remesa & nóminas");
  datos.url = QStringLiteral("file:///datos/r.txt");
  datos.pagina = 3;
  datos.paginas = 7;
  // Single-digit hour, minute and second show the padding of &T, 09:05:07, whereas &t follows the
  // short format of the locale.
  datos.momento = QDateTime(QDate(2024, 3, 15), QTime(9, 5, 7));
  const QLocale local;
  struct Caso {
    QString codigos, izquierda, centro, derecha;
  } casos[] = {
      {QStringLiteral("&w&b&b&p"), datos.titulo, QString(), QStringLiteral("3")},
      {QStringLiteral("&d &t"), local.toString(datos.momento.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                                    local.toString(datos.momento.time(), QLocale::ShortFormat),
       QString(), QString()},
      {QStringLiteral("&u&bPágina &p de &P"), datos.url, QString(), QStringLiteral("Página 3 de 7")},
      {QStringLiteral("a&bb&bc"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")},
      {QStringLiteral("&T && &x&"), QStringLiteral("09:05:07 & &x&"), QString(), QString()},
  };
  for (const Caso& c : casos) {
    const qz::visores::LineaPagina l = qz::visores::ExpandeCodigos(c.codigos, datos);
    EXPECT_EQ(l.izquierda, c.izquierda) << qz::ui::DeQString(c.codigos);
    EXPECT_EQ(l.centro, c.centro) << qz::ui::DeQString(c.codigos);
    EXPECT_EQ(l.derecha, c.derecha) << qz::ui::DeQString(c.codigos);
  }
}

// Runs the built program as a separate process, so its exit code and printed text are what a
// calling program would get. Nothing is written at the path given: the missing display is reported
// without the document being there.
TEST(VisorDocumentosPrograma, WithoutADisplayAPathEndsWithOneAndSaysWhy) {
  InstalacionTemporal instalacion;
  // The tests run offscreen: nobody could see the window.
  SalidaPrograma s = EjecutaConstruido("VisorDocumentos", {instalacion.Ruta("informe.txt")});
  EXPECT_EQ(s.codigo, 1);
  EXPECT_EQ(s.texto,
            "VisorDocumentos: este modo muestra una ventana y no hay pantalla (QT_QPA_PLATFORM=offscreen no dibuja en "
            "ninguna).\n");
  // Without a path no window is needed, so the missing display is no obstacle: the message that
  // WithoutAPathItSaysSoAndEndsWithZero sees as a box comes out as text, with the same exit code
  // 0.
  s = EjecutaConstruido("VisorDocumentos", {});
  EXPECT_EQ(s.codigo, 0);
  EXPECT_EQ(s.texto, "[Mensaje] Falta el parámetro 'path del fichero a firmar'\n");
}

}  // namespace
