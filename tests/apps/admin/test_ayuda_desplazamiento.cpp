// The scrolling helper of the administrator's tall dialogs, on a window
// that records what it is told, and its Qt panel.
#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include "apps/admin/AyudaDesplazamiento.h"
#include "apps/admin/PanelDesplazable.h"

namespace qz::admin {
namespace {

// A window of a given size whose content moves as it is told.
class VentanaPrueba : public VentanaDesplazable {
 public:
  int ancho = 500, alto = 400;
  // The last state given to the vertical bar; the cases compare these values with the expected
  // ones.
  int minimo = 0, maximo = 0, pagina = 0, posicion = 0;
  int arrastre = 0;
  int lineas = 3;
  int contenidoY = 0;  // where the content's top is, relative to the window

  void AreaUtil(int& w, int& h) const override { w = ancho, h = alto; }
  int PosicionBarra(Barra b) const override { return b == Barra::Vertical ? posicion : 0; }
  // Horizontal calls are dropped, so the recorded numbers belong to the vertical bar alone.
  void PonBarra(Barra b, int mn, int mx, int p, int s) override {
    if (b != Barra::Vertical) return;
    minimo = mn, maximo = mx, pagina = p, posicion = s;
  }
  void PonPosicionBarra(Barra b, int s) override {
    if (b == Barra::Vertical) posicion = s;
  }
  // The helper sends differences, not positions. Their sum must end as the bar's position with its
  // sign changed, or content and bar have drifted apart.
  void DesplazaContenido(int, int dy) override { contenidoY += dy; }
  int PosicionArrastre(Barra) const override { return arrastre; }
  int LineasRueda() const override { return lineas; }
  bool RangoVacio(Barra b) const override { return b != Barra::Vertical || minimo == maximo; }
};

// Each case has a new window and helper, so no position carries over.
TEST(AyudaDesplazamiento, BarraRuedaArrastreYCambioDeTamano) {
  struct Caso {
    const char* que;
    int altoContenido;
    std::function<void(CAyudaDesplazamiento&, VentanaPrueba&)> accion;
    int pagina, posicion, contenidoY, maximo;
  };
  // With content of 912 and a window of 400 the range ends at 911, the last pixel, but the
  // furthest position is 912 - 400 = 512. A line or a wheel notch moves 60 and a page 400, so
  // three pages down go to 400 and then stop at 512.
  const Caso casos[] = {
      {"contenido alto: barra de una página", 912, [](auto&, auto&) {}, 400, 0, 0, 911},
      {"una muesca de rueda baja 60", 912, [](auto& a, auto&) { EXPECT_TRUE(a.OnMouseWheel(120)==true); a.OnMouseWheel(-120); }, 400, 60, -60, 911},
      {"rueda con página por muesca", 912, [](auto& a, auto& v) { v.lineas = -1; a.OnMouseWheel(-120); }, 400, 400, -400, 911},
      {"dos muescas de golpe", 912, [](auto& a, auto&) { a.OnMouseWheel(-240); }, 400, 120, -120, 911},
      {"arriba del todo no sube", 912, [](auto& a, auto&) { a.OnVScroll(CAyudaDesplazamiento::LineaArriba); }, 400, 0, 0, 911},
      {"arrastre más allá del final: contenido menos página", 912,
       [](auto& a, auto& v) { v.arrastre = 5000; a.OnVScroll(CAyudaDesplazamiento::ArrastrePulgar); }, 400, 512, -512, 911},
      {"página abajo tres veces se para al final", 912,
       [](auto& a, auto&) { for (int i = 0; i < 3; ++i) a.OnVScroll(CAyudaDesplazamiento::PaginaAbajo); }, 400, 512, -512, 911},
      {"al agrandar la ventana la posición se reescala", 912,
       [](auto& a, auto& v) {
         a.OnVScroll(CAyudaDesplazamiento::PaginaAbajo);  // 400 of a 400 page
         v.alto = 600;
         a.OnSize();  // 400 * 600 / 400 = 600, then the end: 912 - 600
       }, 600, 312, -312, 911},
      {"una ventana más alta que el contenido quita la barra y lo devuelve arriba", 912,
       [](auto& a, auto& v) {
         a.OnVScroll(CAyudaDesplazamiento::LineaAbajo);
         v.alto = 1000;
         a.OnSize();
       }, 0, 0, 0, 0},
      {"contenido corto: sin barra", 300, [](auto& a, auto&) { EXPECT_FALSE(a.OnMouseWheel(-120)); }, 0, 0, 0, 0},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.que);
    VentanaPrueba v;
    CAyudaDesplazamiento a;
    // The window comes before the content size: the first case does nothing more and already
    // expects a bar with a page of 400.
    a.AsociaVentana(&v);
    a.PonTamanoContenido(0, c.altoContenido);
    c.accion(a, v);
    EXPECT_EQ(v.pagina, c.pagina);
    EXPECT_EQ(v.posicion, c.posicion);
    EXPECT_EQ(a.PosicionVertical(), c.posicion);
    EXPECT_EQ(v.contenidoY, c.contenidoY);
    EXPECT_EQ(v.maximo, c.maximo);
  }
}

// With no window attached there is nobody to ask for an area or to move, so each call must return
// quietly and the position stays 0.
TEST(AyudaDesplazamiento, SinVentanaNoHaceNada) {
  CAyudaDesplazamiento a;
  a.PonTamanoContenido(0, 912);
  a.OnVScroll(CAyudaDesplazamiento::LineaAbajo);
  a.OnSize();
  EXPECT_FALSE(a.OnMouseWheel(-120));
  EXPECT_EQ(a.PosicionVertical(), 0);
}

// The Qt panel: the bar's clicks, drags and the wheel move the content.
TEST(PanelDesplazable, LaBarraYLaRuedaMuevenElContenido) {
  PanelDesplazable panel;
  panel.resize(400, 300);
  panel.show();
  QScrollBar* barra = panel.BarraVertical();
  ASSERT_FALSE(barra->isHidden());
  // Qt's maximum is the last position that can be reached, 612, whereas the helper's range ends at
  // 911 and leaves the page to be taken off.
  EXPECT_EQ(barra->maximum(), 912 - 300);
  EXPECT_EQ(barra->pageStep(), 300);

  barra->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(panel.Contenido()->y(), -60);
  EXPECT_EQ(barra->value(), 60);

  // An angle of -120 is one notch towards the user, that is, downwards.
  QWheelEvent rueda(QPointF(10, 10), panel.mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&panel, &rueda);
  // The step follows the desktop's wheel setting: 3 lines give 60, 6 give 120, and fewer than 3
  // still give 60, because the whole division yields 0 and the maximum lifts it to 1.
  const int paso = 60 * std::max(1, QApplication::wheelScrollLines() / 3);
  EXPECT_EQ(panel.Contenido()->y(), -60 - paso);

  // Qt limits the 10000 to the bar's maximum, so the drag ends at 612.
  barra->setSliderPosition(10000);
  barra->triggerAction(QAbstractSlider::SliderMove);
  EXPECT_EQ(panel.Contenido()->y(), -(912 - 300));
  EXPECT_EQ(barra->value(), 912 - 300);

  panel.resize(400, 1000);
  // Lets the events left by the new size run before the bar is looked at.
  QApplication::processEvents();
  EXPECT_TRUE(barra->isHidden());
  EXPECT_EQ(panel.Contenido()->y(), 0);
}

}  // namespace
}  // namespace qz::admin
