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

QString NombreAQString(std::string_view nombre) { return AQString(qz::texto::NombreMostrable(nombre)); }

QString RutaAQString(std::string_view ruta) {
  if (qz::texto::EsUtf8Valido(ruta))
    return QFile::decodeName(QByteArray(ruta.data(), static_cast<qsizetype>(ruta.size())));
  // A byte that is no part of UTF-8 comes from a cp1252 name (a directory
  // named after an application, "ABÑ"): shown as that character, not as a
  // replacement mark. The UTF-8 around it stays as it is.
  QString r;
  std::size_t i = 0;
  while (i < ruta.size()) {
    const auto b = static_cast<unsigned char>(ruta[i]);
    const std::size_t n = b < 0x80 ? 1 : b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3
                                          : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
    if (n > 0 && i + n <= ruta.size() && qz::texto::EsUtf8Valido(ruta.substr(i, n))) {
      r += QString::fromUtf8(ruta.data() + i, static_cast<qsizetype>(n));
      i += n;
    } else {
      r += AQString(ruta.substr(i, 1));
      ++i;
    }
  }
  return r;
}

std::string RutaDeQString(const QString& ruta) { return QFile::encodeName(ruta).toStdString(); }

}  // namespace qz::ui
