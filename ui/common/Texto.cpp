#include "ui/common/Texto.h"

#include <QFile>

#include "platform/texto.h"

namespace qz::ui {

QString AQString(std::string_view cp1252) {
  const std::string utf8 = qz::texto::Cp1252AUtf8(cp1252);
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string DeQString(const QString& texto) {
  const QByteArray utf8 = texto.toUtf8();
  return qz::texto::Utf8ACp1252(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

QString RutaAQString(std::string_view ruta) {
  return QFile::decodeName(QByteArray(ruta.data(), static_cast<qsizetype>(ruta.size())));
}

std::string RutaDeQString(const QString& ruta) { return QFile::encodeName(ruta).toStdString(); }

}  // namespace qz::ui
