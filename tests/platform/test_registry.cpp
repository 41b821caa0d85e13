#include "platform/registry.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "platform/ficheros.h"
#include "tests/support/instalacion.h"

using namespace qz::registro;
using qz::prueba::InstalacionTemporal;

namespace {

class Registro : public ::testing::Test {
 protected:
  InstalacionTemporal inst;
  void Ini(const std::string& contenido) { inst.Escribe(inst.Registro(), contenido); }
};

}  // namespace

TEST_F(Registro, MissingFileSectionAndValueAreTold) {
  std::string v;
  ::setenv("QUILLEXQZ_REGISTRY", (inst.Raiz() + "/no-existe.ini").c_str(), 1);
  EXPECT_EQ(LeeCadena(kClaveQuillexQZ, "InstallPath", v), Resultado::SinClave);
  ::setenv("QUILLEXQZ_REGISTRY", inst.Registro().c_str(), 1);

  Ini("[HKLM\\SOFTWARE\\OTRA]\nInstallPath=/x\n[HKLM\\SOFTWARE\\CORVANA\\QUILLEXQZ]\n; comentario\nOtro=1\n");
  EXPECT_EQ(LeeCadena(kClaveQuillexQZ, "InstallPath", v), Resultado::SinValor);
  EXPECT_TRUE(ExisteClave(kClaveQuillexQZ));
  EXPECT_FALSE(ExisteClave("SOFTWARE\\CORVANA\\QUILLEXQZ.600"));
  EXPECT_EQ(LeeCadena("SOFTWARE\\NADA", "Otro", v), Resultado::SinClave);
}

// A registry file that is not there is told as such, naming it, before
// anything else: what a program would say next (no key, no profiles) would
// blame something that is not the cause.
TEST_F(Registro, AMissingFileIsToldByName) {
  inst.Escribe("no-es-carpeta", "x");
  const struct {
    std::string fichero;
    std::string falta;  // empty: it can be read
  } casos[] = {
      {inst.Registro(), ""},
      {inst.Raiz() + "/no-existe.ini", "El fichero de registro \"" + inst.Raiz() + "/no-existe.ini\" no existe."},
      {inst.Raiz() + "/no-es-carpeta/registry.ini",
       "El fichero de registro \"" + inst.Raiz() + "/no-es-carpeta/registry.ini\" no existe."},
      {inst.Raiz(), "No se ha podido leer el fichero de registro \"" + inst.Raiz() + "\": Es un directorio."},
  };
  for (const auto& c : casos) {
    ::setenv("QUILLEXQZ_REGISTRY", c.fichero.c_str(), 1);
    EXPECT_EQ(FaltaFicheroRegistro(), c.falta) << c.fichero;
  }
  ::setenv("QUILLEXQZ_REGISTRY", inst.Registro().c_str(), 1);
  // A file that is not a registry (other bytes, or text with a line that
  // is no key, value or comment) is its fault too, said with the line; a
  // registry without the installation's key is still a registry.
  auto noEs = [&](int linea) {
    return "El fichero de registro \"" + inst.Registro() + "\" no es un fichero de registro: su línea " +
           std::to_string(linea) + " no es una clave, un valor ni un comentario.";
  };
  const struct {
    std::string contenido;
    std::string falta;
  } contenidos[] = {
      {"", ""},
      {"\n; nada\n# nada\n[HKLM\\SOFTWARE\\OTRA]\r\n  Valor = 1 \r\n\tOtro=\n", ""},
      {"[HKLM\\SOFTWARE\\CORVANA\\QUILLEXQZ]\nInstallPath=/opt/qz\nesto no es nada\n", noEs(3)},
      {std::string("\x7F" "ELF\x02\x01\x01\0\0\0\0", 11) + "=\n", noEs(1)},  // a program
      {"[HKLM\\SOFTWARE\\CORVANA\\QUILLEXQZ]\nInstall\x01Path=/opt\n", noEs(2)},
      {"=sin nombre\n", noEs(1)},
  };
  for (const auto& c : contenidos) {
    Ini(c.contenido);
    EXPECT_EQ(FaltaFicheroRegistro(), c.falta) << c.contenido;
  }
  // Without the variable the default file is the one named.
  ::unsetenv("QUILLEXQZ_REGISTRY");
  if (!qz::ficheros::Existe("/etc/quillexqz/registry.ini")) {
    EXPECT_EQ(FaltaFicheroRegistro(), "El fichero de registro \"/etc/quillexqz/registry.ini\" no existe.");
  }
  ::setenv("QUILLEXQZ_REGISTRY", inst.Registro().c_str(), 1);
}

