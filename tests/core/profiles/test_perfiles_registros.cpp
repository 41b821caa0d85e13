// The profile files: record layouts at their byte offsets, liveness, the
// selectors of the readers, damaged files and the reuse of free slots.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/profiles/PerfilesQZ.h"
#include "platform/ficheros.h"
#include "tests/core/profiles/perfiles_prueba.h"
#include "tests/support/cuerpos.h"
#include "tests/support/instalacion.h"
#include "tests/support/mensajes_prueba.h"

using namespace qz::prueba;

namespace {

// Each slot is the packed record plus one status byte at its end. For a user that is 25 (alias) +
// 4 + 4 + 3 certificates of 941 + 100 (e-mail) + 4 = 2960, and the status byte makes 2961. The
// other sizes follow the same rule: 2422 + 1, 66 + 1, 2254 + 1 and 283 + 1.
constexpr std::size_t kRanuraUsuario = 2961;
constexpr std::size_t kRanuraAplicacion = 2423;
constexpr std::size_t kRanuraGrupo = 67;
constexpr std::size_t kRanuraRelacion = 2255;
constexpr std::size_t kRanuraCondicion = 284;

std::string Fichero(const InstalacionTemporal& inst, const char* nombre) { return inst.Perfiles() + "/" + nombre; }

// The width goes with the offset because a text may fill its field with no NUL; the comparison has
// to end at the field's edge, not run into the next field.
struct CampoTexto {
  std::size_t offset, ancho;
  const char* valor;
};
// Integers take four bytes and follow the texts with no padding, so they sit at odd offsets such
// as 25 and 29.
struct CampoEntero {
  std::size_t offset;
  std::int32_t valor;
};

// A file holding one live slot whose fields hold these values.
void CompruebaRanura(const std::string& b, std::size_t ranura, std::initializer_list<CampoTexto> textos,
                     std::initializer_list<CampoEntero> enteros) {
  // A fatal check leaves this helper alone, not the test that called it. It comes first so that
  // the status byte and the fields below are not looked up in a string too short to hold them.
  ASSERT_EQ(b.size(), ranura);
  EXPECT_EQ(b[ranura - 1], 'A');
  for (const CampoTexto& c : textos) EXPECT_EQ(TextoEn(b, c.offset, c.ancho), c.valor) << "offset " << c.offset;
  for (const CampoEntero& c : enteros) EXPECT_EQ(EnteroEn(b, c.offset), c.valor) << "offset " << c.offset;
}

}  // namespace

