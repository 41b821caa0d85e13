// Around a transfer of an application's sending directory: what may leave
// (checked against the enabling file, or against each file's own
// signatures), what is withdrawn, the send report, and afterwards the move
// of what was sent into the history.
//
// Files are only ever moved (replacing a file of the same name, durably),
// never deleted: a withdrawn file can be put back by hand. The first
// failure stops a step with a notice; what was moved before it stays.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <optional>

#include "core/profiles/Ayudas.h"
#include "core/profiles/DerechosGrupo.h"
#include "core/workflow/AyudasFlujo.h"
#include "core/workflow/CorreoAvisos.h"
#include "core/workflow/FicherosAplicacionQZ.h"
#include "core/workflow/FirmasEnvio.h"
#include "crypto/QuillexKR.h"
#include "platform/ficheros.h"
#include "platform/proceso.h"
#include "platform/texto.h"

namespace {

using qz::flujo::detalle::CampoLeido;
using qz::flujo::detalle::InformaEnvio;
using qz::perfiles::Texto;
using qz::texto::FormatoC;

// Used by InformaEnvio when the caller passes no subject of its own, so a notice counts as an
// error unless told otherwise.
constexpr const char* kAsuntoError = "Error envío Quillex y QuillexQZ";
constexpr const char* kAsuntoAviso = "Warning envío Quillex y QuillexQZ";

// Sent by the preparation without an enabling file in two cases: the signers could not be checked,
// or Completo gave no answer. Either one ends the preparation before anything is moved.
constexpr const char* kSinComprobacion =
    "Error obteniendo los ficheros a enviar de la aplicación. Causa: la comprobación de las firmas no está "
    "disponible.";

// The workflow's own checks.
class FirmasDelFlujo final : public qz::flujo::ComprobacionFirmasEnvio {
 public:
  // The outputs feed later steps: `usuarios` names the detached signature files and goes to
  // Completo, `sujetos` is compared with the DNs of the enabling file, and `importe` is the text
  // ImporteFichero turns into an amount. A negative result means the signatures cannot be relied
  // on; kFirmasSinComprobar is one such value.
  int Firmantes(CFicherosAplicacionQZ& flujo, const std::string& fichero, const t_Aplicacion& a,
                std::vector<std::string>& usuarios, std::vector<std::string>& sujetos, std::string& importe) override {
    return flujo.DameFirmantesFichero(fichero, std::string(Texto(a.szNombre)), usuarios, sujetos, importe);
  }
  // An empty optional means that the question could not be answered, which stops the preparation.
  // Of the values, 1 lets the file be sent and any other has it withdrawn.
  std::optional<int> Completo(CFicherosAplicacionQZ& flujo, double importe, const t_Aplicacion& a,
                              const std::vector<std::string>& usuarios) override {
    return flujo.DameEstadoFichero(importe, a, usuarios);
  }
};

FirmasDelFlujo g_delFlujo;
// Holds a valid pointer from the start, and the installer swaps null for the default, so the
// preparations call through it without a test.
std::atomic<qz::flujo::ComprobacionFirmasEnvio*> g_comprobacion{&g_delFlujo};

// A name enters each list once.
void Anade(std::vector<std::string>& lista, const std::string& nombre) {
  // A linear search keeps the names in the order they were first added, which a set would not.
  if (std::find(lista.begin(), lista.end(), nombre) == lista.end()) lista.push_back(nombre);
}

// The comparison is exact, upper and lower case included: a file whose name differs from the
// listed one in a single letter counts as not listed.
bool Contiene(const std::vector<std::string>& lista, std::string_view nombre) {
  return std::find(lista.begin(), lista.end(), nombre) != lista.end();
}

std::string Con(std::string_view a, std::string_view b) {
  std::string r(a);
  r += b;
  return r;
}

// A record without mail.
void Anota(const t_Aplicacion& a, const char* texto) {
  Informa(std::string(Texto(a.szNombre)).c_str(), nullptr, nullptr, texto);
}

// Frees an enabling record's entries when the preparation ends, however.
struct LiberaAlSalir {
  // May be null, since the guard is set up before the record is tested. After the preparation the
  // caller's record has no entries left, so they must not be read again.
  t_FicheroHabilitacion* registro;
  ~LiberaAlSalir() {
    if (registro != nullptr) qz::flujo::LiberaHabilitacion(*registro);
  }
};

// The list comes from the C runtime, so the smart pointer has to release it with free() and not
// with delete.
struct LiberaLista {
  void operator()(t_FicheroAplicacion* p) const { std::free(p); }
};

// What both preparations end with, once the files to send are known: the
// hash list checked, everything else withdrawn (for `motivo`), the report
// written. The number of names sent, appended to `enviados`; 0 on failure.
int TerminaPreparacion(CFicherosAplicacionQZ& flujo, const t_Aplicacion& a, const std::string& dir, char motivo,
                       const std::vector<std::string>& datos, const std::vector<std::string>& firmas,
                       std::vector<std::string>& retirados, std::vector<std::string>& enviados) {
  // `envio` collects this run's names apart from `enviados`, which may already hold some: the
  // count returned covers this run, and a failed step leaves the caller's list as it was.
  std::vector<std::string> huellas, envio;
  // Has to come first: the names it puts in `huellas` are exempt from the withdrawal below. If the
  // hashes do not match, nothing has been moved yet.
  if (!flujo.SiVisualizadorMutiplesFicherosHash(a, huellas)) return 0;
  if (!flujo.CompruebaRestoFicherosDirectorio(a, dir, datos, firmas, huellas, retirados)) return 0;
  // The withdrawal precedes the report, so when a file cannot be moved away no report is written
  // and the result is 0.
  if (!flujo.MueveARetirados(a, dir, motivo, retirados)) return 0;
  if (!flujo.FinalizaPreparacionEnvio(a, dir, qz::flujo::detalle::SelloAhora(), datos, firmas, huellas, envio))
    return 0;
  if (!envio.empty()) Anota(a, "Quillex va a comenzar la emisión de los ficheros.");
  enviados.insert(enviados.end(), envio.begin(), envio.end());
  return static_cast<int>(envio.size());
}

}  // namespace

