// ActualizaPerfiles: brings the profile and configuration files of an
// installation written by an earlier version to the current layouts.
//
// Every replaced file is kept beside the new one with ".vsant" appended.
// Nothing is replaced until the whole new set is built: the copies are made
// first, the new files are written into a scratch directory, and only then
// is each one renamed into place. A run that stops before that point leaves
// the profiles exactly as they were.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/profiles/ParametrosConfiguracion.h"
#include "core/profiles/PerfilesAntiguos.h"
#include "core/profiles/PerfilesProvisionales.h"
#include "core/profiles/PerfilesQZ.h"
#include "core/profiles/RanurasPerfiles.h"
#include "platform/ficheros.h"
#include "platform/texto.h"
#include "tools/ActualizaPerfiles/ConversionPerfiles.h"

namespace {

using qz::actualiza::Version;
using qz::perfiles::ComoVector;
using qz::perfiles::Fichero;
using qz::perfiles::NombreFichero;
using qz::perfiles::PonTexto;
using qz::perfiles::Texto;
using qz::texto::FormatoC;

const char* const kUsuarios = NombreFichero(Fichero::Usuarios);
const char* const kAplicaciones = NombreFichero(Fichero::Aplicaciones);
const char* const kRelaciones = NombreFichero(Fichero::Relaciones);
const char* const kEnlaces = NombreFichero(Fichero::Quillex);
const char* const kCondiciones = NombreFichero(Fichero::Condiciones);
constexpr const char* kConfig = "config.cfg";
constexpr const char* kConexion = "cnx.cfg";
constexpr const char* kSufijo = ".vsant";
constexpr const char* kDirectorioProvisional = "ActualizaPerfiles.tmp";

constexpr int kTipoCualquiera = 2;
constexpr int kSentidoCualquiera = 11;

void Imprime(const std::string& texto) { qz::texto::EscribeConsola(stdout, texto); }

void Ayuda() {
  Imprime("Migra los perfiles de Quillex/QZ desde cualquier version a la actual.\n");
  Imprime("Modo de uso:\n");
  Imprime("\tActualizaPerfiles");
}

std::string RutaPerfil(CPerfilesQZ& perfiles, const std::string& nombre) {
  perfiles.ConstruyePath(nombre.c_str());
  return perfiles.m_szPath;
}

// --- Configuration files --------------------------------------------------

// Brings "config.cfg" (`general`) or "cnx.cfg" to the current version. A
// file that does not pass its check with the current key is read again with
// the earlier version's key and written anew; the file it replaces is kept
// as its ".vsant" copy first. The new file replaces the old one in one
// rename, so when the writing fails the old one is still in place and its
// copy goes again.
void ActualizaConfiguracion(CPerfilesQZ& perfiles, bool general) {
  CParametrosConfiguracion leida;
  auto lee = [&](bool anterior) {
    return general ? leida.LeeConfiguracionQZ(anterior) : leida.LeeConfiguracionConexQZ(anterior);
  };
  const std::string& leido = general ? leida.m_sFicheroConfiguracion : leida.m_sFicheroConexion;
  if (lee(false) != 0 && leida.m_bCtrlValido) {
    Imprime(FormatoC("El fichero \"%s\" no requiere actualizacion.\n", leido.c_str()));
    return;
  }
  lee(true);
  // Every value read goes into a fresh object, which writes them anew.
  CParametrosConfiguracion nueva = leida;

  const std::string destino = RutaPerfil(perfiles, general ? kConfig : kConexion);
  // An installation that still has only the older general file ("email.cfg")
  // is brought over from that file, which the new one replaces.
  const std::string origen = general && qz::ficheros::EsFichero(leido) ? leido : destino;
  const std::string copia = destino + kSufijo;
  const int e = qz::perfiles::CopiaNueva(origen, copia);
  if (e != 0) {
    Imprime(FormatoC("No se ha podido renombrar el fichero \"%s\". Causa: %s\n", origen.c_str(),
                     qz::texto::TextoErrno(e).c_str()));
    return;
  }
  Imprime(FormatoC("El fichero \"%s\" se ha renombrado a \"%s\".\n", origen.c_str(), copia.c_str()));
  if ((general ? nueva.GrabaConfiguracionQZ() : nueva.GrabaConfiguracionConexQZ()) != 0) {
    Imprime(FormatoC("Se ha actualizado el fichero \"%s\".\n", destino.c_str()));
    return;
  }
  Imprime(nueva.m_sMensaje + "\n");
  qz::ficheros::BorraFichero(copia);
}

// --- Profiles ---------------------------------------------------------------

bool SonActuales(CPerfilesQZ& perfiles) {
  t_Usuario filtroUsuario{};
  filtroUsuario.iTipo = kTipoCualquiera;
  t_Usuario* usuarios = nullptr;
  const int nUsuarios = perfiles.LeerUsuarios(&filtroUsuario, &usuarios);
  std::free(usuarios);
  t_Aplicacion filtroAplicacion{};
  filtroAplicacion.iSentido = kSentidoCualquiera;
  t_Aplicacion* aplicaciones = nullptr;
  const int nAplicaciones = perfiles.LeerAplicaciones(&filtroAplicacion, &aplicaciones);
  std::free(aplicaciones);
  return nUsuarios > 0 && nAplicaciones > 0;
}

// The size of a file, or -1 when it cannot be read.
long long Tamano(const std::string& ruta) {
  struct stat st {};
  return ::stat(ruta.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

std::string LineaCondicion(const t_Condicion& c, std::string_view usuarios) {
  return FormatoC("%s - %s - %d - %ld", std::string(Texto(c.szAplicacion)).c_str(), std::string(usuarios).c_str(),
                  static_cast<int>(c.iFirmas), static_cast<long>(c.iImporteMaximo));
}

class Migracion {
 public:
  explicit Migracion(CPerfilesQZ& perfiles) : perfiles_(perfiles) {}
  int Ejecuta();

 private:
  bool Renombra();
  // Takes away the copies this run made: nothing else has changed yet.
  int Abandona();
  bool DetectaVersion();
  void AvisaResto(const char* nombre, std::size_t registro);
  bool PreparaNuevos();
  bool MigraUsuarios();
  bool MigraAplicaciones();
  bool MigraRelaciones(const std::string& aplicacion);
  void TrataCondiciones(const t_Aplicacion& aplicacion);
  bool Coloca();
  bool Inserta(int resultado) {
    if (resultado == -3) fallo_ = true;
    return !fallo_;
  }

  CPerfilesQZ& perfiles_;
  std::vector<std::string> copias_;
  bool copiaEnlaces_ = false;
  bool copiaCondiciones_ = false;
  bool fallo_ = false;
  Version version_ = Version::V511;
  std::size_t registroAplicacion_ = qz::perfiles::kDiscoAplicacion510;
  std::vector<t_Aplicacion510> aplicaciones_;
  std::vector<t_UsuarioAntiguo> usuarios_;
  std::unique_ptr<qz::perfiles::PerfilesProvisionales> nuevos_;
};

bool Migracion::Renombra() {
  Imprime("Renombrando ficheros...\n");
  for (const char* nombre : {kUsuarios, kAplicaciones, kRelaciones, kConfig, kConexion}) {
    if (qz::ficheros::Existe(RutaPerfil(perfiles_, std::string(nombre) + kSufijo))) {
      Imprime(FormatoC("En el directorio de los perfiles, \"%s\", hay ficheros con extension '.vsant', por favor, "
                       "quitelos y vuelva a ejecutar el prorama.",
                       perfiles_.m_szDirPerfiles));
      return false;
    }
  }
  // The old files stay where they are until the new ones replace them; their
  // ".vsant" copies are what the old layouts are read from.
  for (const char* nombre : {kUsuarios, kAplicaciones, kRelaciones}) {
    const std::string ruta = RutaPerfil(perfiles_, nombre);
    const int e = ruta.empty() ? ENOENT : qz::perfiles::CopiaNueva(ruta, ruta + kSufijo);
    if (e != 0) {
      const char* formato = nombre == kRelaciones ? "No se ha podido renombrar el fichero \"%s\". Causa %s\n"
                                                  : "No se ha podido renombrar el fichero \"%s\". Causa: %s\n";
      Imprime(FormatoC(formato, ruta.c_str(), qz::texto::TextoErrno(e).c_str()));
      return false;
    }
    copias_.push_back(ruta + kSufijo);
    Imprime(FormatoC("El fichero \"%s\" se ha renombrado a \"%s%s\".\n", nombre, nombre, kSufijo));
  }
  const std::string enlaces = RutaPerfil(perfiles_, kEnlaces);
  if (!enlaces.empty() && qz::perfiles::CopiaNueva(enlaces, enlaces + kSufijo) == 0) {
    copias_.push_back(enlaces + kSufijo);
    copiaEnlaces_ = true;
    Imprime(FormatoC("El fichero \"%s\" se ha renombrado a \"aplicquillex.cfg.vsant\".\n", kEnlaces));
  }
  return true;
}

int Migracion::Abandona() {
  nuevos_.reset();
  for (const std::string& copia : copias_) qz::ficheros::BorraFichero(copia);
  if (!copias_.empty()) Imprime("No se ha modificado ningún fichero de perfiles.\n");
  return -1;
}

// A layout is recognised by the reader that finds applications in it, in
// the order of the versions. A layout whose records fill the file exactly is
// preferred, so that a 5.1.x file whose first bytes happen to look like an
// older record is not taken for one; when none does (the file ends in a
// partial slot, which every reader ignores), the first reader that finds
// applications decides.
bool Migracion::DetectaVersion() {
  const long long tamano = Tamano(RutaPerfil(perfiles_, std::string(kAplicaciones) + kSufijo));
  struct Candidata {
    Version version;
    std::size_t registro;
  };
  const Candidata candidatas[] = {{Version::Anterior510, qz::perfiles::kDiscoAplicacionAntigua},
                                  {Version::V510, qz::perfiles::kDiscoAplicacionError510},
                                  {Version::V511, qz::perfiles::kDiscoAplicacion510}};
  t_Aplicacion510 filtro{};
  filtro.comun.iSentido = kSentidoCualquiera;
  const Candidata* elegida = nullptr;
  for (const Candidata& c : candidatas) {
    std::vector<t_Aplicacion510> leidas;
    if (c.version == Version::Anterior510) {
      t_AplicacionAntigua* lista = nullptr;
      const int n = perfiles_.LeerAplicacionesAntigua(&filtro.comun, &lista);
      for (const t_AplicacionAntigua& a : ComoVector(lista, n)) {
        t_Aplicacion510 a510{};
        a510.comun = a;
        leidas.push_back(a510);
      }
    } else {
      t_Aplicacion510* lista = nullptr;
      const int n = c.version == Version::V510 ? perfiles_.LeerAplicacionesError510(&filtro, &lista)
                                               : perfiles_.LeerAplicaciones510(&filtro, &lista);
      leidas = ComoVector(lista, n);
    }
    if (leidas.empty()) continue;
    const bool entera = tamano >= 0 && tamano % static_cast<long long>(c.registro + 1) == 0;
    if (elegida == nullptr || entera) {
      elegida = &c;
      aplicaciones_ = std::move(leidas);
    }
    if (entera) break;
  }
  if (elegida == nullptr) {
    Imprime("Los perfiles encontrados no son de ninguna version conocida.\n");
    return false;
  }
  version_ = elegida->version;
  registroAplicacion_ = elegida->registro;
  return true;
}

// The readers ignore a partial slot at the end of a copy; it stays in the
// copy, and the user is told what was left out.
void Migracion::AvisaResto(const char* nombre, std::size_t registro) {
  const std::string ruta = RutaPerfil(perfiles_, std::string(nombre) + kSufijo);
  const long long tamano = Tamano(ruta);
  if (tamano < 0) return;
  const long long resto = tamano % static_cast<long long>(registro + 1);
  if (resto == 0) return;
  Imprime(FormatoC("El fichero \"%s\" termina con un registro incompleto: se ignoran sus últimos %lld bytes.\n",
                   ruta.c_str(), resto));
}

bool Migracion::PreparaNuevos() {
  nuevos_ = std::make_unique<qz::perfiles::PerfilesProvisionales>(perfiles_.m_szDirPerfiles, kDirectorioProvisional);
  int e = nuevos_->Prepara();
  if (e != 0) {
    Imprime(FormatoC("No se ha podido crear el directorio temporal \"%s\". Causa: %s\n",
                     nuevos_->Directorio().c_str(), qz::texto::TextoErrno(e).c_str()));
    return false;
  }
  for (const char* nombre : {kUsuarios, kAplicaciones, kRelaciones}) {
    e = nuevos_->Crea(nombre);
    if (e != 0) {
      Imprime(FormatoC("No se ha podido crear el fichero temporal \"%s\". Causa: %s\n",
                       nuevos_->Provisional(nombre).c_str(), qz::texto::TextoErrno(e).c_str()));
      return false;
    }
  }
  // The conditions are normalised on a copy that replaces the file at the end.
  if (qz::ficheros::Existe(nuevos_->Definitivo(kCondiciones))) {
    e = nuevos_->Copia(kCondiciones);
    if (e != 0) {
      Imprime(FormatoC("No se ha podido crear el fichero temporal \"%s\". Causa: %s\n",
                       nuevos_->Provisional(kCondiciones).c_str(), qz::texto::TextoErrno(e).c_str()));
      return false;
    }
    copiaCondiciones_ = true;
  }
  return true;
}

bool Migracion::MigraUsuarios() {
  if (usuarios_.empty()) return true;
  Imprime(FormatoC("Se van a migrar %d usuarios...\n", static_cast<int>(usuarios_.size())));
  for (const t_UsuarioAntiguo& antiguo : usuarios_) {
    const t_Usuario u = qz::actualiza::ConvierteUsuario(antiguo);
    if (!Inserta(nuevos_->Perfiles().InsertarUsuario(&u, true))) return false;
    const std::string alias(Texto(u.szAlias));
    if (u.iTipo == 0) Imprime(FormatoC("\tLocal \"%s\"\n", alias.c_str()));
    else if (u.iTipo == 1) Imprime(FormatoC("\tRemoto \"%s\"\n", alias.c_str()));
  }
  return true;
}

bool Migracion::MigraRelaciones(const std::string& aplicacion) {
  std::vector<t_RelUsuarioGrupoAplicacionAntigua> relaciones;
  if (version_ == Version::Anterior510) {
    t_RelUsuarioGrupoAplicacionAntigua filtro{};
    PonTexto(filtro.szAplicacion, aplicacion);
    t_RelUsuarioGrupoAplicacionAntigua* lista = nullptr;
    const int n = perfiles_.LeerRelUsuarioGrupoAplicacionAntigua(&filtro, &lista);
    relaciones = ComoVector(lista, n);
  } else {
    t_RelUsuarioGrupoAplicacion510 filtro{};
    PonTexto(filtro.comun.szAplicacion, aplicacion);
    t_RelUsuarioGrupoAplicacion510* lista = nullptr;
    const int n = perfiles_.LeerRelUsuarioGrupoAplicacion510(&filtro, &lista);
    for (const t_RelUsuarioGrupoAplicacion510& r : ComoVector(lista, n)) relaciones.push_back(r.comun);
  }
  Imprime(FormatoC("\tSe van a migrar %d relaciones aplicacion-grupo-usuario...\n",
                   static_cast<int>(relaciones.size())));
  for (const t_RelUsuarioGrupoAplicacionAntigua& antigua : relaciones) {
    const t_RelUsuarioGrupoAplicacion r = qz::actualiza::ConvierteRelacion(antigua);
    if (!Inserta(nuevos_->Perfiles().InsertarRelUsuarioGrupoAplicacion(&r, true))) return false;
    Imprime(FormatoC("\t\t%s - %s - %s\n", std::string(Texto(r.szAplicacion)).c_str(),
                     std::string(Texto(r.szGrupo)).c_str(), std::string(Texto(r.szUsuario)).c_str()));
  }
  return true;
}

void Migracion::TrataCondiciones(const t_Aplicacion& aplicacion) {
  CPerfilesQZ& nuevos = nuevos_->Perfiles();
  const std::string nombre(Texto(aplicacion.szNombre));
  t_Condicion* lista = nullptr;
  const int n = nuevos.LeerCondicionesAplicacion(nombre.c_str(), &lista);
  const std::vector<t_Condicion> condiciones = ComoVector(lista, n);
  const bool antigua = version_ == Version::Anterior510;

  if (aplicacion.iCoordinacionFirmantes <= 1) {
    bool primera = true;
    for (const t_Condicion& c : condiciones) {
      if (primera) {
        Imprime(antigua ? "\tEliminando condiciones mancomunadas asociadas a aplicación no mancomunada...\n"
                        : "Eliminando condiciones mancomunadas asociadas a aplicación no mancomunada...\n");
        primera = false;
      }
      Imprime("\t\t" + LineaCondicion(c, Texto(c.szUsuarios)) + "\n");
      nuevos.EliminarCondicion(&c);
    }
    return;
  }

  std::vector<std::string> eliminadas;
  std::vector<std::string> modificadas;
  for (const t_Condicion& c : condiciones) {
    const std::string_view usuarios = Texto(c.szUsuarios);
    const std::size_t separador = usuarios.find(", ");
    const bool yaSeparada = separador != std::string_view::npos && separador > 0;
    std::vector<std::string> nombres;
    if (yaSeparada) {
      CPerfilesQZ::DameListaUsuariosCondicion(&c, nombres);
    } else {
      // A bare comma (or none) between names: an empty piece names nobody.
      std::size_t inicio = 0;
      for (;;) {
        const std::size_t coma = usuarios.find(',', inicio);
        const std::string_view pieza = usuarios.substr(inicio, coma == std::string_view::npos ? coma : coma - inicio);
        if (!pieza.empty()) nombres.emplace_back(pieza);
        if (coma == std::string_view::npos) break;
        inicio = coma + 1;
      }
    }
    if (static_cast<long long>(nombres.size()) < static_cast<long long>(c.iFirmas)) {
      eliminadas.push_back(LineaCondicion(c, usuarios));
      nuevos.EliminarCondicion(&c);
      continue;
    }
    if (yaSeparada) continue;
    std::string unida;
    for (const std::string& u : nombres) unida += (unida.empty() ? "" : ", ") + u;
    // Cut to fit, the list would name a user that does not exist.
    if (unida.size() >= sizeof c.szUsuarios) {
      Imprime(FormatoC("\tLa condición \"%s\" no cabe en %zu caracteres con \", \" entre los nombres; se deja como "
                       "estaba.\n",
                       LineaCondicion(c, usuarios).c_str(), sizeof c.szUsuarios - 1));
      continue;
    }
    t_Condicion nueva = c;
    PonTexto(nueva.szUsuarios, unida);
    nuevos.ModificarCondicion(&c, &nueva);
    modificadas.push_back(LineaCondicion(nueva, unida));
  }
  if (!eliminadas.empty()) {
    Imprime(FormatoC("\tSe eliminan %d condiciones mancomunadas incoherentes:\n", static_cast<int>(eliminadas.size())));
    for (const std::string& l : eliminadas) Imprime("\t\t" + l + "\n");
  }
  if (!modificadas.empty()) {
    Imprime(FormatoC("\tSe modifican %d condiciones mancomunadas:\n", static_cast<int>(modificadas.size())));
    for (const std::string& l : modificadas) Imprime("\t\t" + l + "\n");
  }
}

bool Migracion::MigraAplicaciones() {
  const bool antigua = version_ == Version::Anterior510;
  Imprime(FormatoC("Se van a migrar %d aplicaciones...\n", static_cast<int>(aplicaciones_.size())));
  for (const t_Aplicacion510& vieja : aplicaciones_) {
    const t_Aplicacion a = qz::actualiza::ConvierteAplicacion(vieja, version_, perfiles_.m_szInstallPath);
    if (!Inserta(nuevos_->Perfiles().InsertarAplicacion(&a, true))) return false;
    const std::string nombre(Texto(a.szNombre));
    if (a.iSentido == 3) Imprime(FormatoC(antigua ? "\tFirma \"%s\" \n" : "\tFirma \"%s\"\n", nombre.c_str()));
    else if (a.iSentido == 4) Imprime(FormatoC("\tVerificacion \"%s\" \n", nombre.c_str()));
    if (!MigraRelaciones(nombre)) return false;
    TrataCondiciones(a);
  }
  return true;
}

// The new files replace the old ones, the applications last: until they are
// in place the profiles do not read as current.
bool Migracion::Coloca() {
  std::vector<const char*> nombres = {kRelaciones};
  if (copiaCondiciones_) nombres.push_back(kCondiciones);
  nombres.push_back(kUsuarios);
  nombres.push_back(kAplicaciones);
  for (std::size_t i = 0; i < nombres.size(); ++i) {
    const int e = nuevos_->Coloca(nombres[i]);
    if (e == 0) continue;
    Imprime(FormatoC("No se ha podido sustituir el fichero \"%s\". Causa: %s\n",
                     nuevos_->Definitivo(nombres[i]).c_str(), qz::texto::TextoErrno(e).c_str()));
    if (i == 0) return false;
    Imprime("Los ficheros originales se conservan con la extension '.vsant'.\n");
    copias_.clear();  // they are the only copy of what was replaced
    return false;
  }
  nuevos_.reset();
  // The transfer codes now live in the applications; the old link file is
  // kept only as its copy.
  if (copiaEnlaces_) qz::ficheros::BorraFichero(RutaPerfil(perfiles_, kEnlaces));
  return true;
}

int Migracion::Ejecuta() {
  if (!Renombra()) return Abandona();

  t_UsuarioAntiguo filtroUsuario{};
  filtroUsuario.iTipo = kTipoCualquiera;
  t_UsuarioAntiguo* usuarios = nullptr;
  const int nUsuarios = perfiles_.LeerUsuariosAntigua(&filtroUsuario, &usuarios);
  usuarios_ = ComoVector(usuarios, nUsuarios);
  if (!DetectaVersion()) return Abandona();
  const std::size_t relacion = version_ == Version::Anterior510 ? qz::perfiles::kDiscoRelacionAntigua
                                                               : qz::perfiles::kDiscoRelacion510;
  if (!PreparaNuevos()) return Abandona();
  AvisaResto(kUsuarios, qz::perfiles::kDiscoUsuarioAntiguo);
  AvisaResto(kAplicaciones, registroAplicacion_);
  AvisaResto(kRelaciones, relacion);

  if (MigraUsuarios()) {
    switch (version_) {
      case Version::Anterior510: Imprime("Los perfiles encontrados son de la version anterior a 5.1.0.\n"); break;
      case Version::V510: Imprime("Los perfiles encontrados son de la version 5.1.0.\n"); break;
      case Version::V511: Imprime("Los perfiles encontrados son de la version 5.1.1.\n"); break;
    }
    MigraAplicaciones();
  }
  if (fallo_) {
    Imprime(FormatoC("No se han podido escribir los perfiles nuevos en \"%s\".\n", nuevos_->Directorio().c_str()));
    return Abandona();
  }
  if (!Coloca()) return copias_.empty() ? -1 : Abandona();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "-h") == 0) {
    Ayuda();
    return 0;
  }
  if (argc != 1) {
    Imprime("Parametros incorrectos!\n");
    Ayuda();
    return 0;
  }

  CPerfilesQZ perfiles;
  ActualizaConfiguracion(perfiles, true);
  ActualizaConfiguracion(perfiles, false);
  if (SonActuales(perfiles)) {
    Imprime("Los perfiles encontrados son de la version actual: 6.0.0.\n");
    return 0;
  }
  return Migracion(perfiles).Ejecuta();
}