// Every record kind written by the store, checked byte by byte at the
// offsets other programs read it from.
TEST(RegistrosPerfiles, WrittenRecordsHaveTheirOffsetsOnDisk) {
  InstalacionTemporal inst;
  CPerfilesQZ p;

  t_Usuario u = Usuario("ANA", 3, "CN=Ana Gil, O=Empresa, C=ES", "0A1B");
  // The count and the array are set separately: raising the count to 2 is what declares the second
  // certificate, whose name is filled in next.
  u.iNumCertificados = 2;
  PonTexto(u.Certificados[1].szDN, "CN=Ana Gil 2, O=Empresa, C=ES");
  u.iAdministrador = 1;
  ASSERT_EQ(p.InsertarUsuario(&u, true), 1);
  // Certificates start at 33 and repeat every 941 bytes (450 subject, 450 issuer, 41 serial
  // number), so the second subject is at 33 + 941 = 974. Three of them end at 33 + 2823 = 2856,
  // where the e-mail begins, even though just two are in use.
  CompruebaRanura(inst.Lee(Fichero(inst, "userqz.cfg")), kRanuraUsuario,
                  {{0, 25, "ANA"},
                   {33, 450, "CN=Ana Gil, O=Empresa, C=ES"},
                   {33 + 450, 450, "CN=Emisor de prueba, O=Empresa, C=ES"},
                   {33 + 900, 41, "0A1B"},
                   {33 + 941, 450, "CN=Ana Gil 2, O=Empresa, C=ES"},
                   {2856, 100, "ANA@empresa.test"}},
                  {{25, 3}, {29, 2}, {2956, 1}});

  t_Aplicacion a = Aplicacion("NOMINAS", 3, "XADES_ENVELOPED", "VisorTransferenciasSepa.exe", 2);
  a.iAttached = 2;
  a.iComprimir = 1;
  a.iCifrar = 1;
  a.iModoEnvio = 5;
  PonTexto(a.szDirRechazados, "/rechazados");
  PonTexto(a.szCertificadoCifrado, "/certs/banco.cer");
  PonTexto(a.szPlantillaXades, "/xades/plantilla.xml");
  PonTexto(a.szImporteMaximo, "25000.50");
  a.iVerificaCertificados = 3;
  a.iHabilitacionAutomatica = 1;
  PonTexto(a.szProcesoPosterior, "postproceso NOMINAS");
  PonTexto(a.szCodigoTransferencia, "PRES-NOM");
  PonTexto(a.szEmailNotificaciones, "avisos@empresa.test");
  ASSERT_EQ(p.InsertarAplicacion(&a, true), 1);
  // The integers are scattered among the texts, so a field added or widened in the middle moves
  // all that follow it. For example, the 260 bytes from 611 end at 871, where the send mode 5 is,
  // and the next directory starts at 875.
  CompruebaRanura(inst.Lee(Fichero(inst, "aplicqz.cfg")), kRanuraAplicacion,
                  {{0, 25, "NOMINAS"},
                   {29, 50, "XADES_ENVELOPED"},
                   {91, 260, "/datos/NOMINAS"},
                   {351, 260, "/firmas/NOMINAS"},
                   {611, 260, "/envio/NOMINAS"},
                   {875, 260, "/rechazados"},
                   {1135, 260, "/certs/banco.cer"},
                   {1395, 260, "/xades/plantilla.xml"},
                   {1655, 260, "VisorTransferenciasSepa.exe"},
                   {1915, 100, "25000.50"},
                   {2027, 260, "postproceso NOMINAS"},
                   {2287, 35, "PRES-NOM"},
                   {2322, 100, "avisos@empresa.test"}},
                  {{25, 3}, {79, 2}, {83, 1}, {87, 1}, {871, 5}, {2015, 3}, {2019, 1}, {2023, 2}});

  // Four different values go into the four trailing integers, so two fields written in each
  // other's place would show up: 1, 0, 2 and 7 at offsets 50, 54, 58 and 62.
  const t_RelGrupoAplicacion g = Grupo("G1", "NOMINAS", 1, 0, 2, 7);
  ASSERT_EQ(p.InsertarRelGrupoAplicacion(&g, true), 1);
  CompruebaRanura(inst.Lee(Fichero(inst, "aplicgroupqz.cfg")), kRanuraGrupo, {{0, 25, "G1"}, {25, 25, "NOMINAS"}},
                  {{50, 1}, {54, 0}, {58, 2}, {62, 7}});

  t_RelUsuarioGrupoAplicacion r = Relacion("ANA", "G1", "NOMINAS");
  r.iNivelFirma = 5;
  r.iHabilitacion = 2;
  ASSERT_EQ(p.InsertarRelUsuarioGrupoAplicacion(&r, true), 1);
  CompruebaRanura(inst.Lee(Fichero(inst, "aplicgroupuserqz.cfg")), kRanuraRelacion,
                  {{0, 25, "ANA"},
                   {25, 25, "G1"},
                   {50, 25, "NOMINAS"},
                   {75, 1000, "VisorEmbargos.exe"},
                   {1075, 1000, "1500.00"},
                   {2087, 25, "JEFE"},
                   {2112, 35, "Madrid"},
                   {2147, 35, "Madrid"},
                   {2182, 16, "28001"},
                   {2198, 16, "ES"},
                   {2214, 20, "Apoderado"},
                   {2234, 20, "Aprobado"}},
                  {{2075, 5}, {2079, 1}, {2083, 2}});

  const t_Condicion c = Condicion("NOMINAS", "ANA, LUIS", 2, 30000);
  ASSERT_EQ(p.InsertarCondicion(&c), 1);
  // 25 + 250 puts the first integer at 275 and the second at 279; the record ends at 283, where
  // the status byte follows.
  CompruebaRanura(inst.Lee(Fichero(inst, "condicqz.cfg")), kRanuraCondicion, {{0, 25, "NOMINAS"}, {25, 250, "ANA, LUIS"}},
                  {{275, 2}, {279, 30000}});
}

