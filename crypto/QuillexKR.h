/* QUILLEXKR: the certificate and message library.
 *
 * Flat C exports over OpenSSL: certificate lookup in the certificate stores,
 * certificate data rows, validation by dates, revocation lists and chain,
 * PKCS#7 (CMS) signing, co-signing and verification, enveloped encryption and
 * keys kept on a removable disk.
 *
 * Results: a length, a count or 1 on success; 0 for "nothing found" where
 * stated; a negative code on failure, with the last-error text and number set
 * (ObtenerTextoError, ObtenerNumeroError). The last error belongs to the
 * calling thread. Every buffer the library returns is released with
 * LiberarPROP (or LiberarSzDN); identities with LiberarIdentificador.
 *
 * Texts are cp1252 bytes.
 *
 * Certificate stores: directories below the store root, which is the
 * environment variable QUILLEXQZ_CERTSTORE or else the registry value
 * "CertStore" of HKLM\SOFTWARE\CORVANA\QUILLEXQZ. The stores are the
 * subdirectories MY, ADDRESSBOOK ("OTHERS:"), CA, ROOT, TRUST and USERDS.
 * A store file holds DER or PEM certificates (several in one PEM file) or a
 * certificates-only PKCS#7; the private key of a MY certificate NAME.pem is
 * NAME.key beside it (PKCS#8 PEM; an encrypted one asks the password
 * callback), and NAME.props may give "FriendlyName=" and "Description="
 * lines (UTF-8). Revocation lists of the CAs sit in CA as *.crl.
 *
 * Removable disk: the directory named by the environment variable
 * QUILLEXQZ_DISQUETE, else by the registry value "DirectorioDisquete" of the
 * same key. It holds "StorKR.sto" (the certificate) and "<simple name>.pvk"
 * (its private key, PKCS#8 PEM encrypted with the disk password).
 */
#ifndef QUILLEXKR_H
#define QUILLEXKR_H