namespace qz::flujo {

// Returns the previous check so that a caller can put it back later. The pointer is not owned: the
// object must live for as long as a preparation may still use it.
ComprobacionFirmasEnvio* InstalaComprobacionFirmasEnvio(ComprobacionFirmasEnvio* comprobacion) {
  return g_comprobacion.exchange(comprobacion != nullptr ? comprobacion : &g_delFlujo);
}

namespace detalle {

void InformaEnvio(const t_Aplicacion& a, const std::string& texto, const char* asunto) {
  const std::string app(Texto(a.szNombre));
  const std::string correo(Texto(a.szEmailNotificaciones));
  Informa(app.c_str(), correo.c_str(), asunto != nullptr ? asunto : kAsuntoError, texto.c_str());
}

}  // namespace detalle
}  // namespace qz::flujo

// Each file named in the enabling record must exist and carry the very signatures it had when it
// was enabled. One mismatch ends everything with 0 and a notice, before any file is moved; files
// the record does not name are withdrawn at the end.
int CFicherosAplicacionQZ::FicherosAEnviarHabilitacion(const t_Aplicacion& a, t_FicheroHabilitacion* h,
                                                       std::vector<std::string>& enviados) {
  // Declared before the first return, so the record is released on that path too.
  const LiberaAlSalir libera{h};
  std::string dir, busqueda, dirFirmas;
  if (DirectoriosAplicacion(a, dir, busqueda, dirFirmas) != 'E' || h == nullptr) return 0;
  // Loaded once, so that every file of this preparation goes through the same check even if
  // another is installed meanwhile.
  qz::flujo::ComprobacionFirmasEnvio* comprobacion = g_comprobacion.load();
  const std::string app(Texto(a.szNombre));
  const std::string_view forma = qz::flujo::SufijoEnvio(a);
  // The sent form counts when the application compresses or encrypts and its sending mode moves
  // that kind of file. With both options set the suffix is ".cmp.cif", so "X.dat" also requires
  // "X.dat.cmp.cif".
  const bool formaDatos = !forma.empty() && ModoEnvioMueveDatos(a.iModoEnvio);
  const bool formaFirmas = !forma.empty() && ModoEnvioMueveFirmas(a.iModoEnvio);

  const auto existe = [&](const std::string& nombre) {
    const std::string ruta = qz::ficheros::UneRuta(dir, nombre);
    if (ExisteFichero(ruta)) return true;
    InformaEnvio(a, FormatoC("Error obteniendo los ficheros a enviar de la aplicación. Causa: no se ha encontrado el "
                             "fichero %s.",
                             ruta.c_str()));
    return false;
  };

  std::vector<std::string> datos, firmas, retirados;
  // The count alone is not enough to go by: the entries may be null, and then the loop does not
  // run.
  for (std::int32_t i = 0; h->pFicheros != nullptr && i < h->iNumFicheros; ++i) {
    const t_FicheroDatosHabilitacion& e = h->pFicheros[i];
    const std::string n(CampoLeido(e.szDatos));
    if (!existe(n)) return 0;
    // The plain file is listed along with its sent form; a name missing from the lists would be
    // withdrawn as a leftover.
    Anade(datos, n);
    if (formaDatos) {
      if (!existe(Con(n, forma))) return 0;
      Anade(datos, Con(n, forma));
    }

    std::vector<std::string> usuarios, sujetos;
    std::string importe;
    const int reales = comprobacion->Firmantes(*this, n, a, usuarios, sujetos, importe);
    // This also covers kFirmasSinComprobar: here signatures that could not be checked stop the
    // sending just as invalid ones do, with the cause taken from the last message.
    if (reales < 0) {
      // The cause is kept in a different place for each kind of signature: XAdES leaves it in the
      // object's last signature message, the others in the general error text.
      const std::string causa =
          EsModoFirmaXades(std::string(Texto(a.szModoFirma)).c_str()) ? m_sUltimoMensajeFirma : ObtenerTextoError();
      InformaEnvio(a, FormatoC("Error validando las firmas del fichero %s. Causa: %s.", n.c_str(), causa.c_str()));
      return 0;
    }
    // The count must match exactly. If 2 signers were recorded, finding 1 means a signature has
    // gone, and finding 3 means one was added after the enabling; each case has its own text.
    if (reales != e.iNumFirmantes) {
      InformaEnvio(a, FormatoC(reales < e.iNumFirmantes
                                   ? "Error validando las firmas de la aplicación. Causa: el fichero %s tiene menos "
                                     "firmas que cuando se habilitó la aplicación."
                                   : "Error validando las firmas de la aplicación. Causa: alguna firma del fichero %s "
                                     "se realizó después de haber habilitado la aplicación.",
                               n.c_str()));
      return 0;
    }
    // An equal count does not show that the signers are the same, so every recorded DN is also
    // looked up among the real ones.
    for (std::int32_t j = 0; e.pFirmantes != nullptr && j < e.iNumFirmantes; ++j) {
      const t_FirmanteHabilitacion& s = e.pFirmantes[j];
      if (!Contiene(sujetos, CampoLeido(s.szDN))) {
        InformaEnvio(a, FormatoC("Error validando las firmas de la aplicación. Causa: los firmantes reales del fichero "
                                 "%s no coinciden con los mencionados en el fichero de habilitación.",
                                 n.c_str()));
        return 0;
      }
      const std::string g(CampoLeido(s.szFirma));
      // With detached signatures each signer entry names its own file, added here. With attached
      // ones the name is taken once, after this loop, but the DN check above has still run for
      // each signer.
      if (h->cAttached != 0 || g.empty()) continue;
      Anade(firmas, g);
      if (formaFirmas) {
        if (!existe(Con(g, forma))) return 0;
        Anade(firmas, Con(g, forma));
      }
    }
    // The signers of an attached file share one signature file, so the first entry's name stands
    // for all of them.
    if (h->cAttached != 0 && e.pFirmantes != nullptr) {
      const std::string g(CampoLeido(e.pFirmantes[0].szFirma));
      if (!g.empty()) {
        Anade(firmas, g);
        if (formaFirmas) Anade(firmas, Con(g, forma));
      }
    }
  }
  // The enabling file is not among its own entries. Without this line it would be taken for a
  // leftover and withdrawn.
  Anade(firmas, Con(app, qz::flujo::kSufijoPkcs7));

  return TerminaPreparacion(*this, a, dir, 'S', datos, firmas, retirados, enviados);
}

