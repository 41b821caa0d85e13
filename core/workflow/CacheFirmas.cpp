/*
 * Remembers for the whole process what earlier signature checks answered, in two maps behind one
 * mutex. A caller takes the marks of the data file and the signature file with MarcaDe, asks a
 * Busca function, and after a miss gives the fresh result and those marks to the matching Guarda
 * function. An entry whose files have changed is not removed; it stops matching and stays until it
 * is overwritten or VaciaCacheFirmas runs. The count of checks lies outside the maps and survives
 * that emptying.
 */
#include "core/workflow/CacheFirmas.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "core/profiles/RegistrosPerfiles.h"
#include "core/workflow/FicherosAplicacionQZ.h"
#include "platform/ficheros.h"

namespace qz::flujo::detalle {

namespace {

// Seconds between 1601-01-01 and 1970-01-01.
constexpr std::uint64_t kSegundos1601 = 11644473600ull;

// Both kinds of listing share this type: GuardaVerificacion leaves importe empty,
// GuardaListadoXades leaves each signer's serie empty.
struct Verificacion {
  MarcaFichero firma, datos;
  std::vector<FirmanteVerificado> firmantes;
  std::string importe;  // the amount line of a XAdES check
};

struct Caches {
  std::mutex cerrojo;
  std::unordered_map<std::string, t_EntradaCacheFirma> firmas;
  std::unordered_map<std::string, Verificacion> verificaciones;
};

Caches& LasCaches() {
  static Caches c;
  return c;
}

std::atomic<std::uint64_t> g_verificaciones{0};

// The zero byte after each of the first two parts keeps ("AB", "C") and ("A", "BC") apart. Without
// a third part the key still ends in a zero byte, so it differs from the "XAdES" key of the same
// two files.
std::string Clave(std::string_view a, std::string_view b, std::string_view c = {}) {
  std::string k;
  k.reserve(a.size() + b.size() + c.size() + 2);
  k.append(a).append(1, '\0').append(b).append(1, '\0').append(c);
  return k;
}

// Two missing files do not count as equal, so the cache gives no answer about a missing file.
bool Iguales(const MarcaFichero& a, const MarcaFichero& b) {
  return a.existe && b.existe && a.fecha == b.fecha && a.tamano == b.tamano;
}

// N is the size of the field itself, and the closing zero needs one byte of it: szUsuario[25]
// takes up to 24 bytes. A zero byte inside would cut the stored name short.
template <std::size_t N>
bool Cabe(const std::string& texto, const char (&)[N]) {
  return texto.size() < N && texto.find('\0') == std::string::npos;
}

}  // namespace

MarcaFichero MarcaDe(const std::string& ruta) {
  // Only a file of the application has a mark: a link or a FIFO put in
  // its place is a missing file.
  struct stat st {};
  // O_PATH needs no read permission on the file, and fstat on the descriptor describes the file
  // that was opened even if the name is replaced meanwhile.
  const int fd = qz::ficheros::AbreSinEnlaces(ruta, O_PATH);
  if (fd < 0) return {};
  const bool visto = ::fstat(fd, &st) == 0;
  ::close(fd);
  if (!visto) return {};
  MarcaFichero m;
  m.existe = true;
  // One second and 250 ns after 1970 give 11644473601 * 10000000 + 2 = 116444736010000002; what is
  // left below 100 ns is dropped.
  m.fecha = (static_cast<std::uint64_t>(st.st_mtim.tv_sec) + kSegundos1601) * 10000000ull +
            static_cast<std::uint64_t>(st.st_mtim.tv_nsec) / 100;
  m.tamano = static_cast<std::int64_t>(st.st_size);
  return m;
}

bool BuscaFirmaEnCache(const std::string& aplicacion, const std::string& usuario, const std::string& fichero,
                       const MarcaFichero& datos, const MarcaFichero& firma, int& resultado) {
  Caches& c = LasCaches();
  std::lock_guard<std::mutex> l(c.cerrojo);
  const auto it = c.firmas.find(Clave(aplicacion, usuario, fichero));
  if (it == c.firmas.end()) return false;
  const t_EntradaCacheFirma& e = it->second;
  // The entry keeps no existence flag, so true is filled in for it; the caller's own flag still
  // makes a missing file miss. On a miss resultado is left as it was.
  if (!Iguales(datos, {true, e.ftDatos, e.iTamanoDatos}) || !Iguales(firma, {true, e.ftFirma, e.iTamanoFirma}))
    return false;
  resultado = e.iResultado;
  return true;
}

void GuardaFirmaEnCache(const std::string& aplicacion, const std::string& usuario, const std::string& fichero,
                        const MarcaFichero& datos, const MarcaFichero& firma, int resultado) {
  t_EntradaCacheFirma e{};
  if (!Cabe(aplicacion, e.szAplicacion) || !Cabe(usuario, e.szUsuario) || !Cabe(fichero, e.szFichero)) return;
  qz::perfiles::PonTexto(e.szAplicacion, aplicacion);
  qz::perfiles::PonTexto(e.szUsuario, usuario);
  qz::perfiles::PonTexto(e.szFichero, fichero);
  e.ftDatos = datos.existe ? datos.fecha : 0;
  e.ftFirma = firma.existe ? firma.fecha : 0;
  e.iTamanoDatos = datos.tamano;
  e.iTamanoFirma = firma.tamano;
  e.iResultado = resultado;
  Caches& c = LasCaches();
  std::lock_guard<std::mutex> l(c.cerrojo);
  c.firmas.insert_or_assign(Clave(aplicacion, usuario, fichero), e);
}

bool BuscaVerificacion(const std::string& firma, const std::string& datos, const MarcaFichero& marcaFirma,
                       const MarcaFichero& marcaDatos, std::vector<FirmanteVerificado>& firmantes) {
  Caches& c = LasCaches();
  std::lock_guard<std::mutex> l(c.cerrojo);
  const auto it = c.verificaciones.find(Clave(firma, datos));
  if (it == c.verificaciones.end() || !Iguales(marcaFirma, it->second.firma) || !Iguales(marcaDatos, it->second.datos))
    return false;
  // Replaces the caller's list, whereas BuscaListadoXades appends to it.
  firmantes = it->second.firmantes;
  return true;
}

void GuardaVerificacion(const std::string& firma, const std::string& datos, const MarcaFichero& marcaFirma,
                        const MarcaFichero& marcaDatos, const std::vector<FirmanteVerificado>& firmantes) {
  Caches& c = LasCaches();
  std::lock_guard<std::mutex> l(c.cerrojo);
  c.verificaciones.insert_or_assign(Clave(firma, datos), Verificacion{marcaFirma, marcaDatos, firmantes, {}});
}

bool BuscaListadoXades(const std::string& firma, const std::string& datos, const MarcaFichero& marcaFirma,
                       const MarcaFichero& marcaDatos, std::vector<std::string>& sujetos, std::string& importe) {
  Caches& c = LasCaches();
  std::lock_guard<std::mutex> l(c.cerrojo);
  const auto it = c.verificaciones.find(Clave(firma, datos, "XAdES"));
  if (it == c.verificaciones.end() || !Iguales(marcaFirma, it->second.firma) || !Iguales(marcaDatos, it->second.datos))
    return false;
  for (const FirmanteVerificado& f : it->second.firmantes) sujetos.push_back(f.sujeto);
  importe = it->second.importe;
  return true;
}

void GuardaListadoXades(const std::string& firma, const std::string& datos, const MarcaFichero& marcaFirma,
                        const MarcaFichero& marcaDatos, const std::vector<std::string>& sujetos,
                        const std::string& importe) {
  Verificacion v{marcaFirma, marcaDatos, {}, importe};
  for (const std::string& s : sujetos) v.firmantes.push_back({s, ""});
  Caches& c = LasCaches();
  std::lock_guard<std::mutex> l(c.cerrojo);
  c.verificaciones.insert_or_assign(Clave(firma, datos, "XAdES"), std::move(v));
}

void VaciaCacheFirmas() {
  Caches& c = LasCaches();
  std::lock_guard<std::mutex> l(c.cerrojo);
  c.firmas.clear();
  c.verificaciones.clear();
}

// The addition is atomic, so threads lose no count; relaxed order says nothing about other data,
// such as whether an answer is already stored.
void CuentaVerificacion() { g_verificaciones.fetch_add(1, std::memory_order_relaxed); }

}  // namespace qz::flujo::detalle

void CFicherosAplicacionQZ::QZ_AUF_EliminaCache() { qz::flujo::detalle::VaciaCacheFirmas(); }

std::uint64_t qz::flujo::VerificacionesDeFirma() {
  return qz::flujo::detalle::g_verificaciones.load(std::memory_order_relaxed);
}