#ifdef __cplusplus
extern "C" {
#endif

#if defined(QUILLEXKR_INTERNO)
#define KR_API __attribute__((visibility("default")))
#else
#define KR_API
#endif

/* The certificate held by an identity (opaque, reference counted). */
typedef struct KR_CONTEXTO_CERT KR_CONTEXTO_CERT;

/* A certificate identity: the certificate context (null when empty) and
 * whether it came from the removable disk or a certificate file ("DISK:",
 * "CER:"); such an identity's key is read from the disk when signing. */
typedef struct {
  KR_CONTEXTO_CERT* context;
  int fromDisk;
} KR_CERT_ID;

/* One certificate data row. */
typedef struct {
  char nombre[20];
  char valor[500];
} t_PropiedadCertificado;

/* Receives the content of an attached signature (library-allocated). */
typedef struct {
  unsigned char* datos;
} KR_CONTENIDO;

/* Password callback: writes a NUL-terminated password into a buffer of 100
 * bytes and returns its length + 1. */
typedef int (*KR_CALLBACK_PASS)(char* password);

/* Certificate viewer of a GUI program (parent window, title, identity);
 * returns what the viewer returns. */
typedef int (*KR_CALLBACK_MOSTRAR_CERT)(void* parent, const char* title, KR_CERT_ID* id);

/* --- Identities, data rows, settings and the last error ----------------- */

KR_API int ObtenerCertID(const char* busqueda, KR_CERT_ID* ids, int max);
/* The signing identity of a user, for every signing path: the certificate of
 * the personal store (MY) whose subject is the profile's DN (the same text,
 * or the same values in the same order) and, when `serie` is not empty,
 * whose serial number is that one (hexadecimal, any case). Never found by a
 * friendly name or part of a name; an empty DN finds nothing. 1 found, 0
 * none (with "Error. Certificado no encontrado."), -1 the store cannot be
 * opened. */
KR_API int ObtenerCertIDFirmante(const char* dn, const char* serie, KR_CERT_ID* id);
KR_API int CrearCertID(const unsigned char* codificado, int longitud, KR_CERT_ID* id);
KR_API int ObtenerCert(KR_CERT_ID* id, unsigned char** certificado);
KR_API int ObtenerDatosCertID(KR_CERT_ID* id, t_PropiedadCertificado** filas);
KR_API int ObtenerDatosCert(const unsigned char* codificado, int longitud, t_PropiedadCertificado** filas);
KR_API void LiberarIdentificador(KR_CERT_ID* id);
KR_API void LiberarPROP(void* p);
KR_API void LiberarSzDN(void* p);
KR_API int MostrarCertID(void* padre, const char* titulo, KR_CERT_ID* id);
/* Registers the certificate viewer used by MostrarCertID (null: none). */
KR_API KR_CALLBACK_MOSTRAR_CERT KR_setCallBackMostrarCert(KR_CALLBACK_MOSTRAR_CERT visor);
KR_API const char* DameTipoPKI(void);
KR_API const char* ObtenerTextoError(void);
KR_API int ObtenerNumeroError(void);
KR_API int InicializaError(void);
KR_API int KR_setAlgoritmoCifrado(const char* nombre);
KR_API int KR_getAlgoritmoCifrado(char* destino);
KR_API int setPassword(const char* password);
KR_API KR_CALLBACK_PASS setCallBackPass(KR_CALLBACK_PASS callback);
/* The exports other languages call (plain C calling convention here). */
KR_API int VBObtenerTextoError(char* destino);
KR_API int VBObtenerNumeroError(void);
KR_API int VBMostrarCert(void* ignorado, const char* ruta);

/* --- Validation ---------------------------------------------------------- */

KR_API int ValidarCertificadoIDFecha(KR_CERT_ID* id);
KR_API int ValidarCertificadoIDCRL(KR_CERT_ID* id);
KR_API int ValidarCertificadoIDCA(KR_CERT_ID* id);
KR_API int ValidarCertificadoID(KR_CERT_ID* id);
KR_API int ValidarCertificado(const unsigned char* codificado, int longitud);

/* --- PKCS#7 signing and verification -------------------------------------- */

KR_API int FirmarBuffer(int attached, KR_CERT_ID* id, const unsigned char* datos, int longitud,
                        unsigned char** firma);
KR_API int CoFirmarBuffer(KR_CERT_ID* id, const unsigned char* mensaje, int longitud, unsigned char** resultado);
KR_API int FirmarFichero(int attached, KR_CERT_ID* id, const char* rutaDatos, const char* rutaFirma);
KR_API int CoFirmarFichero(KR_CERT_ID* id, const char* rutaEntrada, const char* rutaSalida);
KR_API int VerificarFirmaBufferDettached(const unsigned char* firma, int longitudFirma, const unsigned char* datos,
                                         int longitudDatos, char** sujeto, KR_CERT_ID* id);
KR_API int VerificarFirmaBufferAttached(const unsigned char* mensaje, int longitud, KR_CONTENIDO* contenido,
                                        unsigned* longitudContenido, char** sujeto, KR_CERT_ID* id);
KR_API int VerificarFirmaBufferAttachedEx(const unsigned char* mensaje, int longitud, KR_CONTENIDO* contenido,
                                          int* longitudContenido, char** sujetos, KR_CERT_ID* ids, int max);
KR_API int VerificarFirmaFichero(int attached, const char* rutaFirma, const char* otraRuta, char** sujeto,
                                 KR_CERT_ID* id);
KR_API int VerificarFirmasFichero(const char* rutaFirma, const char* rutaContenido, const char* rutaDatos,
                                  char** sujetos, KR_CERT_ID* ids, int max, int* numero);
KR_API int ObtenerCertificadoFirmante(const unsigned char* mensaje, int longitud, char** sujeto, KR_CERT_ID* id);

/* --- Enveloped encryption and removable-disk keys ------------------------- */

KR_API int EncriptarBufferIDEx(const char* algoritmo, const char* proveedor, KR_CERT_ID* destinatario,
                               const unsigned char* datos, int longitud, unsigned char** cifrado);
KR_API int EncriptarBufferID(KR_CERT_ID* destinatario, const unsigned char* datos, int longitud,
                             unsigned char** cifrado);
KR_API int EncriptarBufferEx(const char* algoritmo, const char* proveedor, const unsigned char* certificado,
                             int longitudCertificado, const unsigned char* datos, int longitud,
                             unsigned char** cifrado);
KR_API int EncriptarBuffer(const unsigned char* certificado, int longitudCertificado, const unsigned char* datos,
                           int longitud, unsigned char** cifrado);
KR_API int EncriptarFicheroIDEx(const char* algoritmo, const char* proveedor, KR_CERT_ID* destinatario,
                                const char* rutaEntrada, const char* rutaSalida);
KR_API int EncriptarFicheroID(KR_CERT_ID* destinatario, const char* rutaEntrada, const char* rutaSalida);
KR_API int EncriptarFicheroEx(const char* algoritmo, const char* proveedor, const unsigned char* certificado,
                              int longitudCertificado, const char* rutaEntrada, const char* rutaSalida);
KR_API int EncriptarFichero(const unsigned char* certificado, int longitudCertificado, const char* rutaEntrada,
                            const char* rutaSalida);
KR_API int VBEncriptarFicheroEx(const char* algoritmo, const char* proveedor, const unsigned char* certificado,
                                int longitudCertificado, const char* rutaEntrada, const char* rutaSalida);
KR_API int DesencriptarBuffer(const unsigned char* cifrado, int longitud, unsigned char** certificado,
                              unsigned* longitudCertificado, unsigned char** claro);
KR_API int DesencriptarFichero(const char* rutaEntrada, const char* rutaSalida, unsigned char** certificado,
                               unsigned* longitudCertificado);
KR_API int VBDesencriptarFichero(const char* rutaEntrada, const char* rutaSalida, const char* rutaCertificado);
KR_API int ExportaDisquete(KR_CERT_ID* id, const char* password);

/* --- Keys for other signature formats ------------------------------------ */

/* The private key an identity signs with (its MY key file, or the removable
 * disk's key for a disk identity), for signature formats this library does
 * not write itself (the XML-signature service). A new reference the caller
 * releases with EVP_PKEY_free; null with the last error set when there is
 * none, its password is missing or wrong, or it is not the certificate's. */
struct evp_pkey_st;
KR_API struct evp_pkey_st* ObtenerClavePrivadaID(KR_CERT_ID* id);

#ifdef __cplusplus
}
#endif

/* The values of a DN text, each followed by '*' ("CN=Ana Gil, O=Empresa,
 * C=ES" gives "Ana Gil*Empresa*ES*"); out is zero-filled by the caller and
 * holds 450 bytes; no terminator is written. Exported with C linkage as
 * "ValoresDN". C++ callers name it quillexkr::ValoresDN, so that it never
 * collides with the core library's own C++ ValoresDN. */
#ifdef __cplusplus
namespace quillexkr {
extern "C" KR_API int ValoresDN(const char* dn, char* out);
}
#else
KR_API int ValoresDN(const char* dn, char* out);
#endif

#endif /* QUILLEXKR_H */