// With no enabling file to go by, each file is judged on its own signatures and amount. A file
// that falls short is withdrawn and the rest go on, whereas a missing file or an unavailable check
// ends the preparation with 0.
int CFicherosAplicacionQZ::FicherosAEnviarNoHabilitacion(const t_Aplicacion& a, std::vector<std::string>& enviados) {
  std::string dir, busqueda, dirFirmas;
  if (DirectoriosAplicacion(a, dir, busqueda, dirFirmas) != 'E') return 0;
  qz::flujo::ComprobacionFirmasEnvio* comprobacion = g_comprobacion.load();
  const std::string app(Texto(a.szNombre));
  t_FicheroAplicacion* lista = nullptr;
  const int n = DameFicherosAplicacionQZ(app.c_str(), &lista);
  // Takes over the list before the count is tested, so each return below releases it.
  const std::unique_ptr<t_FicheroAplicacion, LiberaLista> libera(lista);
  if (n <= 0) return 0;

  std::vector<std::string> datos, firmas, retirados;
  for (int i = 0; i < n; ++i) {
    const std::string nombre(Texto(lista[i].szDatos));
    const std::string ruta = qz::ficheros::UneRuta(dir, nombre);
    if (!ExisteFichero(ruta)) {
      InformaEnvio(a, FormatoC("Error obteniendo los ficheros a enviar de la aplicación. Causa: no se ha encontrado el "
                               "fichero %s.",
                               ruta.c_str()));
      return 0;
    }
    std::vector<std::string> usuarios, sujetos, rutasFirma;
    std::string textoImporte;
    const int cuenta = comprobacion->Firmantes(*this, nombre, a, usuarios, sujetos, textoImporte);
    // Signatures that could not be checked are not wrong ones: nothing is
    // sent or withdrawn on them.
    if (cuenta == qz::flujo::kFirmasSinComprobar) {
      InformaEnvio(a, kSinComprobacion);
      return 0;
    }
    // Looked up before the decision because both outcomes use the paths: as names to send, or as
    // files to withdraw along with the data file.
    FirmasAsociadasAFichero(a, nombre, usuarios, rutasFirma);

    bool envia = false;
    bool conFirmas = true;  // withdrawn with its signature files
    // Nobody has signed, so the data file is put on the withdrawal list alone. A negative count
    // skips both branches and keeps `conFirmas`, so the signature files go with the data file.
    if (cuenta == 0) {
      conFirmas = false;
    } else if (cuenta > 0) {
      const double importe = ImporteFichero(a, textoImporte, ruta);
      // -1.0 marks an amount that could not be read. Completo is not asked then, and the file is
      // withdrawn with its signatures.
      if (importe != -1.0) {
        const std::optional<int> completo = comprobacion->Completo(*this, importe, a, usuarios);
        if (!completo) {
          InformaEnvio(a, kSinComprobacion);
          return 0;
        }
        envia = *completo == 1;
      }
    }
    if (envia) {
      Anade(datos, nombre);
      // The lists to send hold bare names, while `retirados` holds full paths.
      // CompruebaRestoFicherosDirectorio compares names and MueveARetirados moves paths, so the
      // two forms must not be mixed.
      for (const std::string& r : rutasFirma) Anade(firmas, std::string(NombreFichero(r)));
      continue;
    }
    Anade(retirados, ruta);
    if (conFirmas)
      for (const std::string& r : rutasFirma) Anade(retirados, r);
  }

  return TerminaPreparacion(*this, a, dir, 'N', datos, firmas, retirados, enviados);
}