// Files built byte by byte, as another program of the system leaves them,
// read back through the store.
TEST(RegistrosPerfiles, HandBuiltFilesReadThroughTheStore) {
  InstalacionTemporal inst;
  // RanuraCruda takes the record size without the status byte and adds that byte itself, 'A'
  // unless told otherwise. The offsets are written out again here, so a layout error shared by the
  // store's writer and reader would still be caught.
  inst.Escribe(Fichero(inst, "userqz.cfg"), RanuraCruda(2960)
                                                .Texto(0, "LUIS")
                                                .Entero(25, 1)
                                                .Entero(29, 1)
                                                .Texto(33, "CN=Luis, O=Empresa, C=ES")
                                                .Texto(33 + 900, "77")
                                                .Texto(2856, "luis@empresa.test")
                                                .Entero(2956, -1)
                                                .Bytes());
  inst.Escribe(Fichero(inst, "aplicqz.cfg"), RanuraCruda(2422)
                                                 .Texto(0, "COBROS")
                                                 .Entero(25, 4)
                                                 .Texto(29, "PKCS#7_ATTACHED")
                                                 .Entero(79, 1)
                                                 .Texto(1135, "/certs/cobros.cer")
                                                 .Entero(2023, 1)
                                                 .Texto(2287, "PRES-COB")
                                                 .Texto(2322, "cobros@empresa.test")
                                                 .Bytes());
  inst.Escribe(Fichero(inst, "aplicgroupqz.cfg"),
               RanuraCruda(66).Texto(0, "G2").Texto(25, "COBROS").Entero(58, 3).Entero(62, 4).Bytes());
  inst.Escribe(Fichero(inst, "aplicgroupuserqz.cfg"), RanuraCruda(2254)
                                                          .Texto(0, "LUIS")
                                                          .Texto(50, "COBROS")
                                                          .Texto(75, "<Ninguno>")
                                                          .Entero(2075, 4)
                                                          .Texto(2087, "ANA")
                                                          .Texto(2234, "Firmado")
                                                          .Bytes());
  inst.Escribe(Fichero(inst, "condicqz.cfg"),
               RanuraCruda(283).Texto(0, "COBROS").Texto(25, "LUIS, ANA").Entero(275, 1).Entero(279, 0).Bytes());
  // The deleted link comes first and names the same application, so a reader that ignored the
  // status byte would return VIEJO. The live code ends in three blanks, which the lookups below
  // rely on.
  inst.Escribe(Fichero(inst, "aplicquillex.cfg"),
               RanuraCruda(60, 'B').Texto(0, "COBROS").Texto(25, "VIEJO").Bytes() +
                   RanuraCruda(60).Texto(0, "COBROS").Texto(25, "PRES-COB   ").Bytes());

  CPerfilesQZ p;
  t_Usuario u;
  ASSERT_EQ(p.LeerUsuario("LUIS", &u), 1);
  // The unary plus makes a plain int out of the packed field, so the reference that gtest takes
  // does not point at an unaligned member.
  EXPECT_EQ(+u.iTipo, 1);
  EXPECT_EQ(Texto(u.Certificados[0].szNumeroSerie), "77");
  EXPECT_EQ(Texto(u.szEmail), "luis@empresa.test");
  // A negative value has to come back with its sign, not as a large positive number or a flag
  // reduced to 1.
  EXPECT_EQ(+u.iAdministrador, -1);

  t_Aplicacion a;
  ASSERT_EQ(p.LeerAplicacion("COBROS", &a), 1);
  EXPECT_EQ(+a.iSentido, 4);
  EXPECT_EQ(Texto(a.szModoFirma), "PKCS#7_ATTACHED");
  EXPECT_EQ(CPerfilesQZ::DameAplicacionAttached(&a), 1);
  EXPECT_EQ(Texto(a.szCertificadoCifrado), "/certs/cobros.cer");
  EXPECT_EQ(CPerfilesQZ::AplicacionMancomunada(&a), 0);
  EXPECT_EQ(Texto(a.szCodigoTransferencia), "PRES-COB");
  EXPECT_EQ(Texto(a.szEmailNotificaciones), "cobros@empresa.test");
  // Checked right after the application was read and before the group file is, since the path
  // belongs to the read just made.
  EXPECT_STREQ(p.m_szPath, (inst.Perfiles() + "/aplicqz.cfg").c_str()) << "callers read the path left here";

  t_RelGrupoAplicacion g;
  ASSERT_EQ(p.LeerGrupo("G2", "COBROS", &g), 1);
  EXPECT_EQ(+g.iMinimo, 3);
  EXPECT_EQ(+g.iMaximo, 4);

  // The group at offset 25 was left unset in the raw slot, and the relation is still found by its
  // user.
  const auto rels = Relaciones(p, "LUIS");
  ASSERT_EQ(rels.size(), 1u);
  EXPECT_EQ(Texto(rels[0].szVisualizador), "<Ninguno>");
  EXPECT_EQ(+rels[0].iNivelFirma, 4);
  EXPECT_EQ(Texto(rels[0].szSiguienteFirmante), "ANA");
  EXPECT_EQ(Texto(rels[0].szCompromisoXades), "Firmado");

  EXPECT_EQ(ListasCondiciones(p, "COBROS"), std::vector<std::string>{"LUIS, ANA"});

  t_RelQuillexAplicacion q;
  ASSERT_EQ(p.LeerRelQuillexAplicacion("COBROS", &q), 1);
  EXPECT_EQ(Texto(q.szCodigoTransferencia), "PRES-COB   ") << "the deleted link is not read";
  // This overload searches by the transfer code while the application is left empty. The stored
  // code keeps its blanks when read, yet "PRES-COB" matches "PRES-COB   ".
  t_RelQuillexAplicacion filtro{};
  PonTexto(filtro.szCodigoTransferencia, "PRES-COB");
  ASSERT_EQ(p.LeerRelQuillexAplicacion(&filtro, &q), 1) << "trailing blanks are ignored";
  EXPECT_EQ(Texto(q.szAplicacion), "COBROS");
  // VIEJO is present in the file, but just in the slot marked 'B', so the search by code must miss
  // it too.
  PonTexto(filtro.szCodigoTransferencia, "VIEJO");
  EXPECT_EQ(p.LeerRelQuillexAplicacion(&filtro, &q), 0);
  EXPECT_EQ(p.LeerRelQuillexAplicacion("NOMINAS", &q), 0);
}

