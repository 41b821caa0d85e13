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

// What tells one program's certificate choice from another's: the user
// workstation's is the default; the administrator's login passes
// FormaSeleccionAdministrador().
struct FormaSeleccion {
  std::string titulo = "Seleccione el certificado";
  std::string indicacion;  // the prompt above the list; none when empty
  int icono = 192;         // resource image, shown at 64 x 64
  int idIcono = 1066;      // the icon static's control id
  std::string sinSeleccion = "Seleccione un certificado de la lista.";
  bool botonVer = true;    // "Ver certificado" (1077)
  bool soloSerie = false;  // OK leaves only the serial number, Dn() stays empty
};

FormaSeleccion FormaSeleccionAdministrador();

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
                           const std::vector<std::string>& inutiles, QWidget* padre = nullptr,
                           const FormaSeleccion& forma = {});

  const std::string& Dn() const { return dn_; }
  const std::string& Serie() const { return serie_; }
  CListaGestionada* Lista() const { return lista_; }

  // What "Ver certificado" does with the selected row's DN and serial
  // number; the programs set CertificadosKR.h's MuestraCertificadoDN.
  std::function<void(const std::string& dn, const std::string& serie, QWidget* padre)> verCertificado;

 private:
  void Selecciona();
  void VerCertificado();

  FormaSeleccion forma_;
  CListaGestionada* lista_;
  CGestionLista gestion_;
  std::string dn_;
  std::string serie_;
};

}  // namespace qz::ui
