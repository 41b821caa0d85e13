// A signing application for the workflow benchmarks, made once per run in a
// temporary installation: users ANA and LUIS of the test PKI (made for the
// run), PKCS#7 attached, `ficheros` bank-like data files of `tamano` bytes
// each signed by both (one signature file each, co-signed).
//
// Needs QZ_SOURCE_DIR (the source tree, for scripts/make-test-pki.sh).
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "bench/instalacion_bench.h"
#include "core/workflow/FicherosAplicacionQZ.h"
#include "crypto/QuillexKR.h"
#include "platform/ficheros.h"
#include "platform/proceso.h"

namespace qz::bench {

struct AplicacionFirmada {
  InstalacionBench instalacion;
  std::string pki, datos, firmas;
  std::vector<std::string> nombres;  // the data files, in order
};

// A user of the test PKI with its certificate's DN and serial number.
inline t_Usuario UsuarioCertificado(const std::string& alias, KR_CERT_ID& id) {
  using qz::perfiles::PonTexto;
  t_Usuario u{};
  PonTexto(u.szAlias, alias);
  u.iNumCertificados = 1;
  t_PropiedadCertificado* filas = nullptr;
  const int n = ObtenerDatosCertID(&id, &filas);
  for (int i = 0; i < n; ++i) {
    if (std::string_view(filas[i].nombre) == "Subject") PonTexto(u.Certificados[0].szDN, filas[i].valor);
    if (std::string_view(filas[i].nombre) == "SerialNumber") PonTexto(u.Certificados[0].szNumeroSerie, filas[i].valor);
  }
  LiberarPROP(filas);
  return u;
}

// The test PKI made in the installation (its path back) and named as the
// certificate store, the installation as the current directory, and empty
// profile files for the profile store to fill.
inline std::string PreparaPkiYPerfiles(const InstalacionBench& instalacion) {
  const std::string pki = instalacion.raiz + "/pki";
  qz::proceso::EjecutaArgv({"bash", std::string(QZ_SOURCE_DIR) + "/scripts/make-test-pki.sh", pki});
  ::setenv("QUILLEXQZ_CERTSTORE", pki.c_str(), 1);
  if (::chdir(instalacion.raiz.c_str()) != 0) std::perror(instalacion.raiz.c_str());
  for (const char* f : {"userqz.cfg", "aplicqz.cfg", "aplicgroupuserqz.cfg"})
    InstalacionBench::Escribe(instalacion.perfiles + "/" + f, "");
  return pki;
}

inline void PreparaAplicacionFirmada(AplicacionFirmada& e, const char* aplicacion, int ficheros,
                                     std::size_t tamano) {
  using qz::perfiles::PonTexto;
  const std::string raiz = e.instalacion.raiz;
  e.pki = PreparaPkiYPerfiles(e.instalacion);
  e.datos = raiz + "/datos";
  e.firmas = raiz + "/firmas";
  qz::ficheros::CreaDirectorios(e.datos);
  qz::ficheros::CreaDirectorios(e.firmas);

  CPerfilesQZ perfiles;
  t_Aplicacion a{};
  PonTexto(a.szNombre, aplicacion);
  a.iSentido = qz::flujo::kSentidoEmision;
  PonTexto(a.szModoFirma, "PKCS#7_ATTACHED");
  a.iAttached = qz::flujo::kAttached;
  PonTexto(a.szDirDatos, e.datos + "/*.*");
  PonTexto(a.szDirFirmas, e.firmas);
  PonTexto(a.szVisualizador, "VisorEmbargos.exe");
  perfiles.InsertarAplicacion(&a, true);

  KR_CERT_ID ana{}, luis{};
  if (ObtenerCertID("Ana", &ana, 1) != 1 || ObtenerCertID("MY:Luis", &luis, 1) != 1)
    std::fprintf(stderr, "no certificate: %s\n", ObtenerTextoError());
  for (auto [alias, id] : {std::pair<const char*, KR_CERT_ID*>{"ANA", &ana}, {"LUIS", &luis}}) {
    const t_Usuario u = UsuarioCertificado(alias, *id);
    perfiles.InsertarUsuario(&u, true);
    t_RelUsuarioGrupoAplicacion r{};
    PonTexto(r.szUsuario, alias);
    PonTexto(r.szAplicacion, aplicacion);
    perfiles.InsertarRelUsuarioGrupoAplicacion(&r, true);
  }
  for (int i = 0; i < ficheros; ++i) {
    char nombre[32];
    std::snprintf(nombre, sizeof nombre, "REMESA%04d.TXT", i);
    e.nombres.push_back(nombre);
    const std::string datos = e.datos + "/" + nombre, firma = e.firmas + "/" + nombre + ".p7b";
    qz::ficheros::EscribeAtomico(datos, ContenidoBanco(tamano, static_cast<unsigned>(i)));
    if (FirmarFichero(1, &ana, datos.c_str(), firma.c_str()) <= 0 ||
        CoFirmarFichero(&luis, firma.c_str(), firma.c_str()) <= 0)
      std::fprintf(stderr, "signing %s: %s\n", nombre, ObtenerTextoError());
  }
  LiberarIdentificador(&ana);
  LiberarIdentificador(&luis);
}

// `openssl cms -verify` of each signature file (no chain check), one run
// per file; the seconds they took, summed. `bien` becomes false when a run
// fails.
inline double VerificaConOpenssl(const AplicacionFirmada& e, bool& bien) {
  const auto t0 = std::chrono::steady_clock::now();
  for (const std::string& n : e.nombres) {
    const auto r = qz::proceso::EjecutaArgv({"openssl", "cms", "-verify", "-noverify", "-binary", "-inform", "DER",
                                             "-in", e.firmas + "/" + n + ".p7b", "-out", "/dev/null"});
    bien = bien && r.iniciado && r.codigo == 0;
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace qz::bench
