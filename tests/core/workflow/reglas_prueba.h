// Signing applications for the tests of the state rules: the users who sign
// (each holding a certificate of the test PKI), relations with levels,
// groups and limits, joint conditions, data files with a known amount, and
// real signatures made with the openssl command.
//
//   ReglasPrueba r(f);                       // the users, once per test
//   AplicacionReglas a = r.Aplicacion("E1", {.coordinacion = 1});
//   a.Relacion("ANA", "", 5);                // user, group, level, limit
//   a.Remesa("F.TXT", 100075);               // 1000.75 euros
//   a.Firma("F.TXT", {"ANA"});
//   flujo.DameEstadoFicheroUsuario(a.Importe("F.TXT"), a.Registro(), a.RelacionDe("LUIS"), a.Firmantes("F.TXT"));
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/workflow/FicherosAplicacionQZ.h"
#include "formats/common/TotalesQZ.h"
#include "tests/core/workflow/flujo_prueba.h"

namespace qz::prueba {

// Who is who: alias, test PKI user whose certificate the alias holds
// (empty: none, the user never signs), user type.
struct UsuarioReglas {
  const char* alias;
  const char* pki;
  int tipo;
};
inline constexpr UsuarioReglas kUsuariosReglas[] = {
    {"ANA", "ana", 0},           {"LUIS", "luis", 0},         {"MARTA", "marta", 0},
    {"AUTO", "marta", 3},        {"REVOCADO", "revocado", 0}, {"PEPE", "", 0},
    {"EVA", "", 0},              {"REMLUIS", "luis", 1},      {"REMANA", "ana", 1},
    {"REMREVOCADO", "revocado", 1},
};

inline std::string PkiDe(const std::string& alias) {
  for (const UsuarioReglas& u : kUsuariosReglas)
    if (alias == u.alias) return u.pki;
  ADD_FAILURE() << "no test user " << alias;
  return {};
}

struct OpcionesReglas {
  int sentido = qz::flujo::kSentidoEmision;
  std::string modo = "PKCS#7_DETACHED";
  int attached = qz::flujo::kDetached;
  std::string visor = InstalacionFlujo::kVisorRemesas;
  int coordinacion = 0;       // 1 signers in order of level, 2 joint conditions
  std::string limite = "";    // the application's maximum amount
  int verificaCertificados = 0;
};

// One application of a test, built step by step in the profiles.
class AplicacionReglas {
 public:
  AplicacionReglas(InstalacionFlujo& f, std::string nombre, const OpcionesReglas& op)
      : f_(f), nombre_(std::move(nombre)), op_(op) {
    t_Aplicacion a = f_.Aplicacion(nombre_, {.sentido = op.sentido, .modo = op.modo, .attached = op.attached,
                                             .visor = op.visor});
    a.iCoordinacionFirmantes = op.coordinacion;
    a.iVerificaCertificados = op.verificaCertificados;
    PonTexto(a.szImporteMaximo, op.limite);
    f_.Guarda(a);
  }

  const std::string& Nombre() const { return nombre_; }
  t_Aplicacion Registro() const {
    CPerfilesQZ p;
    t_Aplicacion a{};
    EXPECT_EQ(p.LeerAplicacion(nombre_.c_str(), &a), 1);
    return a;
  }

  AplicacionReglas& Relacion(const std::string& usuario, const std::string& grupo = "", int nivel = 2,
                             const std::string& limite = "") {
    t_RelUsuarioGrupoAplicacion r = qz::prueba::Relacion(usuario, grupo, nombre_);
    r.iNivelFirma = nivel;
    PonTexto(r.szImporteMaximo, limite);
    f_.Relacion(r);
    return *this;
  }
  AplicacionReglas& Grupo(const std::string& grupo, int usarMinimo, int usarMaximo, int minimo, int maximo) {
    f_.Grupo(qz::prueba::Grupo(grupo, nombre_, usarMinimo, usarMaximo, minimo, maximo));
    return *this;
  }
  AplicacionReglas& Condicion(const std::string& usuarios, int firmas, int importe = 0) {
    f_.Condicion(qz::prueba::Condicion(nombre_, usuarios, firmas, importe));
    return *this;
  }
  // The user's (first) relation with the application.
  t_RelUsuarioGrupoAplicacion RelacionDe(const std::string& usuario) const {
    for (const auto& r : qz::perfiles::RelacionesDe(perfiles_, usuario, nombre_)) return r;
    ADD_FAILURE() << usuario << " has no relation with " << nombre_;
    return {};
  }

  // A data file of `centimos`; a negative amount writes a file of no norm.
  std::string Remesa(const std::string& fichero, std::int64_t centimos) const {
    if (centimos < 0) return f_.Escribe(f_.Datos(nombre_), fichero, "esto no es un fichero bancario\r\n");
    return f_.Remesa(nombre_, fichero, centimos);
  }
  double Importe(const std::string& fichero) const {
    return dameTotales(op_.visor.c_str(), (f_.Datos(nombre_) + "/" + fichero).c_str(), nullptr);
  }
  // Signs the data file with the users' certificates: one file per signer
  // (detached) or all of them in one file (attached).
  void Firma(const std::string& fichero, const std::vector<std::string>& usuarios) const {
    const std::string datos = f_.Datos(nombre_) + "/" + fichero;
    if (op_.attached != qz::flujo::kDetached) {
      std::vector<std::string> pki;
      for (const std::string& u : usuarios) pki.push_back(PkiDe(u));
      f_.FirmaOpenssl(datos, f_.Firmas(nombre_) + "/" + fichero + ".p7b", pki, true);
      return;
    }
    for (const std::string& u : usuarios)
      f_.FirmaOpenssl(datos, f_.Firmas(nombre_) + "/" + fichero + "." + u + ".p7b", {PkiDe(u)}, false);
  }
  // The signers the signer listing reads from the signature files.
  std::vector<std::string> Firmantes(const std::string& fichero) const {
    CFicherosAplicacionQZ flujo;
    std::vector<std::string> usuarios, sujetos;
    std::string importe;
    EXPECT_GE(flujo.DameFirmantesFichero(fichero, nombre_, usuarios, sujetos, importe), 0) << fichero;
    return usuarios;
  }
  // Writes the enabling file of the application (its entries do not matter
  // to the state rules).
  void Habilita() const { f_.FirmaHabilitacion(nombre_, "F;X\r\n"); }

 private:
  InstalacionFlujo& f_;
  std::string nombre_;
  OpcionesReglas op_;
  mutable CPerfilesQZ perfiles_;
};

// The users of every test of the rules, stored once.
class ReglasPrueba {
 public:
  explicit ReglasPrueba(InstalacionFlujo& f) : f_(f) {
    for (const UsuarioReglas& u : kUsuariosReglas) {
      const std::string pki = u.pki;
      f_.Usuario(pki.empty() ? Usuario(u.alias, u.tipo)
                             : Usuario(u.alias, u.tipo, InstalacionFlujo::DN(pki), InstalacionFlujo::Serie(pki)));
    }
  }
  AplicacionReglas Aplicacion(const std::string& nombre, const OpcionesReglas& op = {}) {
    return AplicacionReglas(f_, nombre, op);
  }

 private:
  InstalacionFlujo& f_;
};

}  // namespace qz::prueba