// The report written by the preparation says what was sent; those files go to a stamped history
// directory, and whatever else is left is withdrawn. `salida` receives that directory once all of
// it has succeeded and is otherwise left alone.
void CFicherosAplicacionQZ::PostEnvio(const t_Aplicacion& a, std::string& salida) {
  // The sending directory and its history are walked once for all the
  // moves, and each file moved relative to them.
  qz::ficheros::AmbitoDirectorios ambito;
  const std::string envio = DirectorioPathDefinitivo(Texto(a.szDirEnvio));
  // No sending directory: nothing of the current directory is touched.
  if (envio.empty()) return;
  const std::string app(Texto(a.szNombre));
  const std::string informe = Con(app, qz::flujo::kSufijoInformeEnvio);
  std::vector<std::string> nombres;
  if (!ObtenFicherosDeInforme(qz::ficheros::UneRuta(envio, informe), a, nombres)) return;

  const std::string enviados = qz::ficheros::UneRuta(envio, qz::flujo::kDirEnviados);
  if (!qz::perfiles::CreaDirectoriosCompartidos(enviados)) {
    InformaEnvio(a, FormatoC("Error realizando las tareas posteriores al envío por Quillex. Causa: no se ha podido "
                             "crear el directorio %s.",
                             enviados.c_str()));
    return;
  }
  // The stamp is taken once, before the loop, so that all files of one sending end up together
  // even if the clock moves on during the moves.
  const std::string historico = qz::ficheros::UneRuta(enviados, qz::flujo::detalle::SelloAhora());
  std::vector<std::string> movidos = nombres;
  // The report goes last: if an earlier move fails, it is still in the sending directory beside
  // the files not yet moved.
  movidos.push_back(informe);
  for (const std::string& n : movidos) {
    if (!MueveFichero(a, qz::ficheros::UneRuta(envio, n), historico)) {
      InformaEnvio(a, FormatoC("Error realizando las tareas posteriores al envío por Quillex. Causa: no se ha podido "
                               "mover el fichero %s a %s.",
                               n.c_str(), historico.c_str()));
      return;
    }
  }
  std::vector<std::string> resto;
  if (!CompruebaRestoFicherosDirectorio(a, envio, nombres, {}, {}, resto)) return;
  // Selects the text of the notice: 'N' for an application sent without an enabling file, 'S' for
  // the others, matching what the two preparations pass.
  if (!MueveARetirados(a, envio, a.iAttached == qz::flujo::kAttachedSinHabilitacion ? 'N' : 'S', resto)) return;
  salida = historico;
  Anota(a, "La emisión por Quillex ha finalizado. Se han movido los ficheros al directorio de histórico.");
}

