// visor_demo_pdf: "Generar PDF" of a SEPA 19 viewer as a person uses it,
// offscreen, told step by step: the wait window while the report is made;
// the save dialog; a name that exists, which the person does not want
// replaced (No: it stays as it was, and the dialog comes back); the data
// file itself, which is refused; the same name again, replaced after a
// yes; where the PDF went. Saves a picture of the save dialog as
// demo-<program>-guardar.png in the demo's pictures (QZ_CAPTURAS;
// build/screenshots without it).
//
//   visor_demo_pdf PROGRAMA FICHERO EXISTENTE
//
// Exit code 0 when every step went as told, 1 otherwise.
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>

#include <cstdio>
#include <string>

#include "apps/viewers/dialogos/DlgVisor.h"
#include "apps/viewers/dialogos/FabricaDialogos.h"
#include "apps/viewers/shell/ConstantesVisores.h"
#include "platform/mensajes.h"
#include "platform/texto.h"
#include "tests/support/ventanas.h"
#include "ui/common/Dialogos.h"
#include "ui/common/Sesion.h"
#include "ui/common/Texto.h"

namespace {

using qz::texto::EscribeConsola;
using qz::ui::DeQString;

void Di(const std::string& texto) { EscribeConsola(stdout, texto + "\n"); }

// The person: picks the names in turn and answers the boxes.
class Persona : public qz::ui::EjecutorDialogos, public qz::SumideroMensajes, public QObject {
 public:
  Persona(std::string programa, std::string datos, std::string existente)
      : programa_(std::move(programa)), datos_(std::move(datos)), existente_(std::move(existente)) {}
  bool fallo = false;

  int Ejecuta(QDialog& d) override {
    QTimer::singleShot(0, &d, [this, &d] { Atiende(d); });
    return d.exec();
  }

  int Muestra(const qz::Mensaje& m) override {
    Di("  caja: \"" + m.texto + "\"");
    if (m.texto.find("ya existe") == std::string::npos) return qz::RespuestaPorDefecto(m);
    // The first time the person keeps the file; the second, replaces it.
    const bool reemplaza = ++preguntas_ > 1;
    Di(reemplaza ? "    -> Sí" : "    -> No");
    return reemplaza ? qz::IDYES : qz::IDNO;
  }

  bool eventFilter(QObject* objeto, QEvent* evento) override {
    if (evento->type() == QEvent::Show && objeto->objectName() == QStringLiteral("CWaitDialog")) {
      auto* espera = static_cast<QWidget*>(objeto);
      Di("  ventana de espera \"" + DeQString(espera->windowTitle()) + "\": \"" +
         DeQString(espera->findChild<QLabel*>(QStringLiteral("c520"))->text()) + "\"");
    }
    return false;
  }

 private:
  void Atiende(QDialog& d) {
    if (d.objectName() == QStringLiteral("SeleccionaFichero")) return Guarda(static_cast<QFileDialog&>(d));
    auto* visor = dynamic_cast<qz::visores::CDlgVisor*>(&d);
    if (visor == nullptr) {
      Di("  ventana inesperada: " + DeQString(d.objectName()));
      fallo = true;
      d.reject();
      return;
    }
    // Once the first logical file is on the screen.
    if (visor->Leyendo() || visor->SiguienteFicheroLogico() < 1) {
      QTimer::singleShot(20, &d, [this, &d] { Atiende(d); });
      return;
    }
    Di(programa_ + " muestra " + datos_ + "; pulsa \"" +
       DeQString(d.findChild<QPushButton*>(QStringLiteral("c1050"))->text()) + "\":");
    d.findChild<QPushButton*>(QStringLiteral("c1050"))->click();
    Di("pulsa \"Cancelar\"");
    d.findChild<QPushButton*>(QStringLiteral("c2"))->click();
  }

  void Guarda(QFileDialog& f) {
    const std::string nombres[] = {existente_, datos_, existente_};
    if (dialogos_ >= 3) {
      fallo = true;
      static_cast<QDialog&>(f).reject();
      return;
    }
    // The picture once the dialog has listed the folder (Qt lists it on a
    // worker of its own) and sized its columns to it.
    if (dialogos_ == 0 && !Listado(f) && ++esperas_ < 250) {
      QTimer::singleShot(20, &f, [this, &f] { Guarda(f); });
      return;
    }
    const std::string& nombre = nombres[dialogos_];
    Di("  diálogo \"" + DeQString(f.windowTitle()) + "\" (botón \"" + DeQString(f.labelText(QFileDialog::Accept)) +
       "\", propone " + qz::ui::RutaDeQString(f.selectedFiles().value(0).section(QLatin1Char('/'), -1)) + ")" +
       (dialogos_ == 1 ? ": elige el fichero de datos, " : ": elige ") + nombre);
    if (dialogos_ == 0) qz::prueba::GuardaCaptura(f, "demo-" + programa_ + "-guardar");
    ++dialogos_;
    // Chosen, and written in "Nombre de fichero" as a person types it (the
    // dialog leaves that box alone when a file is chosen for it while the
    // box has the focus, as it has once the folder is listed).
    f.selectFile(qz::ui::RutaAQString(nombre));
    if (auto* escrito = f.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
      escrito->setText(qz::ui::RutaAQString(nombre));
    static_cast<QDialog&>(f).accept();
  }

  static bool Listado(QFileDialog& f) {
    const auto* vista = f.findChild<QTreeView*>(QStringLiteral("treeView"));
    return vista != nullptr && vista->model()->rowCount(vista->rootIndex()) > 0 &&
           !vista->model()->index(0, 3, vista->rootIndex()).data().toString().isEmpty() &&
           qz::prueba::CortadosDialogoFicheros(f).empty();
  }

  std::string programa_, datos_, existente_;
  int esperas_ = 0;
  int dialogos_ = 0;
  int preguntas_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("uso: visor_demo_pdf PROGRAMA FICHERO EXISTENTE\n", stderr);
    return 1;
  }
  // Qt's own notes about the offscreen platform are no part of the story.
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  QApplication aplicacion(argc, argv);
  qz::ui::PreparaAplicacion();  // as the programs themselves look
  const qz::visores::ConstantesVisor* visor = qz::visores::BuscaVisor(argv[1]);
  if (visor == nullptr) {
    std::fprintf(stderr, "%s: no es un visor\n", argv[1]);
    return 1;
  }
  CTareasFicherosSEPA::EstableceFamiliaSepa(visor->familiaSepa);
  Persona persona(argv[1], argv[2], argv[3]);
  qz::ui::InstalaEjecutorDialogos(&persona);
  qz::InstalaSumideroMensajes(&persona);
  aplicacion.installEventFilter(&persona);
  auto dialogo = qz::visores::CreaDialogo(*visor);
  dialogo->ruta = argv[2];
  dialogo->Ejecuta();
  aplicacion.removeEventFilter(&persona);
  qz::InstalaSumideroMensajes(nullptr);
  qz::ui::InstalaEjecutorDialogos(nullptr);
  return persona.fallo ? 1 : 0;
}