TEST_F(Registro, NamesCompareWithoutCaseAndRootIsOptional) {
  Ini("[hklm\\software\\corvana\\quillexqz]\r\n  installpath = /opt/quillex qz  \r\n");
  for (const char* clave : {"SOFTWARE\\CORVANA\\QUILLEXQZ", "HKLM\\SOFTWARE\\CORVANA\\QUILLEXQZ",
                            "HKEY_LOCAL_MACHINE\\Software\\Corvana\\QuillexQZ"}) {
    std::string v;
    ASSERT_EQ(LeeCadena(clave, "InstallPath", v), Resultado::Ok) << clave;
    EXPECT_EQ(v, "/opt/quillex qz");
  }
}

TEST_F(Registro, EmptyValueIsPresent) {
  Ini("[HKLM\\SOFTWARE\\CORVANA\\QUILLEXQZ]\nInstallPath=\n");
  std::string v = "x";
  EXPECT_EQ(LeeCadena(kClaveQuillexQZ, "InstallPath", v), Resultado::Ok);
  EXPECT_EQ(v, "");
}

TEST_F(Registro, DwordForms) {
  Ini("[HKLM\\SOFTWARE\\CORVANA\\QUILLEXQZ.600]\nA=1\nB=0x1F\nC=dword:0000000a\nD=no\nE=4294967296\n");
  const char* k = "SOFTWARE\\CORVANA\\QUILLEXQZ.600";
  std::uint32_t n = 0;
  EXPECT_EQ(LeeDword(k, "A", n), Resultado::Ok);
  EXPECT_EQ(n, 1u);
  EXPECT_EQ(LeeDword(k, "B", n), Resultado::Ok);
  EXPECT_EQ(n, 31u);
  EXPECT_EQ(LeeDword(k, "C", n), Resultado::Ok);
  EXPECT_EQ(n, 10u);
  EXPECT_EQ(LeeDword(k, "D", n), Resultado::SinValor);
  EXPECT_EQ(LeeDword(k, "E", n), Resultado::SinValor);
  EXPECT_EQ(LeeDword(k, "F", n), Resultado::SinValor);
}

TEST_F(Registro, SettingsFallBackToTheirDefault) {
  Ini("[HKLM\\SOFTWARE\\CORVANA\\QUILLEXQZ]\nClave=propia\n");
  EXPECT_EQ(LeeAjuste(kClaveQuillexQZ, "Clave", "defecto"), "propia");
  EXPECT_EQ(LeeAjuste(kClaveQuillexQZ, "Otra", "defecto"), "defecto");
  EXPECT_EQ(LeeAjuste("SOFTWARE\\NADA", "Clave", "defecto"), "defecto");
}

