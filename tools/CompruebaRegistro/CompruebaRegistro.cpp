// CompruebaRegistro: whether the installation's programs would believe a
// registry file, or an installation's record of it, judged by their own
// code (platform/registry) as whoever runs it. make install asks it before
// it writes anything, so that it never keeps, makes or records what the
// programs would then refuse, and says the programs' own reason.
//
//   CompruebaRegistro -registro DIRECTORIO
//     The record ("registro") of the installation in DIRECTORIO: 0 and the
//     registry file it names on standard output; 1 when there is none (and
//     nobody else could have removed one); 2 when it is not used, why on
//     standard error.
//   CompruebaRegistro -fichero FICHERO
//     The registry file FICHERO: 0 when it is believed and read whole; 1
//     when it is not there and one made there would be believed (what the
//     programs say of it on standard error); 2 when it is refused, or one
//     made there would not be, why on standard error.
//
// 3: wrong use.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/registry.h"
#include "platform/texto.h"

namespace {

void Dice(std::FILE* f, const std::string& texto) { qz::texto::EscribeConsola(f, texto + "\n"); }

int Registro(const std::string& directorio) {
  using E = qz::registro::RegistroInstalacion::Estado;
  const qz::registro::RegistroInstalacion r = qz::registro::RegistroDeLaInstalacion(directorio);
  switch (r.estado) {
    case E::Registrado:
      // The path's own bytes, as the programs open it: make install records
      // and opens exactly that file.
      std::fwrite(r.ruta.data(), 1, r.ruta.size(), stdout);
      return 0;
    case E::Ninguno: return 1;
    case E::NoSeUsa: Dice(stderr, r.motivo); return 2;
  }
  return 2;
}

int Fichero(const std::string& ruta) {
  using E = qz::registro::Diagnostico::Estado;
  const qz::registro::Diagnostico d = qz::registro::DiagnosticaFicheroRegistro(ruta);
  switch (d.estado) {
    case E::Creido: return 0;
    case E::Rechazado: Dice(stderr, d.texto); return 2;
    case E::NoExiste: break;
  }
  const std::string motivo = qz::registro::MotivoContraNuevoRegistro(ruta);
  if (motivo.empty()) {
    Dice(stderr, d.texto);
    return 1;
  }
  Dice(stderr, qz::texto::FormatoC("Un fichero de registro \"%s\" no sería de confianza: %s.", ruta.c_str(),
                                   motivo.c_str()));
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "-registro") == 0) return Registro(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "-fichero") == 0) return Fichero(argv[2]);
  Dice(stderr, "uso: CompruebaRegistro -registro DIRECTORIO | -fichero FICHERO");
  return 3;
}
