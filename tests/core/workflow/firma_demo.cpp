// firma_demo: drives the workflow's signing for the demo (make demo), as the
// user program and the server will.
//
//   firma_demo APP USER FILE   USER signs FILE of APP with his first
//                              certificate found in the stores
//   firma_demo APP USER        the automatic signer's run of USER on APP,
//                              enabling when allowed; prints its report
//
// Exit code 0 when something was signed (or enabled), 1 otherwise.
#include <cstdio>
#include <string>

#include "core/workflow/FicherosAplicacionQZ.h"
#include "platform/texto.h"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fputs("uso: firma_demo APLICACION USUARIO [FICHERO]\n", stderr);
    return 1;
  }
  const std::string app = argv[1], usuario = argv[2];
  CFicherosAplicacionQZ flujo;
  if (argc == 3) {
    std::string informe;
    const int r = flujo.FirmaFicherosAplicacion(app, usuario, 1, &informe);
    qz::texto::EscribeConsola(stdout, informe + (informe.empty() || informe.back() == '\n' ? "" : "\n"));
    std::printf("resultado %d\n", r);
    return r > 0 ? 0 : 1;
  }
  t_Usuario u{};
  KR_CERT_ID id{};
  if (flujo.LeerUsuario(usuario.c_str(), &u) != 1 || u.iNumCertificados < 1 ||
      ObtenerCertID(u.Certificados[0].szDN, &id, 1) != 1) {
    std::fprintf(stderr, "%s: sin certificado\n", usuario.c_str());
    return 1;
  }
  const int r = flujo.FirmaFicheroQZ(&id, app, usuario, argv[3]);
  LiberarIdentificador(&id);
  std::printf("FirmaFicheroQZ: %d\n", r);
  return r >= 1 ? 0 : 1;
}