TEST_F(Registro, WritingKeepsEverythingElse) {
  Ini("; cabecera\n[HKLM\\SOFTWARE\\CORVANA\\QUILLEXQZ]\nInstallPath=/a\nOtro=1\n[HKLM\\SOFTWARE\\X]\nY=2\n");
  ASSERT_TRUE(EscribeCadena(kClaveQuillexQZ, "installpath", "/b"));
  ASSERT_TRUE(EscribeCadena(kClaveQuillexQZ, "Nuevo", "año"));
  ASSERT_TRUE(EscribeCadena("SOFTWARE\\CORVANA\\QUILLEXQZ.600", "UsaCache", "1"));
  std::string v;
  EXPECT_EQ(LeeCadena(kClaveQuillexQZ, "InstallPath", v), Resultado::Ok);
  EXPECT_EQ(v, "/b");
  EXPECT_EQ(LeeCadena(kClaveQuillexQZ, "Nuevo", v), Resultado::Ok);
  EXPECT_EQ(v, "año");
  EXPECT_EQ(LeeCadena(kClaveQuillexQZ, "Otro", v), Resultado::Ok);
  EXPECT_EQ(LeeCadena("SOFTWARE\\X", "Y", v), Resultado::Ok);
  EXPECT_EQ(LeeCadena("SOFTWARE\\CORVANA\\QUILLEXQZ.600", "UsaCache", v), Resultado::Ok);
  const std::string fichero = inst.Lee(inst.Registro());
  EXPECT_NE(fichero.find("; cabecera\n"), std::string::npos);
  EXPECT_NE(fichero.find("Nuevo=a\xC3\xB1o"), std::string::npos) << "the file is written as UTF-8";
}

TEST_F(Registro, Cp1252FileIsReadAsIs) {
  Ini("[HKLM\\SOFTWARE\\CORVANA\\QUILLEXQZ]\nInstallPath=/opt/a\xF1o\n");
  std::string v;
  ASSERT_EQ(LeeCadena(kClaveQuillexQZ, "InstallPath", v), Resultado::Ok);
  EXPECT_EQ(v, "/opt/año");
}

// The record make install leaves beside an installation's programs, naming
// the registry file they read. It decides which registry (accounts,
// profiles, secrets) the programs believe, so it is taken only when the
// file and every directory above it are the caller's or root's to write,
// and is never read through a link or from anything but a regular file;
// otherwise it is refused, said with the file and why, and nothing is read
// in its place.
TEST_F(Registro, AnInstallationsRecordIsBelievedOnlyWhenNobodyElseCouldHaveWrittenIt) {
  const std::string dir = inst.Raiz() + "/programas";
  ASSERT_TRUE(qz::ficheros::CreaDirectorios(dir));
  ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
  const std::string registro = dir + "/" + kFicheroRegistroInstalacion;
  const std::string otro = inst.Raiz() + "/otro-registro";
  inst.Escribe(otro, "/etc/otra/registry.ini");
  using E = RegistroInstalacion::Estado;
  const std::string noSeUsa = "El fichero \"" + registro + "\", que dice qué fichero de registro lee esta instalación, ";
  struct Caso {
    const char* nombre;
    std::function<void()> prepara;
    E estado;
    std::string ruta;    // Registrado: the registry file it names
    std::string motivo;  // NoSeUsa: a part of what it says
  };
  const auto escribe = [&](const std::string& texto, mode_t modo) {
    return [&, texto, modo] {
      inst.Escribe(registro, texto);
      ASSERT_EQ(::chmod(registro.c_str(), modo), 0);
    };
  };
  const Caso casos[] = {
      {"no record", [] {}, E::Ninguno, "", ""},
      {"a path", escribe("/etc/quillexqz/prueba.ini", 0644), E::Registrado, "/etc/quillexqz/prueba.ini", ""},
      {"a path and its line end", escribe("/etc/quillexqz/prueba.ini\n", 0644), E::Registrado,
       "/etc/quillexqz/prueba.ini", ""},
      {"a relative path", escribe("prueba.ini", 0644), E::NoSeUsa, "", "no tiene la ruta absoluta de un fichero"},
      {"empty", escribe("", 0644), E::NoSeUsa, "", "no tiene la ruta absoluta de un fichero"},
      {"two lines", escribe("/etc/a.ini\n/etc/b.ini\n", 0644), E::NoSeUsa, "", "no tiene la ruta absoluta"},
      {"anybody may write it", escribe("/etc/quillexqz/prueba.ini", 0666), E::NoSeUsa, "",
       "cualquier usuario puede escribir en \"" + registro + "\""},
      {"its group may write it", escribe("/etc/quillexqz/prueba.ini", 0664), E::NoSeUsa, "",
       "pueden escribir en \"" + registro + "\""},
      {"its directory others may write",
       [&] {
         inst.Escribe(registro, "/etc/quillexqz/prueba.ini");
         ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
       },
       E::NoSeUsa, "", "cualquier usuario puede escribir en \"" + dir + "\""},
      {"a link to a file of the caller's",
       [&] { ASSERT_EQ(::symlink(otro.c_str(), registro.c_str()), 0); }, E::NoSeUsa, "", "enlace"},
      {"a directory", [&] { ASSERT_TRUE(qz::ficheros::CreaDirectorios(registro)); }, E::NoSeUsa, "",
       "no es un fichero"},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(registro.c_str(), 0644), 0); }, E::NoSeUsa, "", "no es un fichero"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    std::error_code e;
    std::filesystem::remove_all(registro, e);
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
    c.prepara();
    const RegistroInstalacion r = RegistroDeLaInstalacion(dir);
    EXPECT_EQ(r.estado, c.estado) << r.motivo;
    if (c.estado == E::Registrado) {
      EXPECT_EQ(r.ruta, c.ruta);
    }
    if (c.estado == E::NoSeUsa) {
      EXPECT_EQ(r.motivo.rfind(noSeUsa, 0), 0u) << r.motivo;
      EXPECT_NE(r.motivo.find(c.motivo), std::string::npos) << r.motivo;
      EXPECT_NE(r.motivo.find("No se lee ningún fichero de registro"), std::string::npos) << r.motivo;
    }
  }
  // Another user's record (root only: it gives the file away).
  if (::geteuid() == 0) {
    std::error_code e;
    std::filesystem::remove_all(registro, e);
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
    inst.Escribe(registro, "/etc/quillexqz/prueba.ini");
    ASSERT_EQ(::chown(registro.c_str(), 65534, 65534), 0);
    const RegistroInstalacion r = RegistroDeLaInstalacion(dir);
    EXPECT_EQ(r.estado, E::NoSeUsa);
    EXPECT_NE(r.motivo.find("pertenece al usuario"), std::string::npos) << r.motivo;
  }
}