// Liveness and the type and direction selectors of the readers.
TEST(RegistrosPerfiles, LivenessAndSelectors) {
  InstalacionTemporal inst;
  std::string usuarios;
  // Three reasons for not being listed are mixed with the good records: a type no reader accepts
  // (2), an empty alias in a live slot, and a status byte other than 'A', whether it is 'B' or an
  // unknown 'x'.
  for (const auto& [alias, tipo, estado] : std::vector<std::tuple<std::string, int, char>>{
           {"LOCAL", 0, 'A'},
           {"REMOTO", 1, 'A'},
           {"TIPO2", 2, 'A'},
           {"AUTO", 3, 'A'},
           {"", 0, 'A'},
           {"BORRADO", 0, 'B'},
           {"RARO", 0, 'x'},
       })
    usuarios += RanuraCruda(2960, estado).Texto(0, alias).Entero(25, tipo).Bytes();
  inst.Escribe(Fichero(inst, "userqz.cfg"), usuarios);

  std::string aplicaciones;
  for (const auto& [nombre, sentido] :
       std::vector<std::pair<std::string, int>>{{"FIRMA", 3}, {"VERIF", 4}, {"SEIS", 6}, {"", 3}})
    aplicaciones += RanuraCruda(2422).Texto(0, nombre).Entero(25, sentido).Bytes();
  inst.Escribe(Fichero(inst, "aplicqz.cfg"), aplicaciones);

  CPerfilesQZ p;
  using V = std::vector<std::string>;
  // The selector is not simply a type. 2 asks for types 0, 1 and 3, and 4 asks for 0 and 3, while
  // 0, 1 and 3 ask for that type alone. So a stored type 2 is not matched even by selector 2.
  // Results keep the order of the file.
  const struct {
    int selector;
    V esperados;
  } kTipos[] = {
      {2, V{"LOCAL", "REMOTO", "AUTO"}},
      {4, V{"LOCAL", "AUTO"}},
      {0, V{"LOCAL"}},
      {1, V{"REMOTO"}},
      {3, V{"AUTO"}},
      {5, V{}},
  };
  for (const auto& c : kTipos) EXPECT_EQ(Alias(p, c.selector), c.esperados) << "selector " << c.selector;

  t_Usuario u;
  EXPECT_EQ(p.LeerUsuario("TIPO2", &u), 0) << "a type the system does not know is no user";
  EXPECT_EQ(p.LeerUsuario("BORRADO", &u), 0);

  // For applications 11 asks for directions 3 and 4, 9 for 3, and 7 for 4; 3 and 4 also stand for
  // themselves. Unlike the user selector, 0 matches nothing, so a filter that is merely zeroed
  // finds no application.
  const struct {
    int selector;
    V esperados;
  } kSentidos[] = {
      {11, V{"FIRMA", "VERIF"}}, {9, V{"FIRMA"}}, {7, V{"VERIF"}}, {3, V{"FIRMA"}}, {4, V{"VERIF"}}, {0, V{}},
  };
  for (const auto& c : kSentidos) {
    t_Aplicacion f{};
    f.iSentido = c.selector;
    t_Aplicacion* l = nullptr;
    const int n = p.LeerAplicaciones(&f, &l);
    EXPECT_EQ(Nombres(l, n, [](const t_Aplicacion& a) { return std::string(Texto(a.szNombre)); }), c.esperados)
        << "selector " << c.selector;
  }
  t_Aplicacion a;
  EXPECT_EQ(p.LeerAplicacion("SEIS", &a), 0);

  // Arrays handed out are plain C arrays of packed records.
  t_Aplicacion f{};
  // The stride in memory is 2422, one less than the slot on disk: the status byte is not handed
  // out and there is no padding. The second name therefore starts exactly 2422 bytes after the
  // first.
  f.iSentido = 11;
  t_Aplicacion* l = nullptr;
  ASSERT_EQ(p.LeerAplicaciones(&f, &l), 2);
  EXPECT_EQ(reinterpret_cast<char*>(&l[1]) - reinterpret_cast<char*>(&l[0]), 2422);
  EXPECT_STREQ(reinterpret_cast<char*>(l) + 2422, "VERIF");
  // The caller owns the array and releases it with free, not delete.
  std::free(l);
}

