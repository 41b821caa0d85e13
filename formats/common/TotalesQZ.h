// totalesQZ: the amount of a bank data file, given the viewer program an
// application names for it. Programs that need a file's amount (the core
// library's joint-signature checks, the user program, the console tools)
// link this shared library; it carries the file-tasks class with it, so
// they do not link the format library as well.
//
// Every call runs in the caller's process and keeps nothing between calls.
// A data file that is malformed never ends the caller: the totals are then
// -1. Messages go through the message seam (totalIso, totalAEB34) or to the
// ".error" file under TMP.MV of the current directory (the file tasks, which
// work in batch mode here); the fixed-position readers print on stdout.
#pragma once

#include <string>

// The largest logical-file total of `ruta` read as the norm of the viewer
// `programaVisor` ("VisorUnico.exe", "java -jar XmlAbonos.jar" ...); -1 when
// the file cannot be read as that norm; -100 when that viewer gives no total.
// For the norms the file tasks know, *totales receives the calloc'ed
// per-logical-file totals ended by CENTINELA_TOTALES (the caller frees it);
// `totales` may be null.
double dameTotales(const char* programaVisor, const char* ruta, double** totales);

// Writes TMP.MV/<file>.movinfo for `ruta` read as the viewer's norm: 0 when
// written, 8 when the file is not of that norm, -1 when it could not be read.
int dameDatosMov(const char* programaVisor, const char* ruta);

// The largest logical-file total of `ruta` read as `norma`, or -1; the array
// of totals as for dameTotales.
double totalNuevos(const char* ruta, std::string norma, double** totales);

// The total of an ISO 20022 file as the XML viewer `comando` ("java -jar
// XmlAbonos.jar") computes it with "-td"; -1 when it cannot be obtained.
double totalIso(const char* ruta, const char* comando);

// Totals of older formats read at a fixed position of the first or last
// line; -1 when the line cannot be read.
double totalAEB19(const char* ruta);
double totalAEB58(const char* ruta);
double totalVisorNorma60(const char* ruta);
double totalVisorEmbargos(const char* ruta);
double totalVisorBbva(const char* ruta);
double totalConfirmingBSCHURQ(const char* ruta);
double totalConfirmingBancoValencia(const char* ruta);
double totalConfirmingBancoPastor(const char* ruta);
double totalConfirmingCajaMadrid(const char* ruta);
double totalConfirmingBancaja(const char* ruta);
double totalVisorBanesto(const char* ruta);
double totalConfirmingPopular(const char* ruta);

// The sum of the payment totals of an AEB 34 file of 72-character records
// (plain text or EBCDIC): 0 for an empty file, -1 when it cannot be read.
double totalAEB34(const char* ruta);
double totalGip_Nacional(const char* ruta);

// The steps the calls above are made of.

// The norm name of a viewer program ("" when the name is not a viewer's).
std::string DameNormaVisualizador(const char* programaVisor);
// The record length the files of a norm are read with.
int DameLongitudRegistroNorma(const std::string& norma);
// `ancho` characters at the 1-based `columna` of the first (primeraLinea) or
// last line of `ruta`, lines of `longitudLinea` characters, as an amount with
// two decimals; EBCDIC fields are converted. -1 when the line cannot be read.
double LeeTotalPosicionFija(const char* ruta, int columna, int ancho, int longitudLinea, bool primeraLinea);
