// Where the files of an application lie: the path resolvers and the rule
// that moves every directory of an application to its sending directory
// once its files have been moved there.
#include <sys/stat.h>

#include "core/profiles/Ayudas.h"
#include "core/workflow/AyudasFlujo.h"
#include "core/workflow/FicherosAplicacionQZ.h"
#include "platform/ficheros.h"

namespace {

using qz::flujo::detalle::EsSeparador;
using qz::flujo::detalle::HabilitacionEn;
using qz::flujo::detalle::HayFicheroVisible;
using qz::flujo::detalle::SinSeparadorFinal;
using qz::perfiles::Texto;

// Otro is something that exists but is neither, such as a FIFO or a device.
enum class Tipo { NoExiste, Directorio, Fichero, Otro };

// stat follows links, so a link to a directory counts as Directorio. Every stat failure gives
// NoExiste, a denied permission included.
Tipo TipoDe(std::string_view ruta) {
  struct stat st;
  if (ruta.empty() || ::stat(std::string(ruta).c_str(), &st) != 0) return Tipo::NoExiste;
  if (S_ISDIR(st.st_mode)) return Tipo::Directorio;
  if (S_ISREG(st.st_mode)) return Tipo::Fichero;
  return Tipo::Otro;
}

// The directory part of a path (what the C runtime's path splitter gives as
// drive and directory) without its trailing separator; a root keeps it.
std::string_view ParteDirectorio(std::string_view ruta) {
  // "/a/b" gives "/a", "/a" gives "/", and a bare name gives an empty view.
  const std::size_t p = ruta.find_last_of("/\\");
  if (p == std::string_view::npos) return {};
  if (p == 0) return ruta.substr(0, 1);
  return ruta.substr(0, p);
}

bool EsEmision(const t_Aplicacion& a) { return a.iSentido == qz::flujo::kSentidoEmision; }

bool ModoEnvioDeUnoATres(int modo) { return modo >= 1 && modo <= 3; }

// An emission application that sends something to a sending directory.
bool EnviaADirectorio(const t_Aplicacion& a) {
  return EsEmision(a) && a.szDirEnvio[0] != '\0' && a.iModoEnvio != 0;
}

std::string TodosEn(std::string_view directorio) { return qz::ficheros::UneRuta(directorio, "*.*"); }

}  // namespace

// A backslash counts only when there is no slash at all: "C:\d\a.txt" gives "a.txt", but "a/b\c"
// gives "b\c". The view points into `ruta`, which must outlive it.
std::string_view CFicherosAplicacionQZ::NombreFichero(std::string_view ruta) {
  std::size_t p = ruta.rfind('/');
  if (p == std::string_view::npos) p = ruta.rfind('\\');
  return p == std::string_view::npos ? ruta : ruta.substr(p + 1);
}

// A name without a dot comes back whole: "LEEME" gives "LEEME", "a.tar.gz" gives "gz" and "a."
// gives an empty view.
std::string_view CFicherosAplicacionQZ::ExtensionFichero(std::string_view nombre) {
  const std::size_t p = nombre.rfind('.');
  return p == std::string_view::npos ? nombre : nombre.substr(p + 1);
}

// Looks for the backslash first, the reverse of NombreFichero, and keeps the separator: "/a/b.txt"
// gives "/a/". Without a separator it returns 0 and leaves `directorio` untouched.
int CFicherosAplicacionQZ::DirectorioDatos(std::string_view ruta, std::string& directorio) {
  std::size_t p = ruta.rfind('\\');
  if (p == std::string_view::npos) p = ruta.rfind('/');
  if (p == std::string_view::npos) return 0;
  directorio = std::string(ruta.substr(0, p + 1));
  return 1;
}

int CFicherosAplicacionQZ::ExisteFichero(std::string_view ruta) {
  return qz::flujo::detalle::ExisteEnAplicacion(std::string(ruta)) ? 1 : 0;
}