// A slot cut short at the end, and records whose texts fill their fields
// without a NUL, are read without reading past them; an insert after a cut
// slot lands on the slot grid so that it and the old records stay readable.
TEST(RegistrosPerfiles, DamagedFilesAreReadAsFarAsTheyGo) {
  InstalacionTemporal inst;
  const std::string dosUsuarios = RanuraCruda(2960).Texto(0, "UNO").Entero(25, 0).Bytes() +
                                  RanuraCruda(2960).Texto(0, "DOS").Entero(25, 0).Bytes();
  // Two whole slots and 1000 bytes of a third make 5922 + 1000 = 6922 bytes. TRES has its alias
  // but no status byte, so it is not a record.
  inst.Escribe(Fichero(inst, "userqz.cfg"), dosUsuarios + RanuraCruda(2960).Texto(0, "TRES").Bytes().substr(0, 1000));
  CPerfilesQZ p;
  EXPECT_EQ(Alias(p, 2), (std::vector<std::string>{"UNO", "DOS"}));

  const t_Usuario cuatro = Usuario("CUATRO", 0);
  ASSERT_EQ(p.InsertarUsuario(&cuatro, true), 1);
  // The new record starts at 2 * 2961 = 5922, over the cut slot, and the file ends at 8883.
  // Appending at the old end, 6922, would give 9883 bytes and put the record off the grid, where
  // readers stepping by 2961 would not find it.
  EXPECT_EQ(inst.Lee(Fichero(inst, "userqz.cfg")).size(), 3 * kRanuraUsuario);
  EXPECT_EQ(Alias(p, 2), (std::vector<std::string>{"UNO", "DOS", "CUATRO"}));

  // Texts without their NUL, a certificate count far beyond three, a
  // condition list filling its field.
  RanuraCruda lleno(2960);
  // The 2823 bytes of 'Q' are 3 * 941, so all three certificates are filled from 33 to 2856
  // without one NUL. The count of 1000000 must not be used as a loop limit, because the record has
  // room for three.
  lleno.Texto(0, std::string(25, 'Z')).Entero(25, 0).Entero(29, 1000000).Texto(33, std::string(2823, 'Q'));
  inst.Escribe(Fichero(inst, "userqz.cfg"), lleno.Bytes());
  // A filter with a certificate makes the reader compare it with the stored ones, which is where
  // both the false count and the missing NULs would lead it past the record.
  t_Usuario f{};
  f.iTipo = 2;
  f.iNumCertificados = 1;
  PonTexto(f.Certificados[0].szDN, "CN=Nadie");
  PonTexto(f.Certificados[0].szNumeroSerie, "1");
  t_Usuario* l = nullptr;
  EXPECT_EQ(p.LeerUsuarios(&f, &l), 0);
  std::free(l);
  t_Usuario u;
  // The alias field holds 24 characters and a NUL, so a key of 25 cannot be a proper alias. The
  // damaged record is still listed by the next check, its alias cut at the field width.
  EXPECT_EQ(p.LeerUsuario(std::string(25, 'Z').c_str(), &u), 0) << "a key longer than the field matches nothing";
  EXPECT_EQ(Alias(p, 2), std::vector<std::string>{std::string(25, 'Z')});

  // The list fills its 250 bytes and the integers follow at once at 275. With no comma in it, it
  // must split into a single name of exactly 250 characters.
  inst.Escribe(Fichero(inst, "condicqz.cfg"), RanuraCruda(283).Texto(0, "APP").Texto(25, std::string(250, 'U')).Bytes());
  t_Condicion* cs = nullptr;
  ASSERT_EQ(p.LeerCondicionesAplicacion("APP", &cs), 1);
  std::vector<std::string> lista;
  EXPECT_EQ(CPerfilesQZ::DameListaUsuariosCondicion(&cs[0], lista), 1);
  EXPECT_EQ(lista[0].size(), 250u);
  std::free(cs);

  // Nothing but stray bytes: no whole slot, nothing read.
  inst.Escribe(Fichero(inst, "aplicgroupuserqz.cfg"), std::string(2254, 'A'));
  EXPECT_TRUE(Relaciones(p).empty());
  // One byte more than before completes the slot, and that last byte is itself the 'A' that marks
  // it live. The user then comes out 25 long, cut by its field, though the text goes on with the
  // same letter.
  inst.Escribe(Fichero(inst, "aplicgroupuserqz.cfg"), std::string(2255, 'A'));
  const auto rels = Relaciones(p);
  ASSERT_EQ(rels.size(), 1u) << "a full slot of 'A's is a live relation";
  EXPECT_EQ(Texto(rels[0].szUsuario).size(), 25u);
}

