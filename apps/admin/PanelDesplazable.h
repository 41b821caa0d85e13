// The Qt side of CAyudaDesplazamiento: a panel whose content widget (the
// dialog's controls) is moved under a vertical scroll bar when the panel is
// lower than its content. The bar's clicks and drags, the
// mouse wheel (QApplication::wheelScrollLines) and resizes go to the helper.
#pragma once

#include <QWidget>

#include "apps/admin/AyudaDesplazamiento.h"

class QScrollBar;

namespace qz::admin {

class PanelDesplazable : public QWidget, private VentanaDesplazable {
  Q_OBJECT
 public:
  static constexpr int kAltoContenido = 912;

  explicit PanelDesplazable(QWidget* padre = nullptr, int altoContenido = kAltoContenido);

  // The widget the dialog puts its controls in.
  QWidget* Contenido() const { return contenido_; }
  // Fills `dialogo` with a panel (the dialog's whole area) and returns it.
  static PanelDesplazable* Instala(QWidget* dialogo);
  // Once the dialog's controls are laid out in Contenido(): the content is
  // as high as they need (nothing to scroll into below the buttons), and
  // the dialog opens `ancho` wide and as high as its content, but no higher
  // than the screen leaves room for, so that it is on the screen whole; on a
  // lower screen the content scrolls.
  void AjustaDialogo(int ancho);
  QScrollBar* BarraVertical() const { return barra_; }
  CAyudaDesplazamiento& Ayuda() { return ayuda_; }

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  bool eventFilter(QObject* objeto, QEvent* e) override;

 private:
  void AreaUtil(int& ancho, int& alto) const override;
  int PosicionBarra(Barra barra) const override;
  void PonBarra(Barra barra, int minimo, int maximo, int pagina, int posicion) override;
  void PonPosicionBarra(Barra barra, int posicion) override;
  void DesplazaContenido(int dx, int dy) override;
  int PosicionArrastre(Barra barra) const override;
  int LineasRueda() const override;
  bool RangoVacio(Barra barra) const override;
  void Accion(int accion);
  void ColocaContenido();

  QWidget* contenido_;
  QScrollBar* barra_;
  CAyudaDesplazamiento ayuda_;
  int altoContenido_;
};

}  // namespace qz::admin
