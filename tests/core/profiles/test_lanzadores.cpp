/*
 * Checks the command lines built for viewers, the signing console and the other helper programs.
 * Most cases split the line again with DivideLineaComandos and compare arguments, so the quoting
 * is judged by what the started program would receive; the last test fixes the exact text for
 * plain names.
 */
#include "core/profiles/Lanzadores.h"

#include <gtest/gtest.h>

#include "platform/proceso.h"

using Argv = std::vector<std::string>;
using qz::proceso::DivideLineaComandos;

// Whatever a name holds, the started program receives it whole.
TEST(Lanzadores, HostileNamesStayOneArgument) {
  // Blanks, double quotes and a backslash in one name, each of which could split or end an
  // argument if not escaped.
  const std::string fichero = "/datos/mi fichero \"raro\"\\.txt";
  EXPECT_EQ(DivideLineaComandos(LineaComandoVisor("VisorTransferenciasSepa", "", fichero)),
            (Argv{"VisorTransferenciasSepa", fichero}));
  // The program text is split into its words, so a command may bring its own arguments; the file
  // name is not. Empty options or an empty name add no argument.
  EXPECT_EQ(DivideLineaComandos(LineaComandoVisor("java -jar XmlAbonos.jar", "-v-1", fichero)),
            (Argv{"java", "-jar", "XmlAbonos.jar", "-v-1", fichero}));
  EXPECT_EQ(DivideLineaComandos(LineaComandoVisor("VisorEmbargos", "-h", "")), (Argv{"VisorEmbargos", "-h"}));

  EXPECT_EQ(DivideLineaComandos(LineaConsolaFirmasVerifica("Mi App", "f 1.txt.xsig", "")),
            (Argv{"ConsolaFirmas", "-QZMi App", "-V", "-Ff 1.txt.xsig"}));
  EXPECT_EQ(DivideLineaComandos(LineaConsolaFirmasVerifica("APP", "f.xsig", "20261214_101010")),
            (Argv{"ConsolaFirmas", "-QZAPP", "-V", "-Ff.xsig", "-M20261214_101010"}));
  const std::string dn = "CN=Ana \"la jefa\" Gil, O=Empresa; rm -rf /, C=ES";
  EXPECT_EQ(DivideLineaComandos(LineaConsolaFirmasFirma("APP", "x.txt", "ana gil", dn)),
            (Argv{"ConsolaFirmas", "-QZAPP", "-Fx.txt", "-Aana gil", "-DN" + dn}));

  EXPECT_EQ(DivideLineaComandos(LineaCompactaFichero(false, "/a b/x", "/c/y.cmp")),
            (Argv{"CompactaFichero.exe", "/V", "/Fb", "/a b/x", "/c/y.cmp"}));
  EXPECT_EQ(DivideLineaComandos(LineaCompactaFichero(true, "x.cmp", "x")),
            (Argv{"CompactaFichero.exe", "/E", "/V", "/Fb", "x.cmp", "x"}));
  EXPECT_EQ(DivideLineaComandos(LineaRetiraNoFirmados("APP & \"otra\"")),
            (Argv{"retiranofirmados", "APP & \"otra\""}));
}

TEST(Lanzadores, PlainNamesKeepTheDocumentedForm) {
  // File names after -F are quoted even when plain, whereas the viewer's path and the
  // application's name are not.
  EXPECT_EQ(LineaConsolaFirmasVerifica("APP", "f.xsig", ""), "ConsolaFirmas -QZAPP -V -F\"f.xsig\"");
  EXPECT_EQ(LineaConsolaFirmasFirma("APP", "f.txt", "ana", "CN=A \"B\""),
            "ConsolaFirmas -QZAPP -F\"f.txt\" -A\"ana\" -DN\"CN=A \\\"B\\\"\"");
  EXPECT_EQ(LineaCompactaFichero(true, "a", "b"), "CompactaFichero.exe /E /V /Fb \"a\" \"b\"");
  EXPECT_EQ(LineaRetiraNoFirmados("APP"), "retiranofirmados APP");
  EXPECT_EQ(LineaComandoVisor("Visor", "-v-1", "/d/f.txt"), "Visor -v-1 /d/f.txt");
}