// The profiles directory is the group's: a profile a member replaced with a
// link (here to a users file of somebody else's) or a FIFO is no profile.
// Nothing is read through the link, and the FIFO holds nobody up.
TEST(RegistrosPerfiles, ALinkOrAFifoInAProfilesPlaceIsNoProfile) {
  InstalacionTemporal inst;
  const std::string ajeno = inst.Ruta("ajeno/userqz.cfg");
  // The target is a well-formed live user, so if the link were followed the alias would be listed;
  // an empty result cannot be blamed on a bad file.
  inst.Escribe(ajeno, RanuraCruda(2960).Texto(0, "SECRETO").Entero(25, 0).Bytes());
  const std::string usuarios = Fichero(inst, "userqz.cfg");
  inst.Escribe(usuarios, "");
  // Set-group-ID with write permission for the group: any member may remove a name here and put
  // another in its place, which the next lines do.
  ASSERT_EQ(::chmod(qz::ficheros::DirectorioDeRuta(usuarios).c_str(), 02770), 0);
  ASSERT_EQ(::unlink(usuarios.c_str()), 0);
  ASSERT_EQ(::symlink(ajeno.c_str(), usuarios.c_str()), 0);
  // Opening a FIFO for reading normally blocks until somebody opens it for writing. Nobody does so
  // here, so a plain open would hang the test instead of failing it.
  ASSERT_EQ(::mkfifo(Fichero(inst, "aplicqz.cfg").c_str(), 0660), 0);
  CPerfilesQZ p;
  GuionMensajes m;
  m.PermiteOtros();
  EXPECT_TRUE(Alias(p, 2).empty());
  t_Aplicacion a;
  // Either "not found" or an error is accepted; what matters is that no application is reported
  // and that the call returns.
  EXPECT_NE(p.LeerAplicacion("APP", &a), 1);
  // The messages raised by the failed reads are searched as well, since the contents of the other
  // file must not get out through an error text.
  for (const std::string& t : m.Textos()) EXPECT_EQ(t.find("SECRETO"), std::string::npos) << t;
}

