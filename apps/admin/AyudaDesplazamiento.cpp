/*
 * Keeps page and position for each axis, and tells the window how to set its bars and how far to
 * move its content. Size changes recompute both bars, while wheel notches become line or page
 * requests that go through OnVScroll and share its limits. The window must be attached first;
 * until then requests do nothing.
 */
#include "apps/admin/AyudaDesplazamiento.h"

#include <algorithm>
#include <cstdlib>

namespace qz::admin {

void CAyudaDesplazamiento::PonTamanoContenido(int ancho, int alto) {
  anchoContenido_ = ancho;
  altoContenido_ = alto;
  if (ventana_) ActualizaBarras();
}

void CAyudaDesplazamiento::OnSize() {
  if (ventana_) ActualizaBarras();
}

int CAyudaDesplazamiento::DamePosicionArrastre(Barra barra) const {
  return ventana_ ? ventana_->PosicionArrastre(barra) : 0;
}

void CAyudaDesplazamiento::ActualizaBarras() {
  int w = 0, h = 0;
  ventana_->AreaUtil(w, h);
  const int dx = ActualizaBarra(Barra::Horizontal, w, anchoContenido_, paginaH_, posicionH_);
  const int dy = ActualizaBarra(Barra::Vertical, h, altoContenido_, paginaV_, posicionV_);
  if (dx != 0 || dy != 0) ventana_->DesplazaContenido(dx, dy);
}

int CAyudaDesplazamiento::ActualizaBarra(Barra barra, int w, int c, int& p, int& s) {
  int d = 0;
  int m = 0;
  if (w < c) {
    // With content 1000, old page 500, position 250 and new size 400, the position becomes 250 *
    // 400 / 500 = 200. The limit is 1000 - 400 = 600, so it stands, and a bar still at 250 gives a
    // shift of 50. The long long product avoids overflow.
    m = c - 1;
    // Keep the same part of the content at the top, scaled to the new page.
    if (p > 0 && s > 0) s = static_cast<int>(static_cast<long long>(s) * w / p);
    p = w;
    // The last position shows the content's end at the window's bottom: the
    // same limit the scroll requests keep.
    s = std::min(s, c - p);
    d = ventana_->PosicionBarra(barra) - s;
  } else {
    p = 0;
    s = 0;
    d = ventana_->PosicionBarra(barra);
  }
  ventana_->PonBarra(barra, 0, m, p, s);
  return d;
}

void CAyudaDesplazamiento::OnVScroll(Codigo codigo) {
  if (!ventana_) return;
  int paso = 0;
  switch (codigo) {
    case LineaArriba: paso = -kPixelesLinea; break;
    case LineaAbajo: paso = kPixelesLinea; break;
    case PaginaArriba: paso = -paginaV_; break;
    case PaginaAbajo: paso = paginaV_; break;
    case PosicionPulgar:
    case ArrastrePulgar: paso = DamePosicionArrastre(Barra::Vertical) - posicionV_; break;
    case Otro: return;
  }
  // The step is cut so that the position stays between 0 and this limit; a step cut to nothing
  // leaves the window untouched.
  const int limite = altoContenido_ - paginaV_;
  if (posicionV_ + paso < 0) paso = -posicionV_;
  if (posicionV_ + paso > limite) paso = limite - posicionV_;
  if (paso == 0) return;
  posicionV_ += paso;
  ventana_->PonPosicionBarra(Barra::Vertical, posicionV_);
  // The content moves against the scroll: going down 60 pixels shifts it by -60.
  ventana_->DesplazaContenido(0, -paso);
}

bool CAyudaDesplazamiento::OnMouseWheel(int delta) {
  if (!ventana_ || ventana_->RangoVacio(Barra::Vertical)) return false;
  const int lineas = ventana_->LineasRueda();
  if (lineas == -1) {
    OnVScroll(delta > 0 ? PaginaArriba : PaginaAbajo);
    return true;
  }
  // At 3 lines per notch, a delta of 120 gives one line step; at 6 it gives two. A delta below a
  // full notch divides to 0 and is raised to one step.
  const int n = std::max(1, std::abs(delta) / kDeltaMuesca * lineas / 3);
  for (int i = 0; i < n; ++i) OnVScroll(delta > 0 ? LineaArriba : LineaAbajo);
  return true;
}

}  // namespace qz::admin
