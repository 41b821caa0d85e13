#include "ui/common/Sesion.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/texto.h"
#include "ui/common/Fuentes.h"
#include "ui/common/Mensajes.h"
#include "ui/common/Texto.h"

namespace qz::ui {

namespace {

std::string_view Variable(const char* nombre) {
  const char* v = std::getenv(nombre);
  return v != nullptr ? std::string_view(v) : std::string_view();
}

}  // namespace

std::string MotivoSinPantalla() {
  // The first platform of the list, without its options ("xcb:opcion").
  std::string_view plataforma = Variable("QT_QPA_PLATFORM");
  plataforma = plataforma.substr(0, plataforma.find_first_of(";:"));
  const bool x11 = !Variable("DISPLAY").empty();
  const bool wayland = !Variable("WAYLAND_DISPLAY").empty();
  if (plataforma == "offscreen" || plataforma == "minimal" || plataforma == "minimalegl")
    return "QT_QPA_PLATFORM=" + std::string(plataforma) + " no dibuja en ninguna";
  if (plataforma.starts_with("xcb") && !x11) return "QT_QPA_PLATFORM=xcb sin DISPLAY";
  if (plataforma.starts_with("wayland") && !wayland) return "QT_QPA_PLATFORM=wayland sin WAYLAND_DISPLAY";
  if (plataforma.empty() && !x11 && !wayland) return "ni DISPLAY ni WAYLAND_DISPLAY están definidas";
  return {};
}

bool HayPantalla() { return MotivoSinPantalla().empty(); }

int SalidaSinPantalla(const char* programa) {
  qz::texto::EscribeConsola(stderr, std::string(programa) + ": este modo muestra una ventana y no hay pantalla (" +
                                        MotivoSinPantalla() + ").\n");
  return 1;
}

void PreparaAplicacion() {
  RegistraSustitutosArial();
  // Qt's own texts in Spanish like every text of ours, whatever the user's
  // locale, and so what Qt words by the locale (month names, the kinds of
  // files). Numbers of ours never go through a locale. Without the
  // catalogue (package qt6-translations-l10n) Qt's texts stay in English
  // and the program works as ever.
  const QLocale espanol(QLocale::Spanish, QLocale::Spain);
  QLocale::setDefault(espanol);
  auto* traductor = new QTranslator(QCoreApplication::instance());
  if (traductor->load(espanol, QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QCoreApplication::installTranslator(traductor);
}

SesionGrafica::SesionGrafica(int argc, char** argv, const char* programa) : argc_(argc) {
  aplicacion_ = std::make_unique<QApplication>(argc_, argv);
  QApplication::setApplicationName(AQString(programa));
  PreparaAplicacion();
  sumidero_ = std::make_unique<SumideroCuadros>();
  anterior_ = InstalaSumideroMensajes(sumidero_.get());
}

SesionGrafica::~SesionGrafica() {
  InstalaSumideroMensajes(anterior_);
  sumidero_.reset();
  aplicacion_.reset();
}

}  // namespace qz::ui