// A deleted slot is reused by the next insert that does not append, and the
// insert after it appends; a slot that no reader sees (type 2) is reused too.
TEST(RegistrosPerfiles, FreedSlotsAreReused) {
  InstalacionTemporal inst;
  CPerfilesQZ p;
  for (const char* alias : {"A1", "A2", "A3"}) {
    const t_Usuario u = Usuario(alias, 0);
    ASSERT_EQ(p.InsertarUsuario(&u, true), 1);
  }
  // The 2 is the selector for any known type, not the type of the record: A2 was stored with type
  // 0 and is matched by it.
  const t_Usuario a2 = Usuario("A2", 2);
  p.EliminarUsuario(&a2);
  std::string b = inst.Lee(Fichero(inst, "userqz.cfg"));
  ASSERT_EQ(b.size(), 3 * kRanuraUsuario);
  // Slot 1 starts at 2961 and its status byte is at 2961 + 2960 = 5921. Deleting changes that byte
  // and leaves the file at three slots, so the others keep their positions.
  EXPECT_EQ(b[kRanuraUsuario + 2960], 'B');
  EXPECT_EQ(TextoEn(b, kRanuraUsuario, 25), "A2") << "the record bytes stay on disk";

  // With false the insert may fill a free slot. N1 takes slot 1, which uses up the only free one,
  // so N2 goes to the end as slot 3 and the file grows to 4 * 2961 = 11844 bytes.
  const t_Usuario n1 = Usuario("N1", 0), n2 = Usuario("N2", 0);
  ASSERT_EQ(p.InsertarUsuario(&n1, false), 1);
  ASSERT_EQ(p.InsertarUsuario(&n2, false), 1);
  b = inst.Lee(Fichero(inst, "userqz.cfg"));
  ASSERT_EQ(b.size(), 4 * kRanuraUsuario);
  EXPECT_EQ(TextoEn(b, kRanuraUsuario, 25), "N1");
  EXPECT_EQ(b[kRanuraUsuario + 2960], 'A');
  EXPECT_EQ(TextoEn(b, 3 * kRanuraUsuario, 25), "N2");

  // A type-2 record is not live: the duplicate check's read remembers it
  // and the insert takes its place.
  inst.Escribe(Fichero(inst, "userqz.cfg"), RanuraCruda(2960).Texto(0, "VIEJO").Entero(25, 2).Bytes() +
                                                RanuraCruda(2960).Texto(0, "OTRO").Entero(25, 0).Bytes());
  // VIEJO has status 'A' but type 2, so its slot counts as free. The file stays at two slots and
  // NUEVO is listed first, in slot 0.
  const t_Usuario nuevo = Usuario("NUEVO", 1);
  ASSERT_EQ(p.InsertarUsuario(&nuevo, false), 1);
  b = inst.Lee(Fichero(inst, "userqz.cfg"));
  EXPECT_EQ(b.size(), 2 * kRanuraUsuario);
  EXPECT_EQ(Alias(p, 2), (std::vector<std::string>{"NUEVO", "OTRO"}));

  // Conditions always take the remembered slot.
  const t_Condicion c1 = Condicion("APP", "A", 1), c2 = Condicion("APP", "B", 1), c3 = Condicion("APP", "C", 1);
  ASSERT_EQ(p.InsertarCondicion(&c1), 1);
  ASSERT_EQ(p.InsertarCondicion(&c2), 1);
  p.EliminarCondicion(&c1);
  ASSERT_EQ(p.InsertarCondicion(&c3), 1);
  // C took the slot that A left, so it comes before B; a reader of conditions cannot take the
  // order of the file for the order of insertion.
  EXPECT_EQ(ListasCondiciones(p, "APP"), (std::vector<std::string>{"C", "B"}));
}

