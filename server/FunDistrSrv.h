// The field codec of the queue messages, both sides: requests are fields of
// a 32-bit big-endian length and that many text bytes; a full reply is a
// big-endian result and length and the text with its NUL; a 4-byte reply is
// a little-endian result alone; an empty one ends a list.
#pragma once

#include <string>
#include <vector>

// Reverses the n bytes of `area` when n is 2, 4 or 8.
void InvierteBytes(void* area, int n);
// The n-byte host integer `entero` as a big-endian field of m bytes (its m
// low-order bytes).
void CopiaAOrdenRed(const void* entero, int n, void* campo, int m);
// The big-endian field of m bytes into the n-byte host integer `entero`.
void CopiaDeOrdenRed(void* entero, int n, const void* campo, int m);

// Server: reads the field at `posicion` of a request body that ends at
// `fin` into `texto` (up to its first NUL byte, if any) and moves
// `posicion` past it. A length of 0 or less, or one running past the body,
// is refused with the trace line.
bool LeeCampoPeticion(const char*& posicion, const char* fin, std::string& texto);
// Server: a full reply of `resultado` and the first `longitud` bytes of
// `texto` (its length + 1 with the NUL, or 0 with no text).
std::vector<char> GeneraRespuesta(int resultado, const char* texto, int longitud);

// Client: appends one field (`longitud` bytes of `texto`) to a request body.
void EscribeCampoPeticion(const char* texto, int longitud, std::vector<char>& cuerpo);

struct RespuestaLeida {
  int resultado = 0;
  std::string texto;  // exactly `longitud` bytes (the server sends the NUL)
  int longitud = 0;
};
// Client: reads a reply of `bytes` bytes, full or short (4 bytes). False
// when it is neither, or its text runs past the message.
bool LeeRespuesta(const char* cuerpo, int bytes, RespuestaLeida& respuesta);
