// For tests whose programs run a post-enabling command. A command never
// runs as root: root's programs run it as the services' account. Run by
// root, this makes a temporary account that the test installation's
// registry names as that account (CuentaServicio), opens the installation's
// root for it to pass through, and gives it a directory of its own to
// write in; run by anyone else it does nothing (the installation's account
// is the runner, who runs the command itself).
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "platform/cuentaservicio.h"
#include "platform/registry.h"
#include "tests/support/colas_prueba.h"

namespace qz::prueba {

class CuentaServicioPrueba {
 public:
  // `raiz`: the test installation's root; the account's directory is made
  // inside it.
  explicit CuentaServicioPrueba(const std::string& raiz, const std::string& prefijo = "qzsrv")
      : salida_(raiz + "/cuenta-servicio") {
    ::mkdir(salida_.c_str(), 0700);
    if (::geteuid() != 0) return;
    cuenta_ = std::make_unique<CuentaTemporal>(prefijo);
    if (!cuenta_->Creada()) return;
    ::chmod(raiz.c_str(), 0711);
    if (::chown(salida_.c_str(), cuenta_->Uid(), cuenta_->Gid()) != 0) return;
    lista_ = qz::registro::EscribeCadena(qz::registro::kClaveQuillexQZ, qz::cuentaservicio::kValorCuenta,
                                         cuenta_->Nombre());
  }

  // False when root could not make the account (the test cannot go on).
  bool Lista() const { return ::geteuid() != 0 || lista_; }
  // The uid the command runs as.
  uid_t Uid() const { return cuenta_ ? cuenta_->Uid() : ::geteuid(); }
  // A directory the command may write.
  const std::string& Salida() const { return salida_; }

 private:
  std::string salida_;
  std::unique_ptr<CuentaTemporal> cuenta_;
  bool lista_ = false;
};

}  // namespace qz::prueba
