// Re-checking an enabled application: its enabling file records which data
// files were enabled, who had signed each and with which signature files.
// Until the files are sent anyone with access to the directories could add,
// remove or re-sign files; the check compares the directories as they are
// now with that record and says what changed.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/profiles/Ayudas.h"
#include "core/profiles/MuestraMensaje.h"
#include "core/workflow/AyudasFlujo.h"
#include "core/workflow/FicherosAplicacionQZ.h"
#include "core/workflow/FirmasVerificadas.h"
#include "platform/ficheros.h"
#include "platform/mensajes.h"
#include "platform/proceso.h"
#include "platform/texto.h"

namespace {

namespace detalle = qz::flujo::detalle;
using detalle::CampoLeido;
using qz::perfiles::Texto;
using qz::texto::FormatoC;

// The condition text the enabling writer gives a file enabled without all
// its signatures.
constexpr const char* kFaltanFirmas = "---- FALTAN FIRMAS ----";

bool Contiene(const std::vector<std::string>& lista, std::string_view nombre) {
  return std::find(lista.begin(), lista.end(), nombre) != lista.end();
}

// How the files of an enabled application travel: compressed, encrypted or
// both. An emission compresses and encrypts as its profile says; a
// reception receives what its enabling file announces, and its expansion
// leaves the compressed form beside the decrypted one.
struct Formas {
  bool comprime = false;
  bool cifra = false;
  bool intermedia = false;  // X.cmp stays beside X.cmp.cif
};

// The name a compressed or encrypted companion stands for (X for X.cmp,
// X.cif or X.cmp.cif, as the files travel); empty when the name is no
// companion.
std::string BaseCompanero(const std::string& nombre, const Formas& f) {
  const std::size_t punto = nombre.rfind('.');
  if (punto == std::string::npos) return {};
  const std::string_view extension = std::string_view(nombre).substr(punto + 1);
  std::size_t quita = 0;
  if (f.comprime && f.cifra) {
    if (extension.starts_with("cif")) quita = 8;
    else if (f.intermedia && extension.starts_with("cmp")) quita = 4;
  } else if (f.comprime) {
    if (extension.starts_with("cmp")) quita = 4;
  } else if (f.cifra) {
    if (extension.starts_with("cif")) quita = 4;
  }
  if (quita == 0 || nombre.size() <= quita) return {};
  return nombre.substr(0, nombre.size() - quita);
}

// The suffix of the form a received file travels in.
std::string SufijoRecibido(const Formas& f) {
  return std::string(f.comprime ? qz::flujo::kSufijoComprimido : "") +
         std::string(f.cifra ? qz::flujo::kSufijoCifrado : "");
}

// The check of one application, step by step; each difference ends it with
// its state and message.
class Comprobacion {
 public:
  // `antigua`: the older checks, which verify each recorded signature file
  // themselves instead of comparing the signers with the record, on the
  // directories of the older single-directory queries.
  Comprobacion(CFicherosAplicacionQZ& flujo, const t_Aplicacion& a, int* estado, bool antigua = false)
      : flujo_(flujo), a_(a), app_(Texto(a.szNombre)), modo_(Texto(a.szModoFirma)), estado_(estado), antigua_(antigua) {
    if (antigua) {
      busqueda_ = CFicherosAplicacionQZ::DameDirectorioDatos(a);
      datos_ = CFicherosAplicacionQZ::DirectorioPath(busqueda_);
      firmas_ = CFicherosAplicacionQZ::DirectorioPath(CFicherosAplicacionQZ::DameDirectorioFirmas(a));
    } else {
      CFicherosAplicacionQZ::DirectoriosAplicacion(a, datos_, busqueda_, firmas_);
    }
    formas_.comprime = a.iComprimir != 0;
    formas_.cifra = a.iCifrar != 0;
  }

  int Ejecuta();

 private:
  int Diferencia(int estado, const std::string& mensaje = {}) {
    if (!mensaje.empty()) Anota(mensaje);
    *estado_ = estado;
    return 0;
  }
  void Anota(const std::string& mensaje) const { MuestraMensaje(mensaje, app_, 'A'); }