// True when the path itself exists and is not a directory; the contents of a directory are not
// looked at.
bool CFicherosAplicacionQZ::DirectorioTieneFicheros(std::string_view ruta) {
  const Tipo t = TipoDe(ruta);
  return t != Tipo::NoExiste && t != Tipo::Directorio;
}

// Gives an existing directory itself, the parent of an existing file, and otherwise the path
// exactly as it came.
std::string CFicherosAplicacionQZ::DirectorioPath(std::string_view ruta) {
  std::string_view b = SinSeparadorFinal(ruta);
  Tipo t = TipoDe(b);
  if (t == Tipo::NoExiste && b.find('*') != std::string_view::npos) {
    // Climb out of the mask: C:\d\*.txt gives C:\d, a drive or the root
    // keeps its separator (C:\*.txt gives C:\, /*.txt gives /).
    for (;;) {
      const std::size_t p = b.find_last_of("/\\");
      if (p == std::string_view::npos) return std::string(ruta);
      const std::string_view arriba = (p == 0 || b[p - 1] == ':') ? b.substr(0, p + 1) : b.substr(0, p);
      // No step up was possible; going on would loop for ever.
      if (arriba == b) return std::string(ruta);
      b = arriba;
      t = TipoDe(b);
      if (t != Tipo::NoExiste || b.find('*') == std::string_view::npos) break;
    }
  }
  switch (t) {
    case Tipo::Directorio: return std::string(b);
    case Tipo::NoExiste: return std::string(ruta);
    default: {
      const std::size_t p = b.find_last_of("/\\");
      if (p == std::string_view::npos) return std::string(ruta);
      return std::string(ParteDirectorio(b));
    }
  }
}

// Returns the length of the result, so 0 stands for null and for an empty path; only null leaves
// `directorio` untouched.
int CFicherosAplicacionQZ::DirectorioPathNue(const char* ruta, std::string& directorio) {
  if (ruta == nullptr) return 0;
  directorio = DirectorioPath(ruta);
  return static_cast<int>(directorio.size());
}

std::string CFicherosAplicacionQZ::DirectorioPathDefinitivo(std::string_view ruta) {
  const std::string_view p = SinSeparadorFinal(ruta);
  switch (TipoDe(p)) {
    case Tipo::Directorio: return std::string(p);
    case Tipo::Fichero: return std::string(ParteDirectorio(p));
    case Tipo::Otro: return {};
    case Tipo::NoExiste: break;
  }
  const std::string_view arriba = ParteDirectorio(p);
  switch (TipoDe(arriba)) {
    case Tipo::Directorio: return std::string(arriba);
    case Tipo::NoExiste: return std::string(p);
    // The parent exists but is no directory, so nothing can lie under it.
    default: return {};
  }
}

// Needs both the data and a signature in the sending directory; data alone does not count as
// moved.
bool CFicherosAplicacionQZ::AplicacionEnDirEnvio(const t_Aplicacion& a) {
  if (!EnviaADirectorio(a)) return false;
  const std::string envio = DirectorioPathDefinitivo(Texto(a.szDirEnvio));
  if (!HayFicheroVisible(qz::ficheros::UneRuta(envio, NombreFichero(Texto(a.szDirDatos))))) return false;
  const char* mascara = EsModoFirmaXades(std::string(Texto(a.szModoFirma)).c_str()) ? "*.xsig" : "*.p7b";
  return HayFicheroVisible(qz::ficheros::UneRuta(envio, mascara));
}

