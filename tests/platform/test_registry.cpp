#include "platform/registry.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>

#include "platform/ficheros.h"
#include "platform/proceso.h"
#include "tests/support/colas_prueba.h"
#include "tests/support/cuerpos.h"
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
  // Without the variable, and with no record beside the program, the
  // default file is the one named, and the record too.
  ::unsetenv("QUILLEXQZ_REGISTRY");
  if (!qz::ficheros::Existe("/etc/quillexqz/registry.ini")) {
    EXPECT_EQ(FaltaFicheroRegistro(), "El fichero de registro \"/etc/quillexqz/registry.ini\" no existe; tampoco existe \"" +
                                          qz::proceso::DirectorioPrograma() +
                                          "/registro\", que diría qué otro fichero de registro lee esta instalación.");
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
       [&] { ASSERT_EQ(::symlink(otro.c_str(), registro.c_str()), 0); }, E::NoSeUsa, "",
       "enlace simbólico (root lo corrige con: cp --remove-destination " + otro + " " + registro + ")"},
      // Refused for the directory, not for being a link: the directory's
      // mend alone.
      {"a link to a file of the caller's, where others may write",
       [&] {
         ASSERT_EQ(::symlink(otro.c_str(), registro.c_str()), 0);
         ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
       },
       E::NoSeUsa, "", "cualquier usuario puede escribir en \"" + dir + "\" (root lo corrige con: chmod go-w " + dir},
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
      // One line mends it: never a second one for the same refusal.
      const std::size_t arreglo = r.motivo.find("(root lo corrige con: ");
      EXPECT_EQ(r.motivo.find("(root lo corrige con: ", arreglo + 1), std::string::npos) << r.motivo;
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
    // Another user's link at the file's name, where others may make names:
    // it is never opened, and what is said is why, not that opening failed.
    const std::string pegajoso = inst.Raiz() + "/pegajoso", enlace = pegajoso + "/registry.ini";
    ASSERT_TRUE(qz::ficheros::CreaDirectorios(pegajoso));
    ASSERT_EQ(::chmod(pegajoso.c_str(), 01777), 0);
    ASSERT_EQ(::symlink(fichero.c_str(), enlace.c_str()), 0);
    ASSERT_EQ(::lchown(enlace.c_str(), 65534, 65534), 0);
    ::setenv("QUILLEXQZ_REGISTRY", enlace.c_str(), 1);
    EXPECT_EQ(FaltaFicheroRegistro().rfind("El fichero de registro \"" + enlace + "\" no es de confianza: el enlace "
                                           "simbólico \"" + enlace + "\" pertenece al usuario ",
                                           0),
              0u)
        << FaltaFicheroRegistro();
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
                          "borrarlo: cualquier usuario puede escribir en \"" + dir + "\" (root lo corrige con: chmod go-w " +
                          dir + ", o chmod +t " + dir +
                          " si otros deben seguir creando nombres en él). No se lee ningún fichero de registro "
                          "mientras tanto.");
  // Sticky, as /tmp: nobody else may remove root's or the caller's record.
  ASSERT_EQ(::chmod(dir.c_str(), 01777), 0);
  EXPECT_EQ(RegistroDeLaInstalacion(dir).estado, RegistroInstalacion::Estado::Ninguno);
}

