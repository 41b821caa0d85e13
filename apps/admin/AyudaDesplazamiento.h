// Scrolling of the administrator's tall dialogs: CAyudaDesplazamiento keeps
// a window's scroll bars consistent with the size of its content and of the
// window, and scrolls the content when the bar, the wheel or a resize asks
// for it. It knows no toolkit: the window it serves is reached through
// VentanaDesplazable (PanelDesplazable.h is the Qt one).
#pragma once

namespace qz::admin {

enum class Barra { Horizontal, Vertical };

// What the helper needs of the window it scrolls.
class VentanaDesplazable {
 public:
  virtual ~VentanaDesplazable() = default;
  // The window's usable size, measured as if no scroll bar were shown.
  virtual void AreaUtil(int& ancho, int& alto) const = 0;
  // The bar's current position.
  virtual int PosicionBarra(Barra barra) const = 0;
  // Sets the bar: range minimo..maximo (maximo = content size - 1), page
  // and position, in the platform's scroll-bar terms.
  virtual void PonBarra(Barra barra, int minimo, int maximo, int pagina, int posicion) = 0;
  // Sets only the bar's position.
  virtual void PonPosicionBarra(Barra barra, int posicion) = 0;
  // Moves the content by (dx, dy) pixels.
  virtual void DesplazaContenido(int dx, int dy) = 0;
  // The thumb's position while the user drags it.
  virtual int PosicionArrastre(Barra barra) const = 0;
  // The wheel-lines setting of the system; -1 scrolls a page per notch.
  virtual int LineasRueda() const = 0;
  // True while the bar's range is empty (minimum equals maximum).
  virtual bool RangoVacio(Barra barra) const = 0;
};

class CAyudaDesplazamiento {
 public:
  // The codes of a vertical-scroll request.
  enum Codigo { LineaArriba, LineaAbajo, PaginaArriba, PaginaAbajo, PosicionPulgar, ArrastrePulgar, Otro };
  static constexpr int kPixelesLinea = 60;
  static constexpr int kDeltaMuesca = 120;

  void AsociaVentana(VentanaDesplazable* ventana) { ventana_ = ventana; }
  void PonTamanoContenido(int ancho, int alto);
  void OnVScroll(Codigo codigo);
  // True when it scrolled or tried to, false when there is nothing to scroll.
  bool OnMouseWheel(int delta);
  void OnSize();
  int DamePosicionArrastre(Barra barra) const;

  int PaginaVertical() const { return paginaV_; }
  int PosicionVertical() const { return posicionV_; }
  int AltoContenido() const { return altoContenido_; }

 private:
  void ActualizaBarras();
  // Recomputes one bar for window size w, content size c; returns the shift.
  int ActualizaBarra(Barra barra, int w, int c, int& pagina, int& posicion);

  VentanaDesplazable* ventana_ = nullptr;
  int paginaH_ = 0;
  int paginaV_ = 0;
  int anchoContenido_ = 0;
  int altoContenido_ = 0;
  int posicionH_ = 0;
  int posicionV_ = 0;
};

}  // namespace qz::admin
