// The encryption-certificate exchange between two installations:
// - CDlgFirmaCifrado (receiving side): signs the list of reception
//   applications that must arrive encrypted with a local user's
//   certificate, into a .p7b sent to the other side;
// - CDlgCertificadoCifrado (sending side): reads that file, shows its
//   signer, stores the signer's certificate and turns encryption on, with
//   that certificate file, in the chosen emission applications.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

#include "core/profiles/PerfilesQZ.h"
#include "core/workflow/CertCifDes.h"
#include "ui/common/GestionLista.h"

class QLineEdit;
class QPushButton;

namespace qz::admin {

// The longest certificate path an application record holds.
inline constexpr std::size_t kMaxRutaCertificado = 259;

class CDlgFirmaCifrado : public QDialog, public qz::ui::CGestionLista, public CPerfilesQZ {
  Q_OBJECT
 public:
  explicit CDlgFirmaCifrado(QWidget* padre = nullptr);
  void AnadeAplicacion(const std::string& nombre) { aplicaciones_.push_back(nombre); }
  int Ejecuta();

  qz::ui::CListaGestionada* Recepcion() const { return recepcion_; }
  qz::ui::CListaGestionada* Cifradas() const { return cifradas_; }

 protected:
  void accept() override;
  bool eventFilter(QObject* objeto, QEvent* evento) override;

 private:
  void Anade();
  void Quita();

  std::vector<std::string> aplicaciones_;
  qz::ui::CListaGestionada* recepcion_;  // 1110
  qz::ui::CListaGestionada* cifradas_;   // 1109
  QPushButton* quitar_;                  // 1107 ">>"
  QPushButton* anadir_;                  // 1106 "<<"
  QLineEdit* ruta_;                      // 1093
};

class CDlgCertificadoCifrado : public QDialog, public qz::ui::CGestionLista, public CPerfilesQZ {
  Q_OBJECT
 public:
  explicit CDlgCertificadoCifrado(QWidget* padre = nullptr);
  void AnadeAplicacion(const std::string& nombre) { aplicaciones_.push_back(nombre); }
  int Ejecuta();

  qz::ui::CListaGestionada* Cifrar() const { return cifrar_; }
  qz::ui::CListaGestionada* Emision() const { return emision_; }

 protected:
  void accept() override;
  bool eventFilter(QObject* objeto, QEvent* evento) override;

 private:
  void ObtenerDatos();
  void Anade();
  void Suprime();
  // The signer's certificate is checked before it is taken: false when it
  // is not valid and the administrator does not want it anyway.
  bool FirmanteAceptado(const std::string& firma);

  CCertCifDes certificado_;
  std::vector<std::string> aplicaciones_;
  QPushButton* obtener_;                 // 1105
  QLineEdit* firma_;                     // 1095
  QPushButton* insertar_;                // IDOK
  QLineEdit* destino_;                   // 1098
  qz::ui::CListaGestionada* cifrar_;     // 1104
  qz::ui::CListaGestionada* emision_;    // 1103
  QPushButton* sup_;                     // 1102
  QPushButton* buscaFirma_;              // 1099
  QPushButton* buscaDestino_;            // 1100
  QPushButton* anadir_;                  // 1101
};

}  // namespace qz::admin