// Creates the destination itself, so callers need not do it beforehand. It sends its own notice on
// failure, with the system's reason.
bool CFicherosAplicacionQZ::MueveFichero(const t_Aplicacion& a, const std::string& ruta, const std::string& destino) {
  if (!qz::perfiles::CreaDirectoriosCompartidos(destino)) {
    InformaEnvio(a, FormatoC("Error moviendo ficheros de la aplicación. Causa: no se ha podido crear el directorio %s.",
                             destino.c_str()));
    return false;
  }
  const std::string nombre(NombreFichero(ruta));
  const std::string final = qz::ficheros::UneRuta(destino, nombre);
  if (const int e = qz::ficheros::MueveFichero(ruta, final, true, true); e != 0) {
    // Withdrawn files may have control characters in their names, so names are escaped before they
    // go into the notice.
    InformaEnvio(a, FormatoC("No se ha podido mover el fichero %s hasta %s. Causa; %s",
                             qz::texto::Registrable(nombre).c_str(), qz::texto::Registrable(final).c_str(),
                             qz::proceso::TextoSistemaDesdeErrno(e).c_str()));
    return false;
  }
  return true;
}

// With nothing to withdraw it succeeds without creating a directory or sending a notice. Otherwise
// all the files go to one stamped directory below kDirRetirados.
bool CFicherosAplicacionQZ::MueveARetirados(const t_Aplicacion& a, const std::string& directorio, char motivo,
                                            const std::vector<std::string>& rutas) {
  if (rutas.empty()) return true;
  const std::string retirados = qz::ficheros::UneRuta(directorio, qz::flujo::kDirRetirados);
  if (!qz::perfiles::CreaDirectoriosCompartidos(retirados)) {
    InformaEnvio(a, FormatoC("Error retirando ficheros de la aplicación. Causa: no se ha podido crear el directorio %s.",
                             retirados.c_str()));
    return false;
  }
  const std::string destino = qz::ficheros::UneRuta(retirados, qz::flujo::detalle::SelloAhora());
  for (const std::string& r : rutas) {
    if (!MueveFichero(a, r, destino)) return false;
  }
  // Any value other than 'S' gives the second text. Both take the count first and the directory
  // second, so a new text must keep that order.
  const char* formato =
      motivo == 'S'
          ? "Se han retirado %d ficheros del directorio de envío a:\n\n%s\n\nCausa: los ficheros no están mencionados "
            "en el fichero de habilitación."
          : "Se han retirado %d ficheros del directorio de envío a:\n\n%s\n\nCausa: los ficheros no tienen firmas "
            "suficientes, tienen firmas incorrectas o no corresponden al tipo de ficheros o de firmas propios de la "
            "aplicacíón.";
  InformaEnvio(a, FormatoC(formato, static_cast<int>(rutas.size()), destino.c_str()), kAsuntoAviso);
  // Names no list shows: said in a record of their own, escaped (the
  // notice's record has no room left for them), so that the log tells what
  // was there.
  std::string conControl;
  for (const std::string& r : rutas) {
    const std::string nombre = qz::ficheros::NombreDeRuta(r);
    if (!qz::texto::TieneControl(nombre)) continue;
    conControl += (conControl.empty() ? "" : ", ") + qz::texto::Registrable(nombre);
  }
  if (!conControl.empty())
    Anota(a,
          ("Retirados del directorio de envío, con caracteres de control en el nombre: " + conControl + ".").c_str());
  return true;
}

