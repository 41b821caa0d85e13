/*
 * Keeps one selector for the whole process behind a mutex, and answers each request through a copy
 * of it.
 */
#include "formats/common/SelectorFicheros.h"

#include <mutex>
#include <utility>

namespace qz::formatos {

namespace {

std::mutex g_mutex;
SelectorFichero g_selector;

}  // namespace

SelectorFichero InstalaSelectorFichero(SelectorFichero selector) {
  std::lock_guard<std::mutex> bloqueo(g_mutex);
  return std::exchange(g_selector, std::move(selector));
}

std::optional<std::string> SeleccionaFichero(const PeticionFichero& peticion) {
  SelectorFichero selector;
  {
    // The lock ends before the selector runs, so one that waits on a dialog blocks no other
    // thread, and one that calls InstalaSelectorFichero does not deadlock.
    std::lock_guard<std::mutex> bloqueo(g_mutex);
    selector = g_selector;
  }
  if (!selector) return std::nullopt;
  return selector(peticion);
}

}  // namespace qz::formatos
