// The user dialog: alias, type, e-mail, administrator and automatic-signer
// flags, and up to three certificate identities (DN, issuer, serial
// number) taken from a file, from pasted text or from ExportaDN. It
// validates and hands its fields back; the record editing writes the user.
#pragma once

#include <QDialog>

#include <string>

#include "core/profiles/PerfilesQZ.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

namespace qz::admin {

// The pasted identities: what is typed is written to the hand-over file.
class CDlgPortapapeles : public QDialog {
  Q_OBJECT
 public:
  CDlgPortapapeles(std::string fichero, QWidget* padre = nullptr);
  QPlainTextEdit* Texto() const { return texto_; }
 public slots:
  void accept() override;

 private:
  std::string fichero_;
  QPlainTextEdit* texto_;
};

class CDlgUsuario : public QDialog, public CPerfilesQZ {
  Q_OBJECT
 public:
  // `aliasAdministrador`: the main view's logged-in alias, emptied when
  // this dialog takes the administrator flag from that user (may be null).
  explicit CDlgUsuario(QWidget* padre = nullptr, std::string* aliasAdministrador = nullptr);
  ~CDlgUsuario() override;

  int m_iNuevo = 0;
  std::string m_sAlias, m_sTipo, m_sEmail;
  int m_iAdministrador = 0, m_iFirmanteAutomatico = 0;
  t_Certificado m_Certificados[3] = {};
  int m_iNumCertificados = 0;

  int Ejecuta();
  // Reads a list of identities (three lines each: DN, issuer, serial
  // number; cp1252 or UTF-8) into the certificate list.
  void LeeFicheroDN(const std::string& ruta);
  // The hand-over file ExportaDN and the clipboard dialog write: "fdn.tmp"
  // in a directory of this dialog's own (mode 0700).
  const std::string& FicheroEntrega() const { return entrega_; }
  QTreeWidget* Lista() const { return lista_; }

 public slots:
  void accept() override;

 protected:
  bool eventFilter(QObject* objeto, QEvent* e) override;

 private:
  bool Lleno();
  void ReglaTipo();
  void Instalados();
  void Portapapeles();
  void Fichero();
  void Elimina();
  void AnadeFila(int posicion, const std::string& dn, const std::string& emisor, const std::string& serie);
  bool SerieAsociada(const std::string& serie) const;

  std::string* aliasAdministrador_;
  std::string directorio_;
  std::string entrega_;
  QLineEdit* alias_;
  QComboBox* tipo_;
  QLineEdit* email_;
  QTreeWidget* lista_;
  QPushButton *fich_, *port_, *inst_;
  QCheckBox *administrador_, *automatico_;
};

}  // namespace qz::admin
