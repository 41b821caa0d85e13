/*
 * Tells whether a network share is usable: its path is split into address and share, the pair is
 * looked up in the mount table, and the mount point found is probed under a time limit. The table
 * is read anew on each lookup, so nothing is cached. The only lasting state is the table's path,
 * guarded by a mutex.
 */
#include "platform/recursos.h"

#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

namespace qz::recursos {

namespace {

std::mutex& MutexTabla() {
  static std::mutex m;
  return m;
}

// Hold MutexTabla for as long as the returned reference is used.
std::string& RutaTabla() {
  static std::string ruta;
  return ruta;
}

std::string Minusculas(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

// Mount table fields escape blanks, tabs, newlines and backslashes as \ooo.
std::string DesEscapa(std::string_view campo) {
  std::string r;
  for (std::size_t i = 0; i < campo.size(); ++i) {
    // A backslash without three octal digits after it is kept as it stands. The first digit stops
    // at 3 so that the value fits a byte: \040 is 4 * 8 = 32, a blank.
    if (campo[i] == '\\' && i + 3 < campo.size()) {
      const char a = campo[i + 1], b = campo[i + 2], c = campo[i + 3];
      if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && c >= '0' && c <= '7') {
        r += static_cast<char>((a - '0') * 64 + (b - '0') * 8 + (c - '0'));
        i += 3;
        continue;
      }
    }
    r += campo[i];
  }
  return r;
}

// "//A/S" or "\\A\S" with any separators, lower case, no trailing separator.
std::string NormalizaFuente(std::string_view fuente) {
  std::string r = Minusculas(fuente);
  for (char& c : r)
    if (c == '\\') c = '/';
  while (r.size() > 2 && r.back() == '/') r.pop_back();
  return r;
}

}  // namespace

void PonTablaMontajes(std::string ruta) {
  std::lock_guard<std::mutex> l(MutexTabla());
  RutaTabla() = std::move(ruta);
}

std::string TablaMontajes() {
  std::lock_guard<std::mutex> l(MutexTabla());
  return RutaTabla().empty() ? std::string("/proc/self/mountinfo") : RutaTabla();
}

bool DivideRecurso(std::string_view ruta, std::string& servidor, std::string& recurso) {
  std::string r(ruta);
  for (char& c : r)
    if (c == '\\') c = '/';
  // The shortest share path is five characters, "//a/b".
  if (r.size() < 5 || r[0] != '/' || r[1] != '/') return false;
  const std::size_t barra = r.find('/', 2);
  if (barra == std::string::npos || barra == 2) return false;
  std::string s = r.substr(barra + 1);
  while (!s.empty() && s.back() == '/') s.pop_back();
  // A deeper path such as "//a/b/c" is refused; the outputs are written only once every check has
  // passed.
  if (s.empty() || s.find('/') != std::string::npos) return false;
  servidor = r.substr(2, barra - 2);
  recurso = s;
  return true;
}

std::optional<std::string> PuntoMontaje(std::string_view servidor, std::string_view recurso) {
  if (servidor.empty() || recurso.empty()) return std::nullopt;
  const std::string buscada = NormalizaFuente("//" + std::string(servidor) + "/" + std::string(recurso));
  std::ifstream tabla(TablaMontajes());
  std::string linea;
  while (std::getline(tabla, linea)) {
    // id parent major:minor root mount-point options [optional...] - type source super-options
    std::istringstream campos(linea);
    std::vector<std::string> c;
    for (std::string campo; campos >> campo;) c.push_back(campo);
    // The optional fields vary in number, so the "-" is searched for from index 6 on, which leaves
    // 0 free to mean not found.
    std::size_t guion = 0;
    for (std::size_t i = 6; i < c.size(); ++i)
      if (c[i] == "-") {
        guion = i;
        break;
      }
    if (guion == 0 || guion + 2 >= c.size()) continue;
    // Fields are unescaped only after the split, or a blank in a name would break it in two. The
    // first matching line wins.
    if (NormalizaFuente(DesEscapa(c[guion + 2])) == buscada) return DesEscapa(c[4]);
  }
  return std::nullopt;
}

bool RespondeATiempo(const std::string& directorio, std::chrono::milliseconds limite) {
  struct Estado {
    std::mutex m;
    std::condition_variable cv;
    bool hecho = false;
    bool responde = false;
  };
  // Shared with the thread, which may outlive this call after a timeout; locals captured by
  // reference would be gone by then.
  auto estado = std::make_shared<Estado>();
  std::thread([estado, directorio] {
    struct stat st{};
    const bool ok = ::stat(directorio.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
                    ::access(directorio.c_str(), R_OK | X_OK) == 0;
    // Locked only after the file system calls, so a hung one never holds the mutex the caller
    // waits with.
    std::lock_guard<std::mutex> l(estado->m);
    estado->hecho = true;
    estado->responde = ok;
    estado->cv.notify_all();
  }).detach();
  std::unique_lock<std::mutex> l(estado->m);
  // The predicate covers a thread that finished before the wait began, and spurious wakeups; on a
  // timeout hecho is still false, and so is the result.
  estado->cv.wait_for(l, limite, [&] { return estado->hecho; });
  return estado->hecho && estado->responde;
}

int EstaConectado(std::string_view rutaRecurso) {
  std::string servidor, recurso;
  if (!DivideRecurso(rutaRecurso, servidor, recurso)) return 0;
  const auto punto = PuntoMontaje(servidor, recurso);
  return punto && RespondeATiempo(*punto) ? 1 : 0;
}

}  // namespace qz::recursos