// Another program may take the remembered free slot after this one saw it
// free. The insert checks the slot again and appends instead of writing over
// the other program's record.
TEST(RegistrosPerfiles, AFreeSlotTakenByAnotherProcessIsNotOverwritten) {
  InstalacionTemporal inst;
  CPerfilesQZ p;
  for (const char* alias : {"A1", "A2"}) {
    const t_Usuario u = Usuario(alias, 0);
    ASSERT_EQ(p.InsertarUsuario(&u, true), 1);
  }
  const t_Usuario a1 = Usuario("A1", 2);
  p.EliminarUsuario(&a1);  // both processes now remember slot 0 as free

  const pid_t hijo = qz::prueba::ForkSinHilos();
  ASSERT_GE(hijo, 0);
  // The child leaves through _exit, which runs no destructors or exit handlers: the temporary
  // installation and the test framework are wound up by the parent alone. The insert's result
  // travels back as the exit status.
  if (hijo == 0) {
    CPerfilesQZ otro;
    const t_Usuario h = Usuario("HIJO", 0);
    // The child remembers the same slot, which is still free: it takes it.
    ::_exit(otro.InsertarUsuario(&h, false) == 1 ? 0 : 1);
  }
  int estado = 0;
  // The wait fixes the order of the race: the child's record is in slot 0 before the parent
  // inserts with its outdated idea of a free slot.
  ASSERT_EQ(::waitpid(hijo, &estado, 0), hijo);
  ASSERT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0);

  const t_Usuario padre = Usuario("PADRE", 0);
  ASSERT_EQ(p.InsertarUsuario(&padre, false), 1);
  // HIJO holds slot 0 and PADRE was appended as slot 2. Had the parent trusted what it remembered,
  // HIJO would be missing and the list would have two names.
  EXPECT_EQ(Alias(p, 2), (std::vector<std::string>{"HIJO", "A2", "PADRE"}));
}
