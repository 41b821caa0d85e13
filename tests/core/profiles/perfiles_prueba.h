// Record builders and raw-file helpers for the profile-store tests. The raw
// helpers read and write the files by byte offset, without the store's
// structs, so that a layout mistake in the structs cannot hide itself.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/profiles/ParametrosConfiguracion.h"
#include "core/profiles/PerfilesQZ.h"
#include "core/profiles/RanurasPerfiles.h"
#include "core/profiles/RegistrosPerfiles.h"

namespace qz::prueba {

using qz::perfiles::PonTexto;
using qz::perfiles::Texto;

inline t_Usuario Usuario(const std::string& alias, int tipo, const std::string& dn = "",
                         const std::string& serie = "") {
  t_Usuario u{};
  PonTexto(u.szAlias, alias);
  u.iTipo = tipo;
  if (!dn.empty()) {
    u.iNumCertificados = 1;
    PonTexto(u.Certificados[0].szDN, dn);
    PonTexto(u.Certificados[0].szEmisor, "CN=Emisor de prueba, O=Empresa, C=ES");
    PonTexto(u.Certificados[0].szNumeroSerie, serie);
  }
  PonTexto(u.szEmail, alias + "@empresa.test");
  return u;
}

// A user whose every certificate text and mail address is filled with one
// mark character: a record that mixes two versions shows two marks.
// The settings of a server at `puerto` that starts nothing by itself (no
// automatic first signature, no notices, no shares) and one signer, ANA
// without e-mail: without a signer the server ends at once.
inline void ServidorConUnFirmante(int puerto) {
  CParametrosConfiguracion c;
  c.m_iPrimeraFirmaAutomatica = 0;
  c.m_sPuertoServQZ = std::to_string(puerto);
  c.m_iNotificarFicherosDisponibles = 0;
  c.m_iPuestosFirmantesCorreo = 0;
  testing::internal::CaptureStdout();  // the store's notice about a missing applications file
  const int grabada = c.GrabaConfiguracionQZ();
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(grabada, 1) << c.m_sMensaje;
  ASSERT_EQ(c.GrabaConfiguracionConexQZ(), 1) << c.m_sMensaje;
  CPerfilesQZ p;
  t_Usuario u = Usuario("ANA", 0);
  u.szEmail[0] = '\0';
  ASSERT_EQ(p.InsertarUsuario(&u, true), 1);
}

inline t_Usuario Marcado(const std::string& alias, char marca) {
  t_Usuario u = Usuario(alias, 0);
  u.iNumCertificados = 3;
  for (t_Certificado& c : u.Certificados) {
    PonTexto(c.szDN, std::string(sizeof c.szDN - 1, marca));
    PonTexto(c.szEmisor, std::string(sizeof c.szEmisor - 1, marca));
    PonTexto(c.szNumeroSerie, std::string(sizeof c.szNumeroSerie - 1, marca));
  }
  PonTexto(u.szEmail, std::string(sizeof u.szEmail - 1, marca));
  return u;
}

inline t_Aplicacion Aplicacion(const std::string& nombre, int sentido, const std::string& modo = "PKCS#7_DETACHED",
                               const std::string& visor = "VisorEmbargos.exe", int coordinacion = 0) {
  t_Aplicacion a{};
  PonTexto(a.szNombre, nombre);
  a.iSentido = sentido;
  PonTexto(a.szModoFirma, modo);
  PonTexto(a.szDirDatos, "/datos/" + nombre);
  PonTexto(a.szDirFirmas, "/firmas/" + nombre);
  PonTexto(a.szDirEnvio, "/envio/" + nombre);
  PonTexto(a.szVisualizador, visor);
  a.iCoordinacionFirmantes = coordinacion;
  return a;
}

inline t_RelGrupoAplicacion Grupo(const std::string& grupo, const std::string& aplicacion, int usarMin = 0,
                                  int usarMax = 0, int minimo = 0, int maximo = 0) {
  t_RelGrupoAplicacion g{};
  PonTexto(g.szGrupo, grupo);
  PonTexto(g.szAplicacion, aplicacion);
  g.iUsarMinimo = usarMin;
  g.iUsarMaximo = usarMax;
  g.iMinimo = minimo;
  g.iMaximo = maximo;
  return g;
}

inline t_RelUsuarioGrupoAplicacion Relacion(const std::string& usuario, const std::string& grupo,
                                            const std::string& aplicacion, const std::string& visor = "VisorEmbargos.exe") {
  t_RelUsuarioGrupoAplicacion r{};
  PonTexto(r.szUsuario, usuario);
  PonTexto(r.szGrupo, grupo);
  PonTexto(r.szAplicacion, aplicacion);
  PonTexto(r.szVisualizador, visor);
  PonTexto(r.szImporteMaximo, "1500.00");
  r.iNivelFirma = 2;
  r.iPuedeMover = 1;
  r.iHabilitacion = 1;
  PonTexto(r.szSiguienteFirmante, "JEFE");
  PonTexto(r.szCiudadXades, "Madrid");
  PonTexto(r.szProvinciaXades, "Madrid");
  PonTexto(r.szCodigoPostalXades, "28001");
  PonTexto(r.szPaisXades, "ES");
  PonTexto(r.szRolFirmanteXades, "Apoderado");
  PonTexto(r.szCompromisoXades, "Aprobado");
  return r;
}

inline t_Condicion Condicion(const std::string& aplicacion, const std::string& usuarios, int firmas,
                             int importe = 0) {
  t_Condicion c{};
  PonTexto(c.szAplicacion, aplicacion);
  PonTexto(c.szUsuarios, usuarios);
  c.iFirmas = firmas;
  c.iImporteMaximo = importe;
  return c;
}

// --- Raw bytes ------------------------------------------------------------

inline std::int32_t EnteroEn(const std::string& b, std::size_t off) {
  const auto* p = reinterpret_cast<const unsigned char*>(b.data() + off);
  return static_cast<std::int32_t>(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                                   std::uint32_t(p[3]) << 24);
}

inline std::string TextoEn(const std::string& b, std::size_t off, std::size_t ancho) {
  const std::string campo = b.substr(off, ancho);
  return campo.substr(0, campo.find('\0'));
}

// A slot built field by field at its offsets.
class RanuraCruda {
 public:
  RanuraCruda(std::size_t registro, char estado = 'A') : bytes_(registro + 1, '\0') { bytes_[registro] = estado; }
  RanuraCruda& Texto(std::size_t off, const std::string& s) {
    bytes_.replace(off, s.size(), s);
    return *this;
  }
  RanuraCruda& Entero(std::size_t off, std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) bytes_[off + i] = static_cast<char>((u >> (8 * i)) & 0xFF);
    return *this;
  }
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// The aliases / names of a reader's result, freeing its array.
template <class T, class F>
std::vector<std::string> Nombres(T* lista, int n, F campo) {
  std::vector<std::string> r;
  for (int i = 0; i < n; ++i) r.emplace_back(campo(lista[i]));
  std::free(lista);
  return r;
}

inline std::vector<std::string> Alias(CPerfilesQZ& p, int tipo) {
  t_Usuario f{};
  f.iTipo = tipo;
  t_Usuario* l = nullptr;
  const int n = p.LeerUsuarios(&f, &l);
  return Nombres(l, n, [](const t_Usuario& u) { return std::string(Texto(u.szAlias)); });
}

inline std::vector<t_RelUsuarioGrupoAplicacion> Relaciones(CPerfilesQZ& p, const std::string& usuario = "",
                                                           const std::string& aplicacion = "") {
  return qz::perfiles::RelacionesDe(p, usuario, aplicacion);
}

inline std::vector<std::string> ListasCondiciones(CPerfilesQZ& p, const std::string& aplicacion) {
  t_Condicion* l = nullptr;
  const int n = p.LeerCondicionesAplicacion(aplicacion.c_str(), &l);
  return Nombres(l, n, [](const t_Condicion& c) { return std::string(Texto(c.szUsuarios)); });
}

}  // namespace qz::prueba
