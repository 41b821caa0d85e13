#include "apps/viewers/dialogos/SelectorFicheroQt.h"

#include <QDir>
#include <QFileDialog>
#include <QStringList>

#include "ui/common/Dialogos.h"
#include "ui/common/Texto.h"

namespace qz::visores {

using qz::ui::AQString;

QStringList FiltrosQt(const std::string& filtro) {
  QStringList partes = AQString(filtro).split(QLatin1Char('|'));
  QStringList filtros;
  for (qsizetype i = 0; i + 1 < partes.size(); i += 2) {
    QString descripcion = partes[i].trimmed();
    if (descripcion.isEmpty()) break;
    // The description's own pattern is replaced by the one that follows it.
    const qsizetype parentesis = descripcion.lastIndexOf(QLatin1Char('('));
    if (parentesis > 0 && descripcion.endsWith(QLatin1Char(')'))) descripcion = descripcion.left(parentesis).trimmed();
    QStringList patrones = partes[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString& p : patrones)
      if (p.trimmed() == QStringLiteral("*.*")) p = QStringLiteral("*");
    filtros << descripcion + QStringLiteral(" (") + patrones.join(QLatin1Char(' ')) + QLatin1Char(')');
  }
  return filtros;
}

std::optional<std::string> SeleccionaFicheroQt(const qz::formatos::PeticionFichero& peticion) {
  QFileDialog dialogo(qz::ui::VentanaPrincipal());
  dialogo.setObjectName(QStringLiteral("QFileDialog"));
  dialogo.setOption(QFileDialog::DontUseNativeDialog);
  dialogo.setAcceptMode(QFileDialog::AcceptOpen);
  dialogo.setFileMode(peticion.debeExistir ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  dialogo.setDirectory(QDir::current());
  const QStringList filtros = FiltrosQt(peticion.filtro);
  if (!filtros.isEmpty()) dialogo.setNameFilters(filtros);
  if (!peticion.nombreSugerido.empty()) dialogo.selectFile(AQString(peticion.nombreSugerido));
  if (qz::ui::EjecutaModal(dialogo) != QDialog::Accepted) return std::nullopt;
  const QStringList elegidos = dialogo.selectedFiles();
  if (elegidos.isEmpty()) return std::nullopt;
  return qz::ui::RutaDeQString(elegidos.front());
}

SelectorFicheroQt::SelectorFicheroQt()
    : anterior_(qz::formatos::InstalaSelectorFichero(&SeleccionaFicheroQt)) {}

SelectorFicheroQt::~SelectorFicheroQt() { qz::formatos::InstalaSelectorFichero(anterior_); }

}  // namespace qz::visores
