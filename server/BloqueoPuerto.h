// Where the signing server's one-server-per-port lock lives. The server
// holds an exclusive lock on this file for its life; the file itself stays
// when the server ends (empty, locked by nobody), and is made again by the
// next server of the port when it is missing.
#pragma once

#include <sys/stat.h>

#include <string>

// "quillexqz-<port>.lock" in /run/lock, or in /tmp where there is none.
inline std::string FicheroBloqueoPuerto(int puerto) {
  struct stat st {};
  const char* directorio = ::stat("/run/lock", &st) == 0 && S_ISDIR(st.st_mode) ? "/run/lock" : "/tmp";
  return std::string(directorio) + "/quillexqz-" + std::to_string(puerto) + ".lock";
}
