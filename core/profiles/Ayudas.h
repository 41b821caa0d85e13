// Small helpers shared by the core library and most programs: run another
// program and wait for it, the signature-mode and sending-mode tests, a list
// lookup, base64 and the RC4 stream of the configuration files. They keep no
// state. The message output (MuestraMensaje) lives in MuestraMensaje.h.
#pragma once

#include <string>
#include <vector>

// Starts `comando` (a command line) and waits for it without a time limit.
// True when the program ran and ended; its signed exit code goes to *codigo.
// When it cannot be started: false, the system's error text in a 2000-byte
// block allocated with calloc in *textoError (the caller frees it with free)
// and the system error number in *codigo.
bool EjecutaPrograma(const char* comando, char** textoError, int* codigo);

// The same, with standard output and error appended to the file `salida`.
bool EjecutaProgramaConSalida(const char* comando, const char* salida, char** textoError, int* codigo);

// modo begins with "XADES_" / "PKCS#7_".
bool EsModoFirmaXades(const char* modo);
bool EsModoFirmaPkcs7(const char* modo);

// Sending modes 1, 3, 5 move the data files; 2, 3, 4, 5 the signature files.
bool ModoEnvioMueveDatos(int modoEnvio);
bool ModoEnvioMueveFirmas(int modoEnvio);

// texto equals an element of lista exactly (case-sensitive).
bool ExisteEnLista(const std::vector<std::string>* lista, const std::string& texto);

// Base64 with the standard alphabet and no line breaks. 0, or -2 when salida
// (tamano bytes) is too small; the needed size goes to *longitudSalida.
int CodificaBase64(const unsigned char* datos, unsigned longitud, char* salida, unsigned tamano,
                   int* longitudSalida);
// 0, or -1 on invalid input. A NUL is written behind the decoded bytes, so
// salida needs room for 3 * (longitud / 4) + 1 bytes.
int DecodificaBase64(const char* entrada, unsigned longitud, unsigned char* salida, int* longitudSalida);

// RC4 over datos in place (applying it twice restores the data); returns longitud.
int CifrarRC4(char* datos, unsigned longitud, const char* clave, int longitudClave);
