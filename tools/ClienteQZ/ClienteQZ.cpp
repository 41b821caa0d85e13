// ClienteQZ: calls one function of the server and prints the answer; the
// exit code is the answer's result, so that scripts can test it. The system
// keeps only its low byte (read back as a signed byte: -100 is 156); a
// result that is not 0 but whose low byte is (256 files signed) exits 1, so
// that it never reads as a success.
//
//   ClienteQZ [-p<port>] 250
//   ClienteQZ [-p<port>] <application> 31|32|251|252|253
//   ClienteQZ [-p<port>] <application> 34 <user alias> <S|N>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/colas.h"
#include "platform/ficheros.h"
#include "platform/texto.h"
#include "server/FunDistrSrv.h"

namespace {

constexpr int kFinDatos = -5;
constexpr int kFalloLlamada = -9;

struct Intercambio {
  int clase = COLAS_CLASE_CLIENTE;
  int instancia = 0;
  int clave = 0;
  int cero = 0;
  int funcion = 0;
  std::vector<char> peticion;
  std::vector<char> respuesta = std::vector<char>(COLAS_MAX_CUERPO);
};

void Imprime(const std::string& texto) { qz::texto::EscribeConsola(stdout, texto); }

// The server setting is kept and cleared around each exchange, and put back
// after it, also on failure.
class AjusteServidor {
 public:
  AjusteServidor() : anterior_(DameServer()) { PonServer(0); }
  ~AjusteServidor() { PonServer(anterior_); }

