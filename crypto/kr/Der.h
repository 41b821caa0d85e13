// The outer layers of a PKCS#7 SignedData at the byte level.
//
// Co-signing must keep every existing SignerInfo, certificate and the
// encapsulated content byte for byte (a re-encoding could reorder a SET OF
// or normalise a BER encoding and break the earlier signatures), and an
// attached signature of a large file must not copy the file more than once.
// So messages are taken apart into the raw encodings of their fields and put
// together again around them. Input may use BER indefinite lengths; output
// uses definite lengths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace qz::kr::der {

struct Tlv {
  unsigned char tag = 0;        // the identifier octet
  std::string_view crudo;       // the whole encoding
  std::string_view contenido;   // the content octets (without the end-of-contents of an indefinite length)
  bool indefinida = false;
};

// The TLV that starts at the beginning of `datos`; false when it is malformed
// or runs past the end.
bool Lee(std::string_view datos, Tlv& t);
// The TLVs that make up a constructed TLV's content.
bool Hijos(const Tlv& t, std::vector<Tlv>& hijos);

// The parts of a SignedData ContentInfo.
struct PartesFirma {
  std::string_view tipo;                     // the ContentInfo's content-type OID (raw)
  std::string_view version;                  // raw INTEGER
  std::vector<std::string_view> algoritmos;  // raw AlgorithmIdentifiers
  std::string_view encapsulado;              // raw EncapsulatedContentInfo
  std::string_view tipoContenido;            // its eContentType OID (raw)
  bool tieneContenido = false;
  std::string_view contenido;                // the content octets (primitive OCTET STRING)
  std::string contenidoTroceado;             // the content of a constructed OCTET STRING, joined
  std::vector<std::string_view> certificados;  // raw CertificateChoices
  std::string_view crls;                     // the raw [1] field, or empty
  std::vector<std::string_view> firmantes;   // raw SignerInfos
  std::string_view Contenido() const { return contenidoTroceado.empty() ? contenido : contenidoTroceado; }
};

// True when `datos` is, as a whole, a PKCS#7 ContentInfo (any content type).
bool EsContentInfo(std::string_view datos);
// Takes a SignedData ContentInfo apart; false when it is something else.
bool AnalizaFirma(std::string_view datos, PartesFirma& p);

// An attached SignedData as it usually lies in a file (definite lengths, the
// content one primitive OCTET STRING), taken apart without its content:
// `cabeza` holds the message's first bytes, at least up to the content,
// `total` is the message's length. On success the parts that precede the
// content point into `cabeza`, and [inicio, inicio + largo) is where the
// content lies; the caller then reads the bytes after it and completes the
// parts with CompletaCola. False for any other shape (the caller then reads
// the whole message).
bool LocalizaContenido(std::string_view cabeza, std::size_t total, PartesFirma& p, std::size_t& inicio,
                       std::size_t& largo);
// The SignedData fields that follow the content (certificates, CRLs,
// SignerInfos), all of `cola`.
bool CompletaCola(std::string_view cola, PartesFirma& p);

// The OID inside a raw AlgorithmIdentifier (empty when malformed).
std::string_view OidDeAlgoritmo(std::string_view algoritmo);

// How the encapsulated content of a composed message is written.
enum class Contenido {
  Conserva,  // the raw EncapsulatedContentInfo of the parts, as it was
  Nuevo,     // eContentType kept, the given content inside
  Sin,       // eContentType alone: a detached message
};

// The encoding of a message as a list of pieces: views of the parts (and of
// the content) and the headers made for them, so that a large content is
// copied once, into the result or the output file. A content given with a
// null data pointer stands for bytes the writer takes from elsewhere (a file).
class Piezas {
 public:
  void Vista(std::string_view v);
  void Propia(std::string s);
  // Wraps what was added since piece `desde` (when the total was
  // `totalAntes`) in a TLV of `tag`.
  void Envuelve(std::size_t desde, std::size_t totalAntes, unsigned char tag);
  std::size_t Numero() const { return piezas_.size(); }
  std::size_t Total() const { return total_; }
  const std::vector<std::string_view>& Lista() const { return piezas_; }

 private:
  std::deque<std::string> propias_;  // stable addresses for the views
  std::vector<std::string_view> piezas_;
  std::size_t total_ = 0;
};

Piezas Compone(const PartesFirma& p, Contenido modo, std::string_view contenido = {});

// The composed message in one buffer from the OpenSSL allocator; null when
// it would be larger than an int can say or memory is short.
unsigned char* Ensambla(const PartesFirma& p, Contenido modo, std::string_view contenido, std::size_t& longitud);

}  // namespace qz::kr::der