namespace {

// Root's first mend in a refusal: the line after "(root lo corrige con: "
// or "(root lo borra: ", up to its first alternative or its parenthesis
// (outside the quotes the line puts names in); empty when the text gives
// none.
std::string ArregloDeRoot(const std::string& texto) {
  std::size_t inicio = std::string::npos;
  for (const std::string marca : {"(root lo corrige con: ", "(root lo borra: "}) {
    const std::size_t i = texto.find(marca);
    if (i != std::string::npos && (inicio == std::string::npos || i + marca.size() < inicio)) inicio = i + marca.size();
  }
  if (inicio == std::string::npos) return {};
  bool citado = false;
  std::size_t fin = inicio;
  for (; fin < texto.size(); ++fin) {
    if (!citado && texto[fin] == '\\') ++fin;  // an escaped quote ('\'')
    else if (texto[fin] == '\'') citado = !citado;
    if (!citado && (texto[fin] == ')' || texto.compare(fin, 4, ", o ") == 0)) break;
  }
  return texto.substr(inicio, fin - inicio);
}

// What a member's programs are told of the registry file ARGS[1] (ARGS[0]
// "fichero") or of the record in directory ARGS[1] (ARGS[0] "registro"),
// on standard output; 0 when it is believed.
QZ_CUERPO(RegistroComoMiembro) {
  std::string texto;
  if (args.at(0) == "fichero") {
    ::setenv("QUILLEXQZ_REGISTRY", args.at(1).c_str(), 1);
    texto = FaltaFicheroRegistro();
  } else {
    texto = RegistroDeLaInstalacion(args.at(1)).motivo;
  }
  std::fwrite(texto.data(), 1, texto.size(), stdout);
  return texto.empty() ? 0 : 1;
}

// A member's program writing a value into the registry file ARGS[0]: 0
// when it was written.
QZ_CUERPO(EscribeRegistroComoMiembro) {
  ::setenv("QUILLEXQZ_REGISTRY", args.at(0).c_str(), 1);
  return EscribeCadena(kClaveQuillexQZ, "InstallPath", "/del/miembro") ? 0 : 1;
}

}  // namespace

// A value is written only over a file read whole (or where there is none):
// a file its writer could not read is never replaced by one holding only
// the new value. Here a member's own directory holds root's registry file
// that only root reads.
TEST_F(Registro, AFileThatCouldNotBeReadIsNeverRewritten) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: a temporary member writes beside root's file";
  qz::prueba::CuentaTemporal miembro("qzrge");
  ASSERT_TRUE(miembro.Creada());
  ASSERT_EQ(::chmod(inst.Raiz().c_str(), 0755), 0);
  const std::string dir = inst.Raiz() + "/delmiembro", fichero = dir + "/registry.ini";
  ASSERT_TRUE(qz::ficheros::CreaDirectorios(dir));
  ASSERT_EQ(::chown(dir.c_str(), miembro.Uid(), miembro.Gid()), 0);
  const std::string contenido = "[HKLM\\SOFTWARE\\CORVANA\\QUILLEXQZ]\nCertStore=/srv/almacen\n";
  inst.Escribe(fichero, contenido);
  ASSERT_EQ(::chmod(fichero.c_str(), 0600), 0);
  EXPECT_EQ(miembro.Ejecuta("EscribeRegistroComoMiembro", {fichero}), 1);
  EXPECT_EQ(inst.Lee(fichero), contenido);
  // Where there is none, it is made.
  const std::string nuevo = dir + "/nuevo.ini";
  EXPECT_EQ(miembro.Ejecuta("EscribeRegistroComoMiembro", {nuevo}), 0);
  EXPECT_NE(inst.Lee(nuevo).find("InstallPath=/del/miembro"), std::string::npos);
}