  // Compares one data-file entry; 1 when it still holds.
  int Entrada(const t_FicheroDatosHabilitacion& e, bool adjunta);
  // The same for a received entry not yet decrypted or expanded: what
  // travelled must be there; its signatures are checked once it is usable.
  int EntradaSinDescifrar(const t_FicheroDatosHabilitacion& e, bool adjunta);
  // The older checks of one entry: each recorded signature file there and
  // verifying.
  int EntradaAntigua(const t_FicheroDatosHabilitacion& e, bool adjunta);
  // Verifies one signature file of the data file `rutaDatos`: 1, or the
  // difference.
  int VerificaFirma(const std::string& firma, const std::string& rutaDatos, bool adjunta);
  // The signature files an entry records: the one file of an attached
  // application (the first signer's), else one per signer.
  static std::vector<std::string> FirmasRecogidas(const t_FicheroDatosHabilitacion& e, bool adjunta);
  // Whether the data file `x` of an entry is there where the signature does
  // not carry it (attached received files carry it, except in the explicit
  // XAdES modes); its path in `rutaDatos`.
  bool DatosPresentes(const std::string& x, bool adjunta, std::string& rutaDatos) const;
  // 1 when the signature file `firma` is a plain name present in the
  // signature directory, else the difference "Falta ...".
  int FirmaPresente(const std::string& firma);
  int Datos();
  int Firmas();

