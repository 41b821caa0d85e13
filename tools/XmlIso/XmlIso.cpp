// XmlAbonos, XmlAbonosNominas and XmlCobros: the viewers of ISO 20022
// files, one source built three times (the program's name and message kind
// come from the build).
//
//   PROGRAMA -td RUTA [FICHERO]   checks RUTA and writes its total on the
//                                 first line of FICHERO ("f.t" in the current
//                                 directory when none is given)
//   PROGRAMA [-v-1] RUTA          checks RUTA for showing (and signing)
//   PROGRAMA -h                   usage
//
// Exit codes: 0 done; 31 the file is not a valid message; 34 it has no
// logical files; 1 anything else (a file that cannot be shown, the total
// not written).
#include <cstdio>
#include <string>
#include <vector>

#include "platform/ficheros.h"
#include "platform/mensajes.h"
#include "platform/texto.h"
#include "tools/XmlIso/DocumentoIso.h"

#ifndef QZ_XML_PROGRAMA
#error "QZ_XML_PROGRAMA names the program"
#endif
#ifndef QZ_XML_ADEUDOS
#error "QZ_XML_ADEUDOS is 1 for direct debits, 0 for transfers"
#endif

namespace {

using qz::xmliso::TipoMensaje;

constexpr TipoMensaje kTipo = QZ_XML_ADEUDOS ? TipoMensaje::Adeudos : TipoMensaje::Transferencias;

std::string TextoUso() {
  return std::string("Programa Visualizador y Validador de ficheros ISO 20022\n") + QZ_XML_PROGRAMA +
         "\n\nParámetros según uso:\n"
         "* Validar y visualizar para firmar:\n\t[Ruta del fichero]\n"
         "* Validar y visualizar:\n\t-v-1 [Ruta del fichero]\n"
         "* Importe total del fichero:\n\t-td [Ruta del fichero] [Fichero del importe]\n"
         "* Modo de uso:\n\t-h\n";
}

bool Empieza(const std::string& s, const char* prefijo) { return s.rfind(prefijo, 0) == 0; }

std::string Une(const std::vector<std::string>& partes, std::size_t desde) {
  std::string r;
  for (std::size_t i = desde; i < partes.size(); ++i) r += (i > desde ? " " : "") + partes[i];
  return r;
}

// Checks the file; on failure the reason is shown and its code returned.
int Comprueba(const std::string& ruta, qz::xmliso::DocumentoIso* documento) {
  *documento = qz::xmliso::LeeDocumentoIso(ruta, kTipo);
  if (documento->codigo == 0) return 0;
  const char* titular = documento->codigo == qz::xmliso::kSinFicherosLogicos
                            ? "No se han podido obtener los ficheros lógicos contenidos en el fichero físico."
                            : "No se ha podido validar el fichero XML.";
  qz::CuadroMensaje(std::string(titular) + "\n" + documento->motivo, qz::TipoMensaje::Stop);
  return documento->codigo;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> argumentos;
  // Paths are taken byte for byte, as the file system names them.
  for (int i = 1; i < argc; ++i) argumentos.emplace_back(argv[i]);

  if (argumentos.empty() || Empieza(argumentos[0], "-h")) {
    qz::CuadroMensaje(TextoUso());
    return 0;
  }

  qz::xmliso::DocumentoIso documento;
  if (Empieza(argumentos[0], "-td")) {
    const std::string ruta = argumentos.size() > 1 ? argumentos[1] : std::string();
    const std::string destino = argumentos.size() > 2 ? argumentos[2] : std::string("f.t");
    if (const int codigo = Comprueba(ruta, &documento); codigo != 0) return codigo;
    int error = 0;
    if (!qz::ficheros::EscribeAtomico(destino, qz::xmliso::TextoImporte(documento.centimos) + "\n", &error)) {
      qz::CuadroMensaje("No se ha podido escribir el importe en " + destino + ": " + qz::texto::TextoErrno(error),
                        qz::TipoMensaje::Stop);
      return 1;
    }
    return 0;
  }

  // Showing: "-v-1" (or another -v word) before the path, else the whole
  // command line is the path.
  const std::string ruta = Empieza(argumentos[0], "-v") ? Une(argumentos, 1) : Une(argumentos, 0);
  if (const int codigo = Comprueba(ruta, &documento); codigo != 0) return codigo;
  qz::CuadroMensaje("Esta versión de " QZ_XML_PROGRAMA
                    " todavía no puede mostrar ficheros: el fichero es válido, pero no se muestra ni se acepta para "
                    "firmar.",
                    qz::TipoMensaje::Aviso);
  return 1;
}