// Every refusal of the registry file or of its record gives root one line
// that mends it whole: after it, the same program believes what it refused
// (or, for another user's file, finds nothing there), never a second
// refusal of the same file. Another user's file is removed, never taken
// over: its words would become root's.
TEST_F(Registro, EachRefusalGivesRootOneLineThatMendsIt) {
  const bool root = ::geteuid() == 0;
  std::optional<qz::prueba::CuentaTemporal> miembro;
  if (root) {
    miembro.emplace("qzrgm");
    ASSERT_TRUE(miembro->Creada());
    ASSERT_EQ(::chmod(inst.Raiz().c_str(), 0755), 0);
  }
  // Plain names, and names a shell would read otherwise if they were not
  // quoted for it: the line does what it says, and only that.
  const std::pair<std::string, std::string> pares[] = {
      {"conf", "programas"}, {"q$(touch PWN) \"c' d", "p$(touch PWN) \"p' q"}};
  for (const auto& nombres : pares) {
    SCOPED_TRACE(nombres.first);
    const std::string contenido = "[HKLM\\SOFTWARE\\CORVANA\\QUILLEXQZ]\nInstallPath=/opt/qz\n";
    const std::string dir = inst.Raiz() + "/" + nombres.first, fichero = dir + "/registry.ini";
    const std::string programas = inst.Raiz() + "/" + nombres.second, grabado = programas + "/registro";
    const std::string otro = inst.Raiz() + "/otro-registro", cerrado = dir + "-cerrado";
    const std::string nombrado = "/etc/quillexqz/prueba.ini";
    enum class Que { Fichero, Registro };
    enum class Tras { Creido, NoEsta };
    struct Caso {
      const char* nombre;
      Que que;
      std::function<void()> prepara;
      Tras tras = Tras::Creido;
      bool comoMiembro = false;  // judged by a member's programs
      bool soloRoot = false;
    };
    const auto modo = [](const std::string& ruta, mode_t m) {
      return [ruta, m] { ASSERT_EQ(::chmod(ruta.c_str(), m), 0); };
    };
    const auto deOtro = [](const std::string& ruta) {
      return [ruta] { ASSERT_EQ(::lchown(ruta.c_str(), 65534, 65534), 0); };
    };
    const auto grabaComo = [&](const std::string& texto) {
      return [&, texto] { inst.Escribe(grabado, texto); };
    };
    const std::vector<Caso> casos = {
        {"anybody (and so its group) may write the file", Que::Fichero, modo(fichero, 0666)},
        {"its group may write the file", Que::Fichero, modo(fichero, 0664)},
        {"anybody may write its directory", Que::Fichero, modo(dir, 0777)},
        {"two ACL entries let others write it", Que::Fichero,
         [&] {
           ASSERT_EQ(qz::proceso::EjecutaArgv({"/usr/bin/setfacl", "-m", "u:nobody:rw,g:nogroup:rw", fichero}).codigo, 0);
         },
         Tras::Creido, false, true},
        {"another user's file", Que::Fichero, deOtro(fichero), Tras::NoEsta, false, true},
        {"root's file only root reads, for a member", Que::Fichero, modo(fichero, 0600), Tras::Creido, true, true},
        {"root's directory only root searches, for a member", Que::Fichero, modo(dir, 0700), Tras::Creido, true,
         true},
        // The mend names the directory that blocks, not the link: a link's
        // chmod changes where it leads.
        {"root's link to a directory beyond one only root searches, for a member", Que::Fichero,
         [&] {
           ASSERT_EQ(::mkdir(cerrado.c_str(), 0700), 0);
           ASSERT_EQ(::rename(dir.c_str(), (cerrado + "/d").c_str()), 0);
           ASSERT_EQ(::symlink((cerrado + "/d").c_str(), dir.c_str()), 0);
         },
         Tras::Creido, true, true},
        {"anybody may write the record", Que::Registro, modo(grabado, 0666)},
        {"two lines in the record", Que::Registro, grabaComo(nombrado + "\n/etc/otro.ini\n")},
        {"no path in the record", Que::Registro, grabaComo("registry.ini")},
        {"root's link at the record's name", Que::Registro,
         [&] {
           ASSERT_EQ(::unlink(grabado.c_str()), 0);
           ASSERT_EQ(::symlink(otro.c_str(), grabado.c_str()), 0);
         },
         Tras::Creido},
        {"root's record only root reads, for a member", Que::Registro, modo(grabado, 0600), Tras::Creido, true, true},
        {"a member's record where members made names", Que::Registro,
         [&] {
           ASSERT_EQ(::chown(programas.c_str(), 0, miembro->Gid()), 0);
           ASSERT_EQ(::chmod(programas.c_str(), 01775), 0);
           ASSERT_EQ(::unlink(grabado.c_str()), 0);
           ASSERT_EQ(miembro->Hace({{"escribe", grabado, nombrado}}), 0);
         },
         Tras::NoEsta, false, true},
    };
    for (const Caso& c : casos) {
      SCOPED_TRACE(c.nombre);
      if (c.soloRoot && !root) continue;
      std::error_code e;
      std::filesystem::remove_all(dir, e);
      std::filesystem::remove_all(cerrado, e);
      std::filesystem::remove_all(programas, e);
      ASSERT_TRUE(qz::ficheros::CreaDirectorios(dir));
      ASSERT_TRUE(qz::ficheros::CreaDirectorios(programas));
      ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
      ASSERT_EQ(::chmod(programas.c_str(), 0755), 0);
      inst.Escribe(fichero, contenido);
      inst.Escribe(grabado, nombrado);
      inst.Escribe(otro, nombrado);
      for (const std::string& f : {fichero, grabado, otro}) ASSERT_EQ(::chmod(f.c_str(), 0644), 0);
      c.prepara();
      const std::vector<std::string> pregunta = {c.que == Que::Fichero ? "fichero" : "registro",
                                                 c.que == Que::Fichero ? fichero : programas};
      // What the programs say: root's own, or the member's.
      const auto dicen = [&] {
        if (c.comoMiembro) {
          std::string salida;
          miembro->Ejecuta("RegistroComoMiembro", pregunta, &salida);
          return salida;
        }
        if (c.que == Que::Registro) return RegistroDeLaInstalacion(programas).motivo;
        ::setenv("QUILLEXQZ_REGISTRY", fichero.c_str(), 1);
        return FaltaFicheroRegistro();
      };
      const std::string rechazo = dicen();
      ASSERT_FALSE(rechazo.empty());
      const std::string arreglo = ArregloDeRoot(rechazo);
      ASSERT_FALSE(arreglo.empty()) << rechazo;
      EXPECT_EQ(arreglo.find("chown"), std::string::npos) << rechazo;
      // The mend is a line for root to paste into a shell: only a shell shows
      // that it reads as written and mends what was refused.
      qz::proceso::OpcionesEjecucion captura;
      captura.salida = qz::proceso::OpcionesEjecucion::Salida::Captura;
      const qz::proceso::ResultadoEjecucion hecho = qz::proceso::EjecutaArgv({"/bin/sh", "-c", arreglo}, captura);
      ASSERT_EQ(hecho.codigo, 0) << arreglo << "\n" << hecho.salida;
      // Believed now, or (another's file removed) nothing there to refuse.
      const std::string despues = dicen();
      if (c.tras == Tras::Creido) {
        EXPECT_EQ(despues, "") << arreglo;
      } else {
        EXPECT_EQ(despues.find("no es de confianza"), std::string::npos) << despues;
      }
      if (c.que == Que::Registro) {
        const RegistroInstalacion r = RegistroDeLaInstalacion(programas);
        EXPECT_EQ(r.estado, c.tras == Tras::NoEsta ? RegistroInstalacion::Estado::Ninguno
                                                   : RegistroInstalacion::Estado::Registrado)
            << r.motivo;
        if (c.tras == Tras::Creido) {
          EXPECT_EQ(r.ruta, c.nombre == std::string("no path in the record") ? kRegistroPorDefecto : nombrado);
        }
      } else {
        ::setenv("QUILLEXQZ_REGISTRY", fichero.c_str(), 1);
        EXPECT_EQ(DiagnosticaRegistro().estado,
                  c.tras == Tras::NoEsta ? Diagnostico::Estado::NoExiste : Diagnostico::Estado::Creido);
      }
    }
    std::error_code e;
    std::filesystem::remove_all(inst.Raiz() + "/" + nombres.first, e);
    std::filesystem::remove_all(cerrado, e);
    std::filesystem::remove_all(inst.Raiz() + "/" + nombres.second, e);
  }
  EXPECT_FALSE(std::filesystem::exists("PWN")) << "a name on root's line was run";
  ::setenv("QUILLEXQZ_REGISTRY", inst.Registro().c_str(), 1);
}