 private:
  int anterior_;
};

int Envia(Intercambio& x) {
  if (GetMsgQueue(x.clase, x.instancia, x.clave, x.cero) < 0) return kFalloLlamada;
  if (SendMsgQueue(x.funcion, x.peticion.empty() ? nullptr : x.peticion.data(), static_cast<int>(x.peticion.size()),
                   x.clave, x.cero) < 0) {
    CloseMsgQueue(x.clave, x.cero);
    return kFalloLlamada;
  }
  return 0;
}

int Recibe(Intercambio& x) {
  int tipo = 0;
  DireccionCola direccion{x.clase, x.instancia};
  const int n = ReceiveMsgQueue(&tipo, x.respuesta.data(), COLAS_MAX_CUERPO, &direccion, 0);
  if (n < 0 || tipo != x.funcion) return kFalloLlamada;
  return n;
}

int LlamadaUnica(Intercambio& x) {
  AjusteServidor ajuste;
  if (Envia(x) < 0) return kFalloLlamada;
  const int n = Recibe(x);
  CloseMsgQueue(x.clave, x.cero);
  if (n < 0) return kFalloLlamada;
  return n == 0 ? kFinDatos : n;
}

int LlamadaMultiple(Intercambio& x) {
  static bool enviada = false;
  AjusteServidor ajuste;
  if (!enviada) {
    if (Envia(x) < 0) return kFalloLlamada;
    enviada = true;
  }
  const int n = Recibe(x);
  if (n <= 0) {
    CloseMsgQueue(x.clave, x.cero);
    enviada = false;
    return n < 0 ? kFalloLlamada : kFinDatos;
  }
  return n;
}

void Uso() {
  Imprime(qz::texto::FormatoC("ClienteQZ Version: %d.%d Release: %d\n", 6, 2, 7));
  static const char* const kLineas[] = {
      "Modo de uso:\n\n",
      "1) Estado de la aplicacion\n",
      "   ClienteQZ -p[Puerto ServQZ] [Nombre_AplicacionQZ] 31\n\n",
      "2) Nombres de los ficheros de la aplicacion\n",
      "   ClienteQZ -p[Puerto ServQZ] [Nombre_AplicacionQZ] 32\n\n",
      "3) Firma los ficheros de la aplicacion.\n",
      "   ClienteQZ -p[Puerto ServQZ] [Nombre_AplicacionQZ] 34 [Alias UsuarioQZ] [Habilitar]\n\n",
      "4) Lista de aplicaciones cuyo proposito es firmar y configuradas para envio con Quillex.\n",
      "   ClienteQZ -p[Puerto ServQZ] 250\n\n",
      "5) Consulta si hay ficheros pendientes envio\n",
      "   ClienteQZ -p[Puerto ServQZ] [Nombre_AplicacionQZ] 251\n\n",
      "6) Lista ficheros a enviar\n",
      "   ClienteQZ -p[Puerto Serv] [Nombre_AplicacionQZ] 252\n\n",
      "7) Mueve los ficheros enviados y sus asociados.\n",
      "   ClienteQZ -p[Puerto ServQZ] [Nombre_AplicacionQZ] 253\n\n",
      "   Donde:\n",
      "\t- Puerto ServQZ: es el puerto en el que escucha el ServidorQZ o el servicio\n",
      "\tde QuillexQZ. Es un parametro opcional, si no se indica, se aplica 8300.\n",
      "\t- Nombre_AplicacionQZ: nombre de la aplicacion de QuillexQZ.\n",
      "\t- Alias UsuarioQZ: alias del usuario firmante en QuillexQZ.\n",
      "\t- Habilitar: S para habilitar despues de firmar, N en caso contrario.\n\n",
      "\tEn funcion 34, se utilizara para firmar  el primer certificado\n",
      "\tasociado al usuario que se encuentre en el almacen personal. Si dicho\n",
      "\tcertificado requiere PIN, el proceso fallara. La habilitacion no se\n",
      "\tpuede realizar de manera forzada.\n\n",
      "   Excepto el puerto, todos los parametros son obligatorios en todas las funciones.\n\n",
      "   Ejemplos de uso:\n",
      "   ClienteQZ -p8300 NOMBRE_APLICACION 31\n",
      "   ClienteQZ NOMBRE_APLICACION 31\n",
      "   ClienteQZ -p8300 250\n",
      "   ClienteQZ 250\n",
  };
  for (const char* linea : kLineas) Imprime(linea);
}

// The value of the leading digits (0 when there are none).
int ValorInicial(const char* texto) { return qz::texto::AtoiC(texto); }

void Campo(Intercambio& x, const std::string& texto) {
  EscribeCampoPeticion(texto.data(), static_cast<int>(texto.size()), x.peticion);
}

// A one-reply call that prints its title, then the reply's text. The
// reply's result (-1 when the call failed); `leida` tells whether a whole
// reply was read (otherwise `malFormada` is printed).
int LlamadaConTexto(Intercambio& x, const char* titulo, const char* malFormada, bool& leida) {
  Imprime(titulo);
  leida = false;
  const int n = LlamadaUnica(x);
  if (n < 0) {
    Imprime("Error en la llamada.");
    return -1;
  }
  RespuestaLeida r;
  if (!LeeRespuesta(x.respuesta.data(), n, r)) {
    Imprime(malFormada);
    return r.resultado;
  }
  leida = true;
  Imprime(r.texto.c_str());
  return r.resultado;
}

int Funcion31(Intercambio& x) {
  bool leida;
  return LlamadaConTexto(x, "EstadoAplicacion\n", "Parámetro de salida Erroneo.", leida);
}

// Receives a list answer: `entrada` prints each full reply (and whether it
// could be read); the end message and a failed call print their texts. The
// result of the last reply read, -1 when none was.
template <typename F>
int RecibeLista(Intercambio& x, const char* fin, const char* error, F entrada) {
  int codigo = -1;
  for (;;) {
    const int n = LlamadaMultiple(x);
    if (n == kFinDatos) {
      Imprime(fin);
      break;
    }
    if (n < 0) {
      Imprime(error);
      break;
    }
    RespuestaLeida r;
    const bool leida = LeeRespuesta(x.respuesta.data(), n, r);
    codigo = r.resultado;
    entrada(r, leida);
  }
  return codigo;
}

int Funcion32(Intercambio& x) {
  Imprime("NombreFicheros\n");
  return RecibeLista(x, "Fin de los datos enviados.\n", "Error en la llamada.\n",
                     [](const RespuestaLeida& r, bool leida) {
                       Imprime(leida ? qz::texto::FormatoC("Tipo %d. %s\n", r.resultado, r.texto.c_str())
                                     : std::string("Parámetro de salida Erroneo."));
                     });
}

int Funcion34(Intercambio& x) {
  bool leida;
  const int resultado = LlamadaConTexto(x, "FirmaFicherosAplicacion\n", "Parametro de salida erroneo.", leida);
  if (leida) Imprime(qz::texto::FormatoC("Valor de retorno de la funcion: %d\n", resultado));
  return resultado;
}

int Funcion250(Intercambio& x) {
  Imprime("Aplicaciones para firmar configuaradas para envio con Quillex\n");
  int impresas = 0;
  return RecibeLista(x, "Fin de los datos enviados.", "Error en la llamada.", [&](const RespuestaLeida& r, bool) {
    if (r.resultado < 1) {
      Imprime(r.longitud > 0 ? qz::texto::FormatoC("%d *%s*", r.resultado, r.texto.c_str())
                             : qz::texto::FormatoC("%d", r.resultado));
      return;
    }
    if (impresas == 0) {
      Imprime(qz::texto::FormatoC("Hay %d aplicaciones\n", r.resultado));
    } else if (r.longitud > 0) {
      Imprime(qz::texto::FormatoC("%d. %s\n", r.resultado, r.texto.c_str()));
    }
    ++impresas;
  });
}

// A one-reply call of 251 or 253: false (with the exit code -1 and its
// line printed) when no full reply came.
bool RespuestaUnica(Intercambio& x, RespuestaLeida& r) {
  const int n = LlamadaUnica(x);
  if (n == kFinDatos) {
    Imprime("Fin de los datos enviados.");
    return false;
  }
  if (n < 0) {
    Imprime("Error en la llamada.");
    return false;
  }
  LeeRespuesta(x.respuesta.data(), n, r);
  return true;
}

// "%d %s" with the text when it has one, else "%d".
std::string ResultadoYTexto(const RespuestaLeida& r, const char* fin = "") {
  return r.longitud > 0 ? qz::texto::FormatoC("%d %s%s", r.resultado, r.texto.c_str(), fin)
                        : qz::texto::FormatoC("%d%s", r.resultado, fin);
}

int Funcion251(Intercambio& x) {
  Imprime("QZ_FicherosPendientes\n");
  RespuestaLeida r;
  if (!RespuestaUnica(x, r)) return -1;
  if (r.resultado < 0) {
    Imprime(ResultadoYTexto(r));
  } else {
    Imprime(r.resultado == 0 ? "No hay ficheros para enviar." : "Hay ficheros para enviar.");
  }
  return r.resultado;
}

int Funcion252(Intercambio& x) {
  Imprime("Ficheros a enviar por Quillex\n");
  int impresos = 0;
  return RecibeLista(x, "Fin de los datos enviados.", "Error en la llamada.", [&](const RespuestaLeida& r, bool) {
    if (r.resultado <= 0) {
      Imprime(ResultadoYTexto(r, "\n"));
      return;
    }
    Imprime(impresos == 0 ? qz::texto::FormatoC("Hay %d ficheros\n", r.resultado)
                          : qz::texto::FormatoC("%d. %s\n", r.resultado, r.texto.c_str()));
    ++impresos;
  });
}

int Funcion253(Intercambio& x) {
  Imprime("PostEnvio\n");
  RespuestaLeida r;
  if (!RespuestaUnica(x, r)) return -1;
  if (r.resultado <= 0) {
    Imprime(ResultadoYTexto(r));
  } else if (r.resultado == 1) {
    Imprime(r.texto.c_str()[0] != '\0'
                ? qz::texto::FormatoC("Se han movido los ficheros al directorio %s.", r.texto.c_str())
                : std::string("Ha ocurrido un error moviendo los ficheros al directorio de historico. Para mas "
                              "informacion, consulte el log de QuillexQZ."));
  }
  return r.resultado;
}

}  // namespace

