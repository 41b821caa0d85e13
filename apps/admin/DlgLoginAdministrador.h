// The administrator's login: an alias of the profile store marked as
// administrator, one of its certificates found in the stores, valid, and
// whose key signs the login proof text (verified before the door opens).
#pragma once

#include <QDialog>

#include <string>

#include "core/profiles/PerfilesQZ.h"

class QLineEdit;

namespace qz::admin {

class CDlgLoginAdministrador : public QDialog, public CPerfilesQZ {
  Q_OBJECT
 public:
  explicit CDlgLoginAdministrador(QWidget* padre = nullptr);

  // The alias typed (cp1252), after OK the administrator's.
  const std::string& Alias() const { return alias_; }
  // The subject of the certificate whose signature opened the login.
  const std::string& SujetoFirmante() const { return sujeto_; }

 public slots:
  // The validation; the dialog ends with OK only when every step passes.
  void accept() override;

 private:
  QLineEdit* edicion_;
  std::string alias_;
  std::string sujeto_;
};

// Shows the login dialog through the dialog seam; on OK `alias` becomes
// the administrator's alias. Whether the dialog ended with OK.
bool IdentificaAdministrador(QWidget* padre, std::string& alias);

// True when the store holds a local user (types 0 and 3) marked as
// administrator; `ilegible` is set when the users' file exists but cannot
// be read, so nobody can tell.
bool HayAdministradorLocal(CPerfilesQZ& perfiles, bool& ilegible);

}  // namespace qz::admin
