// The signing server: one body for its two programs, the service ServicioQZ
// and the console program servidorqz, which differ only in their log and in
// how they stop.
#pragma once

#include <future>

#include "platform/colas.h"
#include "server/ActuacionesPeriodicas.h"
#include "server/ServidoresQZ.h"

// The port: "puertoServQZ=" of config.cfg, 8300 without one.
int PuertoServidor();
// One server per port: an exclusive lock on "quillexqz-<port>.lock" in a
// directory only the server's user writes (see BloqueoPuerto.h), held for
// the life of the process. False, with the reason in the log, when another
// server holds it or the directory or the file is not the user's.
bool BloqueaPuertoServidor();
// Reads the port ("puertoServQZ=" of config.cfg, 8300 without one), logs
// "Servicio arrancado en el puerto: %d" and creates the queue at port - 8000.
// 1, or 0 when the queue cannot be created.
int AbreColaServidor();
// The request thread: opens the queue and answers requests one at a time;
// `arrancado` is set once the start has been logged (or the queue could not
// be made). Returns only when the queue cannot be opened or is gone.
void HiloPeticiones(std::promise<void>* arrancado = nullptr);
// Handles one request; 0 for a type that is not a function of the server.
int AtiendePeticion(int tipo, const char* cuerpo, int longitud, const DireccionCola& remitente);

// The two programs' front ends; each returns the exit code.
int EjecutaServidorConsola();
int EjecutaServicio();