  CFicherosAplicacionQZ& flujo_;
  const t_Aplicacion& a_;
  const std::string app_, modo_;
  int* estado_;
  const bool antigua_;
  std::string datos_, busqueda_, firmas_;
  std::vector<std::string> nombresDatos_, nombresFirmas_;  // as the enabling file records them
  bool forzada_ = false;
  Formas formas_;
  bool sinDescifrar_ = false;  // a reception that came compressed or encrypted, not yet made usable
};

std::vector<std::string> Comprobacion::FirmasRecogidas(const t_FicheroDatosHabilitacion& e, bool adjunta) {
  const int recogidos = e.pFirmantes != nullptr ? e.iNumFirmantes : 0;
  std::vector<std::string> firmas;
  for (int i = 0; i < recogidos && (i == 0 || !adjunta); ++i) firmas.emplace_back(CampoLeido(e.pFirmantes[i].szFirma));
  return firmas;
}

bool Comprobacion::DatosPresentes(const std::string& x, bool adjunta, std::string& rutaDatos) const {
  const bool emision = a_.iSentido == qz::flujo::kSentidoEmision;
  const bool datosAparte = emision || !adjunta || modo_ == "XADES_DETACHED_INTERNA_EXPLICITA" ||
                           modo_ == "XADES_ENVELOPING_EXPLICITA";
  rutaDatos = qz::ficheros::UneRuta(datos_, x);
  return !datosAparte || CFicherosAplicacionQZ::ExisteFichero(rutaDatos) != 0;
}

int Comprobacion::FirmaPresente(const std::string& firma) {
  const std::string ruta = qz::ficheros::UneRuta(firmas_, firma);
  if (!detalle::NombreSimple(firma) || CFicherosAplicacionQZ::ExisteFichero(ruta) == 0)
    return Diferencia(qz::flujo::kHabilitadaFaltaFirma, FormatoC("Falta %s", ruta.c_str()));
  return 1;
}

int Comprobacion::EntradaSinDescifrar(const t_FicheroDatosHabilitacion& e, bool adjunta) {
  const std::string x(CampoLeido(e.szDatos));
  const int recogidos = e.pFirmantes != nullptr ? e.iNumFirmantes : 0;
  std::vector<std::string> firmas = FirmasRecogidas(e, adjunta);
  // In an attached application the signature file holding the data is
  // what travelled (as the decryption takes it, from the profile); an
  // entry without a signer has none.
  const bool firmaConDatos = a_.iAttached != qz::flujo::kDetached;
  const std::string primera =
      recogidos > 0 ? std::string(CampoLeido(e.pFirmantes[0].szFirma)) : std::string();
  const std::string viajo = firmaConDatos ? primera : x;
  if (!viajo.empty()) {
    const std::string forma = viajo + SufijoRecibido(formas_);
    if (!detalle::NombreSimple(viajo) || CFicherosAplicacionQZ::ExisteFichero(qz::ficheros::UneRuta(datos_, forma)) == 0)
      return Diferencia(qz::flujo::kHabilitadaFaltanDatos, FormatoC("Falta %s.", forma.c_str()));
  }
  nombresDatos_.push_back(x);
  for (std::string& f : firmas) nombresFirmas_.push_back(std::move(f));
  return 1;
}

int Comprobacion::Entrada(const t_FicheroDatosHabilitacion& e, bool adjunta) {
  const std::string x(CampoLeido(e.szDatos));
  const std::string_view condicion = CampoLeido(e.szCondicion);
  const int recogidos = e.pFirmantes != nullptr ? e.iNumFirmantes : 0;
  const auto primeraFirma = [&]() -> std::string {
    return e.pFirmantes != nullptr ? std::string(CampoLeido(e.pFirmantes[0].szFirma)) : std::string();
  };

  // Enabled without all its signatures: recorded, not checked.
  if (std::string_view(e.szCondicion, ::strnlen(e.szCondicion, sizeof e.szCondicion)).compare(kFaltanFirmas) >= 0) {
    *estado_ = qz::flujo::kHabilitadaForzada;
    forzada_ = true;
    nombresDatos_.push_back(x);
    if (adjunta) {
      nombresFirmas_.push_back(primeraFirma());
    } else {
      for (int i = 0; i < recogidos; ++i) nombresFirmas_.emplace_back(CampoLeido(e.pFirmantes[i].szFirma));
    }
    return 1;
  }

  if (antigua_) return EntradaAntigua(e, adjunta);
  if (sinDescifrar_) return EntradaSinDescifrar(e, adjunta);

  std::string rutaDatos;
  if (!DatosPresentes(x, adjunta, rutaDatos))
    return Diferencia(qz::flujo::kHabilitadaFaltanDatos, FormatoC("Falta %s.", x.c_str()));

  std::vector<std::string> usuarios, sujetos;
  std::string importe;
  const int n = flujo_.DameFirmantesFichero(x, app_, usuarios, sujetos, importe);
  // Not known to be there any more, not known to be wrong: the state of the
  // application is not known.
  if (n == qz::flujo::kFirmasSinComprobar) {
    flujo_.m_vFirmasSinComprobar.push_back(flujo_.m_sUltimoMensajeFirma.empty()
                                               ? std::string(qz::flujo::kTextoSinServicioXades)
                                               : flujo_.m_sUltimoMensajeFirma);
    return Diferencia(qz::flujo::kHabilitadaFaltaFirma,
                      FormatoC("No se han podido comprobar las firmas del fichero %s.", x.c_str()));
  }
  if (n < 0)
    return Diferencia(qz::flujo::kHabilitadaFirmaIncorrecta, FormatoC("El fichero %s tiene firmas incorrectas", x.c_str()));
  if (n < recogidos)
    return Diferencia(qz::flujo::kHabilitadaFaltaFirma,
                      FormatoC("El fichero %s tiene menos firmas que las que existían cuando se habilitó.", x.c_str()));
  if (n > recogidos)
    return Diferencia(qz::flujo::kHabilitacionInvalida,
                      FormatoC("El fichero %s tiene más firmas que las que existían cuando se habilitó.", x.c_str()));

  if (adjunta)
    if (const int r = FirmaPresente(primeraFirma()); r != 1) return r;
  for (int i = 0; i < recogidos; ++i) {
    const t_FirmanteHabilitacion& f = e.pFirmantes[i];
    if (!Contiene(sujetos, CampoLeido(f.szDN))) return Diferencia(qz::flujo::kHabilitacionInvalida);
    if (adjunta) continue;
    const std::string firma(CampoLeido(f.szFirma));
    if (const int r = FirmaPresente(firma); r != 1) return r;
    nombresFirmas_.push_back(firma);
  }

  const double cantidad = CFicherosAplicacionQZ::ImporteFichero(a_, importe, rutaDatos);
  switch (flujo_.DameEstadoFichero(cantidad, a_, usuarios)) {
    case qz::flujo::kFaltanFirmas:
      if (condicion != kFaltanFirmas) return Diferencia(qz::flujo::kHabilitadaFaltaFirma);
      break;
    case qz::flujo::kFirmasInvalidas: return Diferencia(qz::flujo::kHabilitadaFirmaIncorrecta);
    default: break;
  }
  nombresDatos_.push_back(x);
  if (adjunta) nombresFirmas_.push_back(primeraFirma());
  return 1;
}

int Comprobacion::VerificaFirma(const std::string& firma, const std::string& rutaDatos, bool adjunta) {
  if (const int presente = FirmaPresente(firma); presente != 1) return presente;
  const std::string ruta = qz::ficheros::UneRuta(firmas_, firma);
  int r = 0;
  if (EsModoFirmaXades(modo_.c_str())) {
    std::vector<std::string> firmantes;
    std::string codigo, importe;
    int cuenta = 0;
    r = flujo_.VerificarFirmasFicheroXADES(firma, rutaDatos, firmantes, &cuenta, app_, datos_, codigo, importe);
    if (codigo == "16")
      return Diferencia(qz::flujo::kHabilitadaFaltaFirma,
                        FormatoC("%s no contiene todas las firmas necesarias.", firma.c_str()));
    // Not checked (no service) is no valid signature either.
    if (cuenta < 0) r = -1;
  } else if (adjunta) {
    detalle::Firmantes f;
    r = f.Verifica(ruta, nullptr, rutaDatos.c_str());
  } else {
    detalle::FirmanteUnico f;
    r = f.Verifica(ruta, rutaDatos);
  }
  if (r < 0)
    return Diferencia(qz::flujo::kHabilitadaFirmaIncorrecta,
                      FormatoC("La firma %s es incorrecta o no se ha podido validar", ruta.c_str()));
  return 1;
}

int Comprobacion::EntradaAntigua(const t_FicheroDatosHabilitacion& e, bool adjunta) {
  const std::string x(CampoLeido(e.szDatos));
  std::string rutaDatos;
  if (!DatosPresentes(x, adjunta, rutaDatos)) return Diferencia(qz::flujo::kHabilitadaFaltanDatos);
  const std::vector<std::string> firmas = FirmasRecogidas(e, adjunta);
  for (const std::string& f : firmas)
    if (const int r = VerificaFirma(f, rutaDatos, adjunta); r != 1) return r;
  nombresDatos_.push_back(x);
  for (const std::string& f : firmas) nombresFirmas_.push_back(f);
  return 1;
}

// Every visible file of the data directory must be one the enabling file
// records (or a companion of one, or one of the application's own files).
int Comprobacion::Datos() {
  const bool recepcion = a_.iSentido == qz::flujo::kSentidoRecepcion;
  const std::string patron = recepcion ? qz::ficheros::UneRuta(datos_, "*.*") : busqueda_;
  const bool huellas = qz::flujo::EsAplicacionHuellas(a_);
  std::vector<std::string> listaHuellas;
  const std::string nombreLista = app_ + std::string(qz::flujo::kSufijoHuellas);
  if (huellas) {
    std::string mensaje;
    int cuenta = 0;
    std::vector<std::string> cambiados;
    if (!flujo_.CompruebaHashTodosLosFicheros(mensaje, cuenta, a_, listaHuellas, cambiados))
      return Diferencia(qz::flujo::kHabilitadaFirmaIncorrecta);
  }
  int error = 0;
  const auto entradas = flujo_.BuscaFicherosAplicacion(patron, app_, &error);
  if (error != 0) {
    Anota(FormatoC("%s\n\n%s", patron.c_str(), qz::proceso::TextoSistemaDesdeErrno(error).c_str()));
    return -1;
  }
  const bool mismoDirectorio = firmas_ == datos_;
  // The marker a received application gets once decrypted is its own file.
  const std::string marca = app_ + std::string(qz::flujo::kSufijoDescifrado);
  for (const auto& e : entradas) {
    if (e.oculto || e.esDirectorio) continue;
    const std::string& nombre = e.nombre;
    if (CFicherosAplicacionQZ::EsFichFirma(nombre, app_, modo_)) {
      if (!mismoDirectorio)
        return Diferencia(qz::flujo::kHabilitadaFicheroNuevo,
                          FormatoC("El fichero %s se añadió después de habilitar la aplicación.", nombre.c_str()));
      if (CFicherosAplicacionQZ::EsFichAuxiliar(nombre, app_) || Contiene(nombresFirmas_, nombre)) continue;
      return Diferencia(qz::flujo::kHabilitadaFicheroNuevo,
                        FormatoC("La firma %s se añadió después de habilitar la aplicación.", nombre.c_str()));
    }
    if (CFicherosAplicacionQZ::EsFichAuxiliar(nombre, app_) || nombre == marca || Contiene(nombresDatos_, nombre))
      continue;
    if (huellas) {
      if (nombre == nombreLista || Contiene(listaHuellas, nombre)) continue;
      return Diferencia(qz::flujo::kHabilitadaFicheroNuevo,
                        FormatoC("El fichero %s no está incluido en %s.", nombre.c_str(), nombreLista.c_str()));
    }
    const std::string base = BaseCompanero(nombre, formas_);
    if (!base.empty() && (Contiene(nombresDatos_, base) || Contiene(nombresFirmas_, base))) continue;
    return Diferencia(qz::flujo::kHabilitadaFicheroNuevo,
                      FormatoC("El fichero %s se añadió después de habilitar la aplicación.", nombre.c_str()));
  }
  return 1;
}

// Every visible file of a separate signature directory must be a recorded
// signature (or a companion of a recorded file, or one of the
// application's own files).
int Comprobacion::Firmas() {
  if (firmas_ == datos_) return 1;
  const std::string patron = qz::ficheros::UneRuta(firmas_, "*.*");
  int error = 0;
  const auto entradas = flujo_.BuscaFicherosAplicacion(patron, app_, &error);
  if (error != 0) {
    qz::CuadroMensaje(FormatoC("%s\n\n%s", patron.c_str(), qz::proceso::TextoSistemaDesdeErrno(error).c_str()),
                      qz::TipoMensaje::Stop);
    return -1;
  }
  for (const auto& e : entradas) {
    if (e.oculto || e.esDirectorio) continue;
    const std::string& nombre = e.nombre;
    if (CFicherosAplicacionQZ::EsFichAuxiliar(nombre, app_) || Contiene(nombresFirmas_, nombre)) continue;
    const std::string base = BaseCompanero(nombre, formas_);
    if (!base.empty() && (Contiene(nombresFirmas_, base) || Contiene(nombresDatos_, base))) continue;
    return Diferencia(qz::flujo::kHabilitadaFicheroNuevo,
                      FormatoC("La firma %s se añadió después de habilitar la aplicación.", nombre.c_str()));
  }
  return 1;
}

int Comprobacion::Ejecuta() {
  t_FicheroHabilitacion h{};
  if (flujo_.DameInformacionCompletaFichHabilitacion(app_.c_str(), &h, nullptr, *estado_) != 1)
    return Diferencia(qz::flujo::kHabilitacionInvalida, "El fichero de habilitación tiene un formato inválido.");
  if (a_.iSentido == qz::flujo::kSentidoRecepcion && !antigua_) {
    // A reception never compresses or encrypts itself: its enabling file
    // says how the files came; until they are decrypted and expanded (the
    // marker APP.DES) only their received forms are there.
    formas_ = {h.cComprimida != 0, h.cCifrada != 0, true};
    sinDescifrar_ = (formas_.comprime || formas_.cifra) &&
                    CFicherosAplicacionQZ::ExisteFichero(
                        qz::ficheros::UneRuta(datos_, app_ + std::string(qz::flujo::kSufijoDescifrado))) == 0;
  }
  int r = 1;
  for (std::int32_t i = 0; r == 1 && i < h.iNumFicheros; ++i) r = Entrada(h.pFicheros[i], h.cAttached != 0);
  qz::flujo::LiberaHabilitacion(h);
  if (r != 1) return r;
  if ((r = Datos()) != 1) return r;
  if ((r = Firmas()) != 1) return r;
  *estado_ = forzada_ ? qz::flujo::kHabilitadaForzada : qz::flujo::kHabilitada;
  return 1;
}

}  // namespace

int CFicherosAplicacionQZ::CompruebaBienHabilitado(const t_Aplicacion& aplicacion, int* estado) {
  int local = qz::flujo::kHabilitada;
  return Comprobacion(*this, aplicacion, estado != nullptr ? estado : &local).Ejecuta();
}

int CFicherosAplicacionQZ::CompruebaBienHabilitadoo(const t_Aplicacion& aplicacion, int* estado) {
  int local = qz::flujo::kHabilitada;
  return Comprobacion(*this, aplicacion, estado != nullptr ? estado : &local, true).Ejecuta();
}
