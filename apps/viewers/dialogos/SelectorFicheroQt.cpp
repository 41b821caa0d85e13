/*
 * Answers a file request of the format library with the GUI's chooser. The guard object swaps this
 * answer in and keeps the previous one to put back, so guards that overlap must end in reverse
 * order.
 */
#include "apps/viewers/dialogos/SelectorFicheroQt.h"

#include <unistd.h>

#include "platform/ficheros.h"
#include "ui/common/Dialogos.h"
#include "ui/common/SeleccionaFichero.h"

namespace qz::visores {

std::optional<std::string> SeleccionaFicheroQt(const qz::formatos::PeticionFichero& peticion) {
  qz::ui::PeticionSeleccion p;
  // Without a current directory the chooser starts from ".".
  const std::string directorio = qz::ficheros::DirectorioActual().value_or(".");
  // The name proposed, in the current directory (or the directory alone).
  p.inicial = peticion.nombreSugerido.empty() ? directorio + "/"
                                              : qz::ficheros::UneRuta(directorio, peticion.nombreSugerido);
  p.filtro = peticion.filtro;
  // Saving is tested first, so debeExistir has no effect on a save request.
  p.modo = peticion.guardar        ? qz::ui::ModoSeleccion::Guardar
           : peticion.debeExistir ? qz::ui::ModoSeleccion::AbrirExistente
                                  : qz::ui::ModoSeleccion::Abrir;
  p.admite = peticion.admite;
  return qz::ui::EligeFichero(p, qz::ui::VentanaPrincipal());
}

SelectorFicheroQt::SelectorFicheroQt()
    : anterior_(qz::formatos::InstalaSelectorFichero(&SeleccionaFicheroQt)) {}

SelectorFicheroQt::~SelectorFicheroQt() { qz::formatos::InstalaSelectorFichero(anterior_); }

}  // namespace qz::visores