// Adds to `resto` the full path of each visible file whose name is in none of the three lists;
// paths already there are kept and not repeated. Subdirectories are passed over, which keeps the
// history and the withdrawn files out of it.
bool CFicherosAplicacionQZ::CompruebaRestoFicherosDirectorio(const t_Aplicacion&, const std::string& directorio,
                                                             const std::vector<std::string>& l1,
                                                             const std::vector<std::string>& l2,
                                                             const std::vector<std::string>& l3,
                                                             std::vector<std::string>& resto) {
  int error = 0;
  // A name with a control character never entered the lists of files to
  // send, and must not stay beside them either: the transfer would carry
  // it.
  const auto entradas = qz::ficheros::BuscaFicherosConControl(directorio, "*.*", &error);
  // An unreadable directory must not pass for an empty one: the caller stops here instead of going
  // on with files it has not seen.
  if (error != 0) return false;
  for (const auto& e : entradas) {
    if (e.esDirectorio || e.oculto) continue;
    if (Contiene(l1, e.nombre) || Contiene(l2, e.nombre) || Contiene(l3, e.nombre)) continue;
    Anade(resto, qz::ficheros::UneRuta(directorio, e.nombre));
  }
  return true;
}

bool CFicherosAplicacionQZ::CompruebaDirTieneFichs(const std::string& directorio) {
  if (directorio.empty()) return false;
  // A file named with a control character is still a file there: the
  // transfer would send it.
  for (const auto& e : qz::ficheros::BuscaFicherosConControl(directorio, "*.*"))
    if (!e.oculto && !e.esDirectorio) return true;
  return false;
}

// An application without a hash list passes at once and `nombres` stays untouched. For the others
// the check fills `nombres`, and those files then escape withdrawal.
bool CFicherosAplicacionQZ::SiVisualizadorMutiplesFicherosHash(const t_Aplicacion& a, std::vector<std::string>& nombres) {
  if (!qz::flujo::EsAplicacionHuellas(a)) return true;
  std::string mensaje;
  int cuenta = 0;
  std::vector<std::string> cambiados;
  if (CompruebaHashTodosLosFicheros(mensaje, cuenta, a, nombres, cambiados)) return true;
  const std::string app(Texto(a.szNombre));
  InformaEnvio(a, FormatoC("Error comprobando los ficheros de la aplicación (visualizador VisorHuellas). Causa: el "
                           "hash de algún fichero no coincide con el informado en %s.hash.",
                           app.c_str()));
  return false;
}

// Attached signatures give at most one path, "X.dat.xsig" or "X.dat.p7b". Detached ones give one
// per user: for "X.dat" and the user "U1", "X.dat.U1.p7b".
void CFicherosAplicacionQZ::FirmasAsociadasAFichero(const t_Aplicacion& a, const std::string& fichero,
                                                    const std::vector<std::string>& usuarios,
                                                    std::vector<std::string>& rutas) {
  std::string datos, busqueda, firmas;
  DirectoriosAplicacion(a, datos, busqueda, firmas);
  const auto anade = [&](const std::string& nombre) {
    const std::string ruta = qz::ficheros::UneRuta(firmas, nombre);
    // The name is tested before the disk is looked at, since part of it comes from the signers. A
    // signature file that does not exist is left out without a notice.
    if (qz::flujo::detalle::NombreSimple(nombre) && ExisteFichero(ruta)) Anade(rutas, ruta);
  };
  if (a.iAttached != qz::flujo::kDetached) {
    const bool xades = EsModoFirmaXades(std::string(Texto(a.szModoFirma)).c_str());
    anade(Con(fichero, xades ? qz::flujo::kSufijoXades : qz::flujo::kSufijoPkcs7));
    return;
  }
  for (const std::string& u : usuarios) anade(fichero + "." + u + std::string(qz::flujo::kSufijoPkcs7));
}