// The registry file itself, whichever way it is named, decides what a
// program trusts (the administrators' group, the services' account, the
// secrets): it is believed only as the record is, root's or the caller's,
// and nobody else's to write along its whole path. Refused, nothing of it
// is read, nothing rewrites it, and the first thing said names the file
// and why. A file believed once and changed after is looked at again.
TEST_F(Registro, TheFileIsBelievedOnlyWhenNobodyElseCouldHaveWrittenIt) {
  const std::string contenido = "[HKLM\\SOFTWARE\\CORVANA\\QUILLEXQZ]\nGrupoAdministradores=otros\n";
  struct Caso {
    const char* nombre;
    mode_t modoDirectorio, modoFichero;
    bool creidoAntes;      // read once before the file gets `modoFichero`
    const char* motivo;    // what it says after the file's name; empty: believed
    bool delDirectorio;    // the directory is named in it, not the file
  };
  const Caso casos[] = {
      {"the caller's, 0644", 0755, 0644, false, "", false},
      {"anybody may write it", 0755, 0666, false, "cualquier usuario puede escribir en ", false},
      {"its group may write it", 0755, 0664, false, " pueden escribir en ", false},
      {"its directory anybody may write", 0777, 0644, false, "cualquier usuario puede escribir en ", true},
      {"changed after it was believed", 0755, 0646, true, "cualquier usuario puede escribir en ", false},
  };
  int n = 0;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    const std::string dir = inst.Raiz() + "/conf" + std::to_string(++n);
    const std::string fichero = dir + "/registry.ini";
    ::setenv("QUILLEXQZ_REGISTRY", fichero.c_str(), 1);
    ASSERT_TRUE(qz::ficheros::CreaDirectorios(dir));
    ASSERT_EQ(::chmod(dir.c_str(), c.modoDirectorio), 0);
    inst.Escribe(fichero, contenido);
    ASSERT_EQ(::chmod(fichero.c_str(), 0644), 0);
    std::string v;
    if (c.creidoAntes) {
      ASSERT_EQ(LeeCadena(kClaveQuillexQZ, "GrupoAdministradores", v), Resultado::Ok);
    }
    ASSERT_EQ(::chmod(fichero.c_str(), c.modoFichero), 0);
    const std::string falta = FaltaFicheroRegistro();
    v.clear();
    const Resultado r = LeeCadena(kClaveQuillexQZ, "GrupoAdministradores", v);
    if (*c.motivo == '\0') {
      EXPECT_EQ(falta, "");
      EXPECT_EQ(r, Resultado::Ok);
      EXPECT_EQ(v, "otros");
      continue;
    }
    const std::string citado = "\"" + (c.delDirectorio ? dir : fichero) + "\"";
    EXPECT_EQ(falta.rfind("El fichero de registro \"" + fichero + "\" no es de confianza: ", 0), 0u) << falta;
    EXPECT_NE(falta.find(c.motivo + citado), std::string::npos) << falta;
    EXPECT_NE(falta.find("No se lee ningún fichero de registro"), std::string::npos) << falta;
    EXPECT_EQ(r, Resultado::SinClave) << v;
    EXPECT_FALSE(EscribeCadena(kClaveQuillexQZ, "InstallPath", "/x"));
    EXPECT_EQ(inst.Lee(fichero), contenido);
  }
  // Another user's file, or one in another user's directory (root only: it
  // gives them away).
  if (::geteuid() == 0) {
    const std::string dir = inst.Raiz() + "/ajeno";
    const std::string fichero = dir + "/registry.ini";
    ::setenv("QUILLEXQZ_REGISTRY", fichero.c_str(), 1);
    ASSERT_TRUE(qz::ficheros::CreaDirectorios(dir));
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
    inst.Escribe(fichero, contenido);
    ASSERT_EQ(::chmod(fichero.c_str(), 0644), 0);
    for (const std::string& deOtro : {fichero, dir}) {
      ASSERT_EQ(::chown(deOtro.c_str(), 65534, 65534), 0);
      EXPECT_NE(FaltaFicheroRegistro().find("no es de confianza: \"" + deOtro + "\" pertenece al usuario "),
                std::string::npos)
          << FaltaFicheroRegistro();
      ASSERT_EQ(::chown(deOtro.c_str(), 0, 0), 0);
    }
  }
  ::setenv("QUILLEXQZ_REGISTRY", inst.Registro().c_str(), 1);
}

