// About boxes. Each program describes its box as its template does: a
// caption, a size and positions in dialog units, lines of text with their
// control ids, and one button that closes the box. The programs open it from
// an entry that stands for the Windows system menu's: the window's context
// menu, and F1.
#pragma once

#include <QDialog>
#include <QRect>
#include <QSize>

#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace qz::ui {

struct LineaAcercaDe {
  int id;             // objectName "c<id>"
  std::string texto;  // cp1252
  QRect posicion;     // dialog units
};

// A further button of an about box: its id (objectName "c<id>"), text
// (cp1252; empty for a picture button showing the resource `imagen`),
// position in dialog units and what it does.
struct BotonAcercaDe {
  int id;
  std::string texto;
  QRect posicion;
  std::function<void(QWidget* caja)> accion;
  int imagen = 0;
};

// The user program's button 1046, which opens the logo box (CDlgLogo) modally.
BotonAcercaDe BotonLogo(const QRect& posicion);

struct PlantillaAcercaDe {
  std::string titulo;  // cp1252, "Acerca de ..."
  QSize tamano;        // dialog units
  QRect icono;         // dialog units
  std::vector<LineaAcercaDe> lineas;
  int idBoton = 1;
  std::string textoBoton = "Aceptar";
  QRect boton;
  std::vector<BotonAcercaDe> botones;
};

class CAboutDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CAboutDlg(const PlantillaAcercaDe& plantilla, QWidget* padre = nullptr);
};

// The parts of a build date given as the compiler's __DATE__ ("Mmm dd yyyy"):
// the day as it stands there (a blank before a one-digit day), the
// three-letter month and the year.
struct FechaCompilacion {
  std::string dia;
  std::string mes;
  std::string anio;
};
FechaCompilacion PartesFechaCompilacion(const char* fecha);

// Adds the about entry (its text, cp1252; nothing when empty) to `ventana`:
// in its context menu and on F1. `muestra` runs the box.
void AnadeEntradaAcercaDe(QWidget* ventana, const std::string& texto, std::function<void()> muestra);

}  // namespace qz::ui
