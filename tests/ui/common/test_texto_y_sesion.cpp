// Text between cp1252 and Qt, and whether a program has a display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "ui/common/Sesion.h"
#include "ui/common/Texto.h"

using qz::ui::AQString;
using qz::ui::DeQString;

namespace {

// Checks the conversions between byte strings and Qt strings, then the display test. Each text
// case runs in both directions, and paths use a pair of functions of their own. Each display case
// builds an Entorno, which changes the process environment before the call and restores it at the
// end of the iteration, so no case sees the variables of the one before.
TEST(TextoQt, Cp1252ReachesQtAndComesBack) {
  struct Caso {
    std::string cp1252;
    QString qt;
  } casos[] = {
      {"Firmar", QStringLiteral("Firmar")},
      // The literals of our sources are cp1252 bytes.
      {"Visualizador genérico de documentos e imágenes", QStringLiteral("Visualizador genérico de documentos e imágenes")},
      {"\x80 \x8C\x9C \xD1\xF1 \xBA", QStringLiteral("€ Œœ Ññ º")},
      // The bytes cp1252 leaves undefined keep their C1 value, both ways.
      {"\x81\x8D\x8F\x90\x9D", QString::fromUtf16(u"\x81\x8D\x8F\x90\x9D")},
      {std::string("a\0b", 3), QString::fromUtf16(u"a\0b", 3)},
  };
  for (const Caso& c : casos) {
    EXPECT_EQ(AQString(c.cp1252), c.qt) << c.cp1252;
    EXPECT_EQ(DeQString(c.qt), c.cp1252) << c.cp1252;
  }
  // What cp1252 cannot hold becomes '?'.
  const QString sinCp1252 = QStringLiteral("漢字 ok");
  // Each of the two ideographs becomes one '?', while the space and "ok" pass unchanged.
  EXPECT_EQ(DeQString(sinCp1252), "?? ok");
}

TEST(TextoQt, PathsKeepTheFileSystemsBytes) {
  // A name as the file system holds it (UTF-8), not cp1252 text.
  const std::string ruta = "/datos/a\xC3\xB1o \xE2\x82\xAC.txt";
  EXPECT_EQ(qz::ui::RutaAQString(ruta), QString::fromUtf8(ruta.c_str()));
  EXPECT_EQ(qz::ui::RutaDeQString(qz::ui::RutaAQString(ruta)), ruta);
}

// Sets the three variables for its scope.
class Entorno {
 public:
  Entorno(const char* plataforma, const char* x11, const char* wayland) {
    Pon("QT_QPA_PLATFORM", plataforma);
    Pon("DISPLAY", x11);
    Pon("WAYLAND_DISPLAY", wayland);
  }
  ~Entorno() {
    for (auto& [nombre, valor] : antes_) {
      if (valor) ::setenv(nombre, valor->c_str(), 1);
      else ::unsetenv(nombre);
    }
  }

 private:
  void Pon(const char* nombre, const char* valor) {
    const char* v = std::getenv(nombre);
    // The value is copied because a later setenv may invalidate getenv's pointer. nullopt records
    // a variable that was unset, so the destructor removes it instead of leaving it empty.
    antes_.push_back({nombre, v ? std::optional<std::string>(v) : std::nullopt});
    // Null removes the variable and "" sets it empty; the table has a case for each.
    if (valor) ::setenv(nombre, valor, 1);
    else ::unsetenv(nombre);
  }
  std::vector<std::pair<const char*, std::optional<std::string>>> antes_;
};

TEST(Pantalla, ADisplayIsOneAPersonCanSee) {
  struct Caso {
    const char* plataforma;
    const char* x11;
    const char* wayland;
    // A named platform decides which variable counts: "xcb" with only Wayland set gives false,
    // "wayland;xcb" gives true because one usable entry is enough, and "vnc" needs neither
    // variable.
    bool hay;
  } casos[] = {
      {nullptr, nullptr, nullptr, false},
      {nullptr, ":0", nullptr, true},
      {nullptr, nullptr, "wayland-0", true},
      {"", "", "", false},
      {"offscreen", ":0", "wayland-0", false},
      {"minimal", ":0", nullptr, false},
      {"xcb", nullptr, "wayland-0", false},
      {"xcb:nograb", ":1", nullptr, true},
      {"wayland", ":0", nullptr, false},
      {"wayland;xcb", nullptr, "wayland-0", true},
      {"vnc", nullptr, nullptr, true},
  };
  for (const Caso& c : casos) {
    Entorno entorno(c.plataforma, c.x11, c.wayland);
    SCOPED_TRACE(std::string(c.plataforma ? c.plataforma : "-") + " " + (c.x11 ? c.x11 : "-") + " " +
                 (c.wayland ? c.wayland : "-"));
    EXPECT_EQ(qz::ui::HayPantalla(), c.hay);
    // The reason must be empty exactly when there is a display.
    EXPECT_EQ(qz::ui::MotivoSinPantalla().empty(), c.hay);
  }
}

}  // namespace