// With no record beside the programs, the default file is read only where
// nobody but root or the caller could have removed a record: in a
// directory others may write, its absence proves nothing.
TEST_F(Registro, NoRecordCountsOnlyWhereNobodyElseCouldHaveRemovedIt) {
  const std::string dir = inst.Raiz() + "/programas";
  ASSERT_TRUE(qz::ficheros::CreaDirectorios(dir));
  const std::string registro = dir + "/" + kFicheroRegistroInstalacion;
  ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
  EXPECT_EQ(RegistroDeLaInstalacion(dir).estado, RegistroInstalacion::Estado::Ninguno);
  ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
  const RegistroInstalacion r = RegistroDeLaInstalacion(dir);
  EXPECT_EQ(r.estado, RegistroInstalacion::Estado::NoSeUsa);
  EXPECT_EQ(r.motivo, "El fichero \"" + registro +
                          "\", que dice qué fichero de registro lee esta instalación, no está, y otros pudieron "
                          "borrarlo: cualquier usuario puede escribir en \"" + dir + "\" (root lo corrige con: chmod o-w \"" +
                          dir + "\", o chmod +t \"" + dir +
                          "\" si otros deben seguir creando nombres en él). No se lee ningún fichero de registro "
                          "mientras tanto.");
  // Sticky, as /tmp: nobody else may remove root's or the caller's record.
  ASSERT_EQ(::chmod(dir.c_str(), 01777), 0);
  EXPECT_EQ(RegistroDeLaInstalacion(dir).estado, RegistroInstalacion::Estado::Ninguno);
}
