// Command lines for the programs the system starts (viewers, ConsolaFirmas,
// CompactaFichero, RetiraNoFirmados). Every file name, application name,
// user name and DN is quoted with the platform's rules, so that the started
// program receives it as one argument whatever blanks or quotes it holds.
#pragma once

#include <string>

// A viewer: "<visor> [<opcion>] <fichero>". `visor` is the command as listed
// in "visualizadores.txt" (it may carry arguments of its own); `opcion` is
// one of "-v-1", "-v<importe>", "-t", "-td", "-mov", "-pdf", "-pru", "-h" or
// empty; an empty `fichero` is left out ("-h").
std::string LineaComandoVisor(const std::string& visor, const std::string& opcion, const std::string& fichero);

// ConsolaFirmas verifying one signature file of an application:
// ConsolaFirmas -QZ<app> -V -F"<firma>" [-M"<calificador>"].
std::string LineaConsolaFirmasVerifica(const std::string& aplicacion, const std::string& firma,
                                       const std::string& calificador);
// ConsolaFirmas signing: ConsolaFirmas -QZ<app> -F"<fichero>" -A"<usuario>" -DN"<dn>".
std::string LineaConsolaFirmasFirma(const std::string& aplicacion, const std::string& fichero,
                                    const std::string& usuario, const std::string& dn);
// CompactaFichero.exe [/E] /V /Fb "<origen>" "<destino>".
std::string LineaCompactaFichero(bool expandir, const std::string& origen, const std::string& destino);
// retiranofirmados <aplicacion>.
std::string LineaRetiraNoFirmados(const std::string& aplicacion);
