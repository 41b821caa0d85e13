/*
 * Lets the user pick a folder in a QFileDialog with an added status line, which follows the
 * dialog's signals through TextoEstadoDirectorio.
 */
#include "ui/common/SeleccionaDirectorio.h"

#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>

#include "ui/common/Dialogos.h"
#include "ui/common/SeleccionaFichero.h"
#include "ui/common/Texto.h"

namespace qz::ui {

// The limit counts bytes, not characters on screen. A longer path ending in "/datos/2024/" loses
// its final slash first, so it gives ".../2024" and not just ".../".
std::string TextoEstadoDirectorio(const std::string& ruta) {
  if (ruta.size() <= 53) return ruta;
  std::string sinFinal = ruta;
  while (sinFinal.size() > 1 && sinFinal.back() == '/') sinFinal.pop_back();
  const std::size_t barra = sinFinal.find_last_of('/');
  return "..." + (barra == std::string::npos ? "/" + sinFinal : sinFinal.substr(barra));
}

std::string SeleccionaDirectorio(const std::string& inicial, const std::string& titulo) {
  const QString inicio = inicial.empty() ? QDir::homePath() : RutaAQString(inicial);
  QFileDialog dialogo(VentanaPrincipal(), AQString(titulo), inicio);
  dialogo.setObjectName(QStringLiteral("SeleccionaDirectorio"));
  PreparaDialogoFicheros(dialogo);
  dialogo.setOption(QFileDialog::ShowDirsOnly, true);
  dialogo.setFileMode(QFileDialog::Directory);
  dialogo.setAcceptMode(QFileDialog::AcceptOpen);
  dialogo.selectFile(inicio);

  // The status line under the browser.
  auto* estado = new QLabel(&dialogo);
  estado->setObjectName(QStringLiteral("estado"));
  // The cast relies on the grid layout of Qt's own dialog, which PreparaDialogoFicheros has asked
  // for; the label goes in a new last row across all columns.
  if (auto* rejilla = qobject_cast<QGridLayout*>(dialogo.layout()))
    rejilla->addWidget(estado, rejilla->rowCount(), 0, 1, rejilla->columnCount());
  auto muestra = [estado](const QString& ruta) { estado->setText(AQString(TextoEstadoDirectorio(RutaDeQString(ruta)))); };
  QObject::connect(&dialogo, &QFileDialog::currentChanged, estado, muestra);
  QObject::connect(&dialogo, &QFileDialog::directoryEntered, estado, muestra);
  // The signals report only later changes, so the start folder is written here.
  muestra(inicio);

  // Cancel gives back `inicial` itself, even when empty, and not the home folder shown in its
  // place.
  if (EjecutaModal(dialogo) != QDialog::Accepted) return inicial;
  const QStringList elegidos = dialogo.selectedFiles();
  if (elegidos.isEmpty()) return inicial;
  return RutaDeQString(QDir::cleanPath(elegidos.front()));
}

}  // namespace qz::ui
