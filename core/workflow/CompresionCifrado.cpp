// Compression and encryption of an application's files: the single-file
// tools (the compressor program, encryption for a certificate file), the
// emission side that prepares the sent forms, and the reception side that
// decrypts and expands what a counterpart sent.
//
// A step that did not produce its file fails the whole operation: the
// compressor's exit code is judged and its output must be there, and an
// application that encrypts is never reported as encrypted without an
// encryption certificate. Otherwise an enabling text would claim forms that
// were never made.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/profiles/Ayudas.h"
#include "core/profiles/DerechosGrupo.h"
#include "core/profiles/RanurasPerfiles.h"
#include "core/workflow/AyudasFlujo.h"
#include "core/workflow/FicherosAplicacionQZ.h"
#include "platform/ficheros.h"
#include "platform/mensajes.h"
#include "platform/proceso.h"
#include "platform/texto.h"

namespace {

using qz::flujo::detalle::CampoLeido;
using qz::perfiles::Texto;
using qz::texto::FormatoC;

// The size every workflow caller gives the compressor's summary.
constexpr unsigned long kTamResumen = 5000;
constexpr const char* kSalidaCompresor = "logcmp.txt";
constexpr const char* kCompresor = "CompactaFichero";
constexpr const char* kSinCertificado = "No se ha indicado el certificado con el que se desea cifrar.";

std::string Con(std::string_view a, std::string_view b) {
  std::string r(a);
  r += b;
  return r;
}

bool SePuedeLeer(const std::string& ruta) {
  const int fd = qz::ficheros::AbreSinEnlaces(ruta, O_RDONLY);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// Line n (0-based) of a text whose lines end in CR LF, up to its zero byte;
// the last line runs to the end of the text.
std::string_view Linea(std::string_view texto, int n) {
  texto = texto.substr(0, texto.find('\0'));
  for (int i = 0; i < n; ++i) {
    const std::size_t fin = texto.find("\r\n");
    if (fin == std::string_view::npos) return {};
    texto.remove_prefix(fin + 2);
  }
  return texto.substr(0, texto.find("\r\n"));
}

// Compresses or expands one file for the workflow: true only when the
// compressor ran, ended with 0 and left its destination.
bool CompactaHecho(int comprimir, const std::string& origen, const std::string& destino, std::string& resumen) {
  unsigned long codigo = kTamResumen;
  const bool hecho = CFicherosAplicacionQZ::ComprimeDescomprimeFichero(comprimir, origen, destino, &codigo, resumen) == 1 &&
                     codigo == 0 && qz::flujo::detalle::EsFicheroAplicacion(destino);
  if (hecho) qz::perfiles::DaDerechosGrupo(destino);
  return hecho;
}

// The signature files of a data file that exist: every per-signer file
// X.<ALIAS>.p7b of a detached PKCS#7 application, else its one signature
// file; only files of the application.
std::vector<std::string> FirmasExistentes(CFicherosAplicacionQZ& flujo, const t_Aplicacion& a, const std::string& x) {
  const std::string app(Texto(a.szNombre));
  std::string firma;
  flujo.FicheroFirma(app, "", x, firma);
  if (firma.empty()) return {};
  if (a.iAttached == qz::flujo::kDetached && EsModoFirmaPkcs7(std::string(Texto(a.szModoFirma)).c_str())) {
    const std::string dir = qz::ficheros::DirectorioDeRuta(firma);
    std::vector<std::string> r;
    for (const std::string& n : flujo.FirmasPorFirmante(app, dir, x)) r.push_back(qz::ficheros::UneRuta(dir, n));
    return r;
  }
  if (!qz::flujo::detalle::EsFicheroAplicacion(firma)) return {};
  return {firma};
}

// One file of a received application: the data file its entry names and
// the file N that travelled (the data file, or in an attached application
// the signature file that holds it).
struct Recibido {
  std::string datos;
  std::string nombre;
};

std::string Asunto(const unsigned char* certificado, unsigned largo) {
  if (certificado == nullptr) return {};
  t_PropiedadCertificado* filas = nullptr;
  const int n = ObtenerDatosCert(certificado, static_cast<int>(largo), &filas);
  std::string asunto;
  for (int i = 0; i < n; ++i) {
    if (std::string_view(filas[i].nombre) == "Subject") asunto = filas[i].valor;
  }
  LiberarPROP(filas);
  return asunto;
}

// Decrypts and expands the files of a received application in DIR, then
// writes the marker and the secure-log record.
int DescifraDescomprime(CSecureLogQZ& log, const t_Aplicacion& a, bool cifrada, bool comprimida,
                        const std::vector<Recibido>& recibidos, bool antiguo, int* descifrada, int* descomprimida) {
  const std::string app(Texto(a.szNombre));
  const std::string dir = CFicherosAplicacionQZ::DirectorioPathDefinitivo(Texto(a.szDirDatos));
  int descifrados = 0;
  int expandidos = 0;
  std::string asunto;

  if (cifrada) {
    if (descifrada != nullptr) *descifrada = 1;
    std::vector<std::string> hechos;
    for (const Recibido& r : recibidos) {
      if (std::find(hechos.begin(), hechos.end(), r.datos) != hechos.end()) continue;
      const std::string t = qz::ficheros::UneRuta(dir, comprimida ? Con(r.nombre, qz::flujo::kSufijoComprimido)
                                                                  : r.nombre);
      const std::string s = Con(t, qz::flujo::kSufijoCifrado);
      unsigned char* certificado = nullptr;
      unsigned largo = 0;
      if (DesencriptarFichero(s.c_str(), t.c_str(), &certificado, &largo) < 0) {
        const std::string error = ObtenerTextoError();
        qz::CuadroMensaje(antiguo ? "El fichero " + s + " no se ha podido descifrar en " + t + ".\nError: " + error
                                  : "El fichero\n" + s + "\nno se ha podido descifrar en\n" + t + ".\nError: " + error,
                          qz::TipoMensaje::Stop);
        return 0;
      }
      asunto = Asunto(certificado, largo);
      LiberarPROP(certificado);
      qz::CuadroMensaje(antiguo ? "Fichero descifrado " + t + " generado correctamente a partir del fichero " + s
                                : "El fichero descifrado\n\n" + t +
                                      "\n\nse ha generado correctamente a partir del fichero\n\n" + s,
                        qz::TipoMensaje::Informacion);
      ++descifrados;
      hechos.push_back(r.datos);
    }
  }

  if (comprimida) {
    if (descomprimida != nullptr) *descomprimida = 1;
    std::vector<std::string> hechos;
    for (const Recibido& r : recibidos) {
      if (std::find(hechos.begin(), hechos.end(), r.datos) != hechos.end()) continue;
      const std::string t = qz::ficheros::UneRuta(dir, r.nombre);
      const std::string s = Con(t, qz::flujo::kSufijoComprimido);
      std::string resumen;
      if (!CompactaHecho(0, s, t, resumen)) {
        qz::CuadroMensaje("El fichero " + s + " no se ha podido descomprimir en " + t + ".\nError: " + resumen,
                          qz::TipoMensaje::Stop);
        return 0;
      }
      qz::CuadroMensaje(resumen, qz::TipoMensaje::Informacion);
      ++expandidos;
      hechos.push_back(r.datos);
    }
  }

  // The marker's presence, not its text, tells that the application can be
  // used.
  std::string marca;
  if (cifrada) {
    marca += FormatoC("- Descifrados %d ficheros de la Aplicación %s.\r\n", descifrados, app.c_str());
    marca += "Certificado utilizado para descifrar:\r\n";
    if (descifrados > 0) marca += asunto + "\r\n";
  }
  if (comprimida) marca += FormatoC("- Descomprimidos %d ficheros de la Aplicación %s.\r\n", expandidos, app.c_str());
  const std::string rutaMarca = qz::ficheros::UneRuta(dir, Con(app, qz::flujo::kSufijoDescifrado));
  if (!qz::perfiles::EscribeCompartido(rutaMarca, marca)) {
    qz::CuadroMensaje("Error al intentar generar el fichero que marca la Aplicación como descifrada: " + rutaMarca,
                      qz::TipoMensaje::Stop);
    return 0;
  }

  const char* separador = antiguo ? "Cert:" : "Cert: ";
  std::string texto;
  if (cifrada && comprimida) {
    texto = FormatoC("Descomprimidos y Descifrados %d ficheros con %s%s.", descifrados, separador, asunto.c_str());
  } else if (cifrada) {
    texto = FormatoC("Descifrados %d ficheros con %s%s.", descifrados, separador, asunto.c_str());
  } else if (comprimida) {
    texto = FormatoC("Descomprimidos %d ficheros.", expandidos);
  }
  if (!texto.empty()) log.slEscribeLog(texto.c_str(), app.c_str());
  return 1;
}

}  // namespace

int CFicherosAplicacionQZ::AplicacionCifradaComprimida(const std::string& habilitacion) {
  std::string firmado, contenido, firmante;
  if (!qz::ficheros::LeeFichero(habilitacion, firmado)) return 0;
  if (qz::flujo::detalle::VerificaFirmado(firmado, contenido, firmante) < 0 || contenido.empty()) return 0;
  int r = 0;
  if (Linea(contenido, 2).starts_with(qz::flujo::kMarcaCifrada)) r |= 1;
  if (Linea(contenido, 3) == qz::flujo::kMarcaComprimida) r |= 2;
  return r;
}

int CFicherosAplicacionQZ::DescifraDescomprimeAplicacionRec(const std::string& aplicacion, int* descifrada,
                                                            int* descomprimida) {
  t_FicheroHabilitacion h{};
  if (DameInformacionCompletaFichHabilitacion(aplicacion.c_str(), &h, nullptr, -1) != 1) return 0;
  t_Aplicacion a{};
  if (LeerAplicacion(aplicacion.c_str(), &a) != 1) {
    qz::flujo::LiberaHabilitacion(h);
    return 0;
  }
  // In an attached application the file that travelled is the signature
  // file holding the data; an entry without a signer has none.
  std::vector<Recibido> recibidos;
  for (std::int32_t i = 0; i < h.iNumFicheros; ++i) {
    const t_FicheroDatosHabilitacion& e = h.pFicheros[i];
    const std::string datos(CampoLeido(e.szDatos));
    if (a.iAttached == 0) {
      recibidos.push_back({datos, datos});
    } else if (e.iNumFirmantes >= 1 && e.pFirmantes != nullptr) {
      const std::string_view firma = CampoLeido(e.pFirmantes[0].szFirma);
      if (!firma.empty()) recibidos.push_back({datos, std::string(firma)});
    }
  }
  const bool cifrada = h.cCifrada != 0;
  const bool comprimida = h.cComprimida != 0;
  qz::flujo::LiberaHabilitacion(h);
  return DescifraDescomprime(m_SecureLog, a, cifrada, comprimida, recibidos, false, descifrada, descomprimida);
}

int CFicherosAplicacionQZ::DescifraDescomprimeAplicacionRecAnt(const std::string& aplicacion, int* descifrada,
                                                               int* descomprimida) {
  auto h = std::make_unique<t_FicheroHabilitacionAntiguo>();
  if (DameInformacionCompletaFichHabilitacionAntiguo(aplicacion.c_str(), h.get(), nullptr, -1) != 1) return 0;
  t_Aplicacion a{};
  if (LeerAplicacion(aplicacion.c_str(), &a) != 1) return 0;
  std::vector<Recibido> recibidos;
  for (std::int32_t i = 0; i < h->iNumFicheros; ++i) {
    const std::string datos(Texto(h->Ficheros[i].szDatos));
    recibidos.push_back({datos, datos});
  }
  return DescifraDescomprime(m_SecureLog, a, h->cCifrada != 0, h->cComprimida != 0, recibidos, true, descifrada,
                             descomprimida);
}

int CFicherosAplicacionQZ::ComprimeDescomprimeFichero(int comprimir, const std::string& origen,
                                                      const std::string& destino, unsigned long* tamano,
                                                      std::string& resumen) {
  // The captured output always goes to a new "logcmp.txt" in the current
  // directory. It is collected from the program and written there, so that
  // the summary is this run's output even when another run writes the same
  // file at the same time. The current directory is the server's, the
  // installation's, where a member may plant a link or a file at the free
  // name: nothing is written through either.
  const int fd = qz::ficheros::AbreEscrituraEnActual(kSalidaCompresor, O_WRONLY | O_TRUNC, 0666);
  if (fd < 0) return 0;
  const std::size_t maximo = tamano != nullptr && *tamano > 0 ? *tamano - 1 : 0;

  std::vector<std::string> argv{kCompresor};
  if (comprimir == 0) argv.emplace_back("/E");
  argv.insert(argv.end(), {"/V", "/Fb", origen, destino});
  qz::proceso::OpcionesEjecucion op;
  op.salida = qz::proceso::OpcionesEjecucion::Salida::Captura;
  const qz::proceso::ResultadoEjecucion r = qz::proceso::EjecutaArgv(argv, op);
  if (!r.iniciado) {
    ::close(fd);
    resumen = r.textoError.substr(0, maximo);
    return 0;
  }
  for (std::size_t hecho = 0; hecho < r.salida.size();) {
    const ssize_t w = ::write(fd, r.salida.data() + hecho, r.salida.size() - hecho);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;
    hecho += static_cast<std::size_t>(w);
  }
  ::close(fd);

  resumen = FormatoC(comprimir != 0 ? "Resumen de la compresión del fichero:\n\n%s\n\n"
                                    : "Resumen de la descompresión del fichero:\n\n%s\n\n",
                     origen.c_str());
  resumen += qz::texto::Utf8ACp1252(r.salida);
  if (resumen.size() > maximo) resumen.resize(maximo);
  if (tamano != nullptr) *tamano = static_cast<unsigned long>(static_cast<long>(r.codigo));
  return 1;
}

int CFicherosAplicacionQZ::CifraFichero(const std::string& fichero, const std::string& salida,
                                        const std::string& certificado, std::string& error) {
  if (certificado.empty()) {
    error = kSinCertificado;
    return 0;
  }
  if (!SePuedeLeer(certificado)) {
    error = FormatoC("El certificado %s con el que se desea cifrar no existe.", certificado.c_str());
    return 0;
  }
  KR_CERT_ID id{};
  if (ObtenerCertID(("FILE:" + certificado).c_str(), &id, 1) <= 0) {
    error = ObtenerTextoError();
    return 0;
  }
  int r = 0;
  const std::string destino = salida.empty() ? Con(fichero, qz::flujo::kSufijoCifrado) : salida;
  if (!SePuedeLeer(fichero)) {
    error = FormatoC("No se ha encontrado el fichero %s que se desea cifrar.", fichero.c_str());
  } else if (EncriptarFicheroID(&id, fichero.c_str(), destino.c_str()) < 0) {
    error = FormatoC("Error al cifrar el fichero %s en %s.\n%s", fichero.c_str(), destino.c_str(), ObtenerTextoError());
  } else {
    r = 1;
  }
  LiberarIdentificador(&id);
  return r;
}

bool CFicherosAplicacionQZ::ComprimirFicherosAplicacion(t_Aplicacion aplicacion) {
  const std::string app(Texto(aplicacion.szNombre));
  const std::string firmasConfiguradas(qz::flujo::detalle::SinSeparadorFinal(Texto(aplicacion.szDirFirmas)));
  const auto comprime = [&](const std::string& origen, const std::string& destino) {
    std::string resumen;
    if (CompactaHecho(1, origen, destino, resumen)) {
      m_SecureLog.slEscribeLog(resumen.c_str(), app.c_str());
      return true;
    }
    m_SecureLog.slEscribeLog(
        FormatoC("Error al comprimir el fichero %s en %s.\n%s", origen.c_str(), destino.c_str(), resumen.c_str())
            .c_str(),
        app.c_str());
    return false;
  };

  const std::vector<std::string> ficheros = qz::flujo::detalle::NombresDatos(*this, app);
  if (ModoEnvioMueveDatos(aplicacion.iModoEnvio)) {
    for (const std::string& x : ficheros) {
      std::string datos;
      FicheroDatos(app, x, datos);
      if (!comprime(datos, qz::ficheros::UneRuta(firmasConfiguradas, Con(x, qz::flujo::kSufijoComprimido))))
        return false;
    }
  }
  if (ModoEnvioMueveFirmas(aplicacion.iModoEnvio)) {
    for (const std::string& x : ficheros) {
      for (const std::string& g : FirmasExistentes(*this, aplicacion, x)) {
        if (!comprime(g, Con(g, qz::flujo::kSufijoComprimido))) return false;
      }
    }
  }
  return true;
}

bool CFicherosAplicacionQZ::CifrarFicherosAplicacion(t_Aplicacion aplicacion, KR_CERT_ID* id) {
  const std::string app(Texto(aplicacion.szNombre));
  if (id == nullptr || id->context == nullptr) {
    m_SecureLog.slEscribeLog(kSinCertificado, app.c_str());
    return false;
  }
  std::string datosDir, busqueda, firmas;
  DirectoriosAplicacion(aplicacion, datosDir, busqueda, firmas);
  const bool comprime = aplicacion.iComprimir != 0;
  const auto cifra = [&](const std::string& origen, const std::string& destino) {
    if (EncriptarFicheroID(id, origen.c_str(), destino.c_str()) < 0) {
      m_SecureLog.slEscribeLog(FormatoC("Error al cifrar el fichero %s en %s.\n%s", origen.c_str(), destino.c_str(),
                                        ObtenerTextoError())
                                   .c_str(),
                               app.c_str());
      return false;
    }
    qz::perfiles::DaDerechosGrupo(destino);
    // Only the encrypted form of a compressed file travels.
    if (comprime) qz::ficheros::BorraFichero(origen);
    return true;
  };

  const std::vector<std::string> ficheros = qz::flujo::detalle::NombresDatos(*this, app);
  if (ModoEnvioMueveDatos(aplicacion.iModoEnvio)) {
    for (const std::string& x : ficheros) {
      std::string origen;
      if (comprime) {
        origen = qz::ficheros::UneRuta(firmas, Con(x, qz::flujo::kSufijoComprimido));
      } else {
        FicheroDatos(app, x, origen);
      }
      const std::string destino = Con(x, comprime ? Con(qz::flujo::kSufijoComprimido, qz::flujo::kSufijoCifrado)
                                                  : std::string(qz::flujo::kSufijoCifrado));
      if (!cifra(origen, qz::ficheros::UneRuta(firmas, destino))) return false;
    }
  }
  if (ModoEnvioMueveFirmas(aplicacion.iModoEnvio)) {
    for (const std::string& x : ficheros) {
      for (const std::string& g : FirmasExistentes(*this, aplicacion, x)) {
        const std::string origen = comprime ? Con(g, qz::flujo::kSufijoComprimido) : g;
        if (!cifra(origen, Con(origen, qz::flujo::kSufijoCifrado))) return false;
      }
    }
    // The caller's identity is used up here.
    t_PropiedadCertificado* filas = nullptr;
    if (ObtenerDatosCertID(id, &filas) > 0) {
      LiberarPROP(filas);
      LiberarIdentificador(id);
    }
  }
  return true;
}