// The exit code of a result.
static int CodigoSalida(int resultado) { return resultado != 0 && (resultado & 0xFF) == 0 ? 1 : resultado; }

int main(int argc, char** argv) {
  if (argc < 2) {
    Uso();
    return 0;
  }
  int primero = 1;
  int puerto = 8300;
  if (std::string(argv[1]).rfind("-p", 0) == 0) {
    puerto = ValorInicial(argv[1] + 2);
    primero = 2;
  }
  const int resto = argc - primero;
  std::string aplicacion;
  int funcion = 0;
  bool valido = false;
  if (resto == 1) {
    funcion = ValorInicial(argv[primero]);
    valido = funcion == 250;
  } else if (resto == 2 || resto == 4) {
    // Names typed at a UTF-8 terminal, or cp1252 from the callers' scripts.
    aplicacion = qz::texto::ACp1252(argv[primero]);
    funcion = ValorInicial(argv[primero + 1]);
    valido = resto == 2 ? (funcion == 31 || funcion == 32 || (funcion >= 251 && funcion <= 253)) : funcion == 34;
    // An empty name gets a single error reply from the server: a list call
    // would wait for an end message that never comes.
    if (aplicacion.empty()) valido = false;
  }
  if (!valido) {
    Imprime("\nError en parametros de entrada.\n");
    Uso();
    return 0;
  }

  if (const char* depuracion = std::getenv("QLX_DEBUG"); depuracion != nullptr && *depuracion != '\0') {
    // Opened for the whole run and left empty, as the callers expect. It
    // may be named in a directory others write: a link put there is not
    // followed (nothing the caller may write is emptied through it), and a
    // FIFO holds nobody up.
    const int fd = qz::ficheros::AbreSinEnlaces(depuracion, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd >= 0) {
      if (std::FILE* f = ::fdopen(fd, "w"); f != nullptr) {
        std::setvbuf(f, nullptr, _IONBF, 0);
      } else {
        ::close(fd);
      }
    }
  }

  Intercambio x;
  x.instancia = GetInstance();
  x.clave = puerto - 8000;
  x.funcion = funcion;
  if (funcion != 250) Campo(x, aplicacion);
  if (funcion == 34) {
    Campo(x, qz::texto::ACp1252(argv[primero + 2]));
    Campo(x, qz::texto::ACp1252(argv[primero + 3]));
  }
  switch (funcion) {
    case 31: return CodigoSalida(Funcion31(x));
    case 32: return CodigoSalida(Funcion32(x));
    case 34: return CodigoSalida(Funcion34(x));
    case 250: return CodigoSalida(Funcion250(x));
    case 251: return CodigoSalida(Funcion251(x));
    case 252: return CodigoSalida(Funcion252(x));
    default: return CodigoSalida(Funcion253(x));
  }
}
