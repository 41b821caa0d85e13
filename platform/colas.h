/* The message queues of the server and its clients (libcolas), over System V
 * queues of this machine.
 *
 * A server creates its queue by a logical key (its port - 8000, 1 to 65535)
 * and receives on it; a client opens the server's queue, sends a request and
 * receives the replies on a reply queue of its own process. Only the server's
 * user can talk to it: queues are mode 0600, and a queue counts as ours only
 * when our user both owns it and created it (the creator of a queue keeps
 * its rights when it hands the queue over with IPC_SET). A server makes a
 * queue of its own at its key 0600 again and refuses any other, saying
 * whose it is; a client refuses such a server queue too.
 *
 * Every message carries a header (logical type, sender, reply queue, request
 * number, the client's deadline) and a body of at most COLAS_MAX_CUERPO
 * bytes. The server drops, with a line to the registered log:
 *  - a message that is not one of ours (too short, a length that is not the
 *    one received, over the size);
 *  - a request whose client gave up (its deadline passed) or ended;
 *  - a reply it cannot deliver after a short retry (client gone, queue
 *    full); once a client's queue takes no more, its further requests are
 *    dropped without a line until it has read what waits there.
 * Lines about dropped messages are bounded: the first 20 of a minute, then
 * one line with the count of the rest.
 * A client process has one reply queue, private (no key leads to it; the
 * server takes its id from the request), made at its first open and removed
 * when it exits; one left by a client that was killed is removed at the
 * server's next reply to it, or when a server starts. A client takes only
 * the replies to its current request (a late reply to an earlier one is
 * dropped) and waits at most QZ_COLAS_ESPERA seconds (600 by default),
 * blocked.
 *
 * All results are 32-bit signed integers; negative is failure. */
#ifndef QZ_PLATFORM_COLAS_H
#define QZ_PLATFORM_COLAS_H

#ifdef __cplusplus
extern "C" {
#endif

/* The largest body of a message. */
#define COLAS_MAX_CUERPO 4076

/* The System V key of a server queue is COLAS_CLAVE_SERVIDOR plus its
 * logical key. */
#define COLAS_CLAVE_SERVIDOR 0x515A0000

/* The endpoint classes: the server receives as {300, 0}, a client opens and
 * receives as {301, its instance}. */
#define COLAS_CLASE_SERVIDOR 300
#define COLAS_CLASE_CLIENTE 301

/* Failures. */
#define COLAS_ERROR (-1)          /* a system call failed (errno tells why) */
#define COLAS_CLAVE_MALA (-2)     /* a key outside 1..65535 */
#define COLAS_AJENA (-3)          /* the queue belongs to or was made by another user */
#define COLAS_DEMASIADO (-4)      /* a body over COLAS_MAX_CUERPO */
#define COLAS_SIN_COLA (-5)       /* no server queue at that key */
#define COLAS_ESPERA_AGOTADA (-6) /* no reply in time */

typedef struct DireccionCola {
  int clase;
  int instancia;
} DireccionCola;

/* Server: creates its queue (or takes the one at the key). 0, or negative. */
int CreateMsgQueue(int clave, int opciones);
/* Server: removes its queue. 0, or negative. */
int RemoveMsgQueue(int clave, int opciones);

/* Receives the next message. As a server (direccion {300, 0}): waits for a
 * request and leaves its sender in direccion ({301, instance}). As a client
 * ({301, instance}): waits for the next reply to its request. The body is
 * copied into buffer (at most tamano bytes); the result is the body's
 * length, or negative. */
int ReceiveMsgQueue(int* tipo, void* buffer, int tamano, DireccionCola* direccion, int opciones);

/* Sends a message: in a client, a request to the server of the queue opened
 * with key a (b is 0); in a server, a reply to the sender {a, b} that a
 * receive left. cuerpo may be null when longitud is 0. 0, or negative. */
int SendMsgQueue(int tipo, const void* cuerpo, int longitud, int a, int b);

/* Client: the instance of this process (its process id). */
int GetInstance(void);
/* Client: the library's server setting (kept and restored by the callers;
 * nothing depends on it here). */
int DameServer(void);
void PonServer(int servidor);
/* Client: opens the server queue at the key for the endpoint {clase,
 * instancia}. 0, or negative. */
int GetMsgQueue(int clase, int instancia, int clave, int opciones);
/* Client: closes the server queue. */
int CloseMsgQueue(int clave, int opciones);

/* A line about a dropped message, bounded as the library's own. */
void ColasRegistraDescarte(const char* linea);

/* Where the library's lines go (dropped messages, a queue made private
 * again, a queue refused). Null: standard error. */
void ColasPonRegistro(void (*registro)(const char* linea));

#ifdef __cplusplus
}
#endif

#endif
