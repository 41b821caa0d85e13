// The window of VisorHuellas: the files of the directory with their hashes
// and how each compares with the list; "Aceptar" (c1) accepts them and
// writes the list when there is none, "Cancelar" (c2, "Cerrar" when only
// showing) closes without accepting. The hashes are computed on a worker;
// the buttons wait for it.
#pragma once

#include <QDialog>

#include <memory>
#include <thread>

#include "apps/viewers/VisorHuellas/ModeloHuellas.h"

class QLabel;
class QPushButton;

namespace qz::ui {
class TablaMarcada;
}

namespace qz::huellas {

class ModeloTablaHuellas;

class VentanaHuellas : public QDialog {
 public:
  VentanaHuellas(const Argumentos& argumentos, QWidget* padre = nullptr);
  ~VentanaHuellas() override;

  // True once the worker has delivered the files.
  bool Cargada() const { return cargada_; }
  // True when the directory or the list could not be read (the user has
  // been told).
  bool FalloCarga() const { return fallo_; }
  const ModeloHuellas& Modelo() const { return *modelo_; }

 private:
  void Carga(std::unique_ptr<ModeloHuellas> modelo, bool bien, const std::string& error);
  void Aceptar();

  Argumentos argumentos_;
  std::unique_ptr<ModeloHuellas> modelo_;
  std::unique_ptr<ModeloTablaHuellas> tabla_;  // shown by vista_
  qz::ui::TablaMarcada* vista_ = nullptr;
  QLabel* resumen_ = nullptr;
  QPushButton* aceptar_ = nullptr;
  bool cargada_ = false;
  bool fallo_ = false;
  std::jthread trabajo_;
};

}  // namespace qz::huellas