// Fills the three paths in either case and returns 'E' for the sending directory or 'O' for the
// configured ones.
char CFicherosAplicacionQZ::DirectoriosAplicacion(const t_Aplicacion& a, std::string& datos, std::string& busqueda,
                                                  std::string& firmas) {
  if (!AplicacionEnDirEnvio(a)) {
    datos = DirectorioPathDefinitivo(Texto(a.szDirDatos));
    busqueda = std::string(SinSeparadorFinal(Texto(a.szDirDatos)));
    firmas = DirectorioPathDefinitivo(Texto(a.szDirFirmas));
    return 'O';
  }
  const std::string envio = DirectorioPathDefinitivo(Texto(a.szDirEnvio));
  datos = envio;
  busqueda = EsEmision(a) ? qz::ficheros::UneRuta(envio, NombreFichero(Texto(a.szDirDatos))) : TodosEn(envio);
  firmas = envio;
  return 'E';
}

// Returns a search mask over the sending directory once the files are there, else the configured
// data path as written. Without an enabling file, visible files are the proof; with one, the file
// itself, in the signatures or the sending directory.
std::string CFicherosAplicacionQZ::DameDirectorioDatos(const t_Aplicacion& a) {
  const std::string_view datos = Texto(a.szDirDatos);
  std::string envioResuelto;
  if (EnviaADirectorio(a)) {
    const std::string envio = DirectorioPath(Texto(a.szDirEnvio));
    if (a.iAttached == qz::flujo::kAttachedSinHabilitacion) {
      if (ModoEnvioDeUnoATres(a.iModoEnvio) && HayFicheroVisible(TodosEn(envio))) return TodosEn(envio);
    } else if (ExisteFichero(HabilitacionEn(Texto(a.szDirFirmas), a)) != 0 ||
               ExisteFichero(HabilitacionEn(Texto(a.szDirEnvio), a)) != 0) {
      envioResuelto = envio;
      if (ModoEnvioDeUnoATres(a.iModoEnvio) && TipoDe(envio) == Tipo::Directorio) return TodosEn(envio);
    }
  }
  // The resolved sending directory serves only when no data path is configured.
  if (datos.empty()) return envioResuelto;
  return std::string(datos);
}

// Only modes 2 and 3 move the signatures; mode 1 keeps the configured directory. The result is a
// "*.*" mask for an application without enabling file and a plain directory otherwise, so callers
// must accept both.
std::string CFicherosAplicacionQZ::DameDirectorioFirmas(const t_Aplicacion& a) {
  const std::string firmas(Texto(a.szDirFirmas));
  if (!EnviaADirectorio(a) || (a.iModoEnvio != 2 && a.iModoEnvio != 3)) return firmas;
  const std::string envio = DirectorioPath(Texto(a.szDirEnvio));
  if (a.iAttached == qz::flujo::kAttachedSinHabilitacion)
    return HayFicheroVisible(TodosEn(envio)) ? TodosEn(envio) : firmas;
  if (ExisteFichero(HabilitacionEn(Texto(a.szDirEnvio), a)) != 0 && TipoDe(envio) == Tipo::Directorio) return envio;
  return firmas;
}

namespace {

// 2 when the files lie in the resolved sending directory, else `no`.
int EnDirectorioEnvio(const t_Aplicacion& a, const std::string& envio, int no) {
  // `no` lets each caller choose its own negative answer: 0 for the data, 1 for the signatures.
  if (!EnviaADirectorio(a)) return no;
  if (a.iAttached == qz::flujo::kAttachedSinHabilitacion) return HayFicheroVisible(TodosEn(envio)) ? 2 : no;
  return CFicherosAplicacionQZ::ExisteFichero(HabilitacionEn(envio, a)) != 0 ? 2 : no;
}

}  // namespace

int CFicherosAplicacionQZ::DameDirectorioDatoos(const t_Aplicacion& a) {
  return EnDirectorioEnvio(a, DirectorioPathDefinitivo(Texto(a.szDirEnvio)), 0);
}

int CFicherosAplicacionQZ::DameDirectorioFirmaas(const t_Aplicacion& a) {
  std::string envio;
  // The temporary string supplies the terminator that the pointer parameter needs and lives until
  // the call ends.
  DirectorioPathNue(std::string(Texto(a.szDirEnvio)).c_str(), envio);
  return EnDirectorioEnvio(a, envio, 1);
}
