// The choice among a user's certificates: list 1017 with the DN, issuer and
// serial number of each (rows of unusable certificates in red), "Ver
// certificado" (1077), "Seleccionar" (OK) and "Cancelar". On OK the chosen
// row's DN and serial number are left in Dn() and Serie().
#pragma once

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

#include "ui/common/GestionLista.h"

namespace qz::ui {

inline constexpr unsigned kColorCertificadoInutil = 0xC51D34;  // RGB(197,29,52)

struct CertificadoUsuario {
  std::string dn;
  std::string emisor;
  std::string serie;
};

class CDlgSeleccionCertificado : public QDialog {
  Q_OBJECT

 public:
  // `inutiles` holds "<issuer>***<serial>" for each unusable certificate.
  CDlgSeleccionCertificado(const std::vector<CertificadoUsuario>& certificados,
                           const std::vector<std::string>& inutiles, QWidget* padre = nullptr);

  const std::string& Dn() const { return dn_; }
  const std::string& Serie() const { return serie_; }
  CListaGestionada* Lista() const { return lista_; }

  // What "Ver certificado" does with the selected row's DN and serial
  // number; the programs set CertificadosKR.h's MuestraCertificadoDN.
  std::function<void(const std::string& dn, const std::string& serie, QWidget* padre)> verCertificado;

 private:
  void Selecciona();
  void VerCertificado();

  CListaGestionada* lista_;
  CGestionLista gestion_;
  std::string dn_;
  std::string serie_;
};

}  // namespace qz::ui
