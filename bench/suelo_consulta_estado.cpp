// The floor ConsultaEstado is measured against: one process that lists the
// data directory and, for each data file, reads its PKCS#7 attached
// signature file, verifies it with OpenSSL (signatures only, no chain, as
// the benchmark's certificates are the test PKI's) and compares the signed
// content with the data file; and, as any listing of files to sign must,
// the busy test's one-second wait between two looks at the files (one wait
// for the whole listing, as ConsultaEstado makes it). Nothing less can give
// the answer ConsultaEstado gives; what it spends beyond this is its own.
//
//   suelo_consulta_estado DATOS FIRMAS
//
// Ends 0 when every file verifies and matches, 1 otherwise.
#include <dirent.h>
#include <openssl/bio.h>
#include <openssl/buffer.h>
#include <openssl/cms.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string Lee(const std::string& ruta) {
  std::ifstream f(ruta, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

bool Verifica(const std::string& datos, const std::string& firma) {
  const std::string der = Lee(firma);
  BIO* entrada = BIO_new_mem_buf(der.data(), static_cast<int>(der.size()));
  CMS_ContentInfo* cms = d2i_CMS_bio(entrada, nullptr);
  BIO_free(entrada);
  if (!cms) return false;
  BIO* salida = BIO_new(BIO_s_mem());
  const bool bien = CMS_verify(cms, nullptr, nullptr, nullptr, salida, CMS_NO_SIGNER_CERT_VERIFY | CMS_BINARY) == 1;
  BUF_MEM* contenido = nullptr;
  BIO_get_mem_ptr(salida, &contenido);
  const bool igual = bien && contenido && std::string(contenido->data, contenido->length) == Lee(datos);
  BIO_free(salida);
  CMS_ContentInfo_free(cms);
  return igual;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: suelo_consulta_estado DATOS FIRMAS\n");
    return 2;
  }
  const std::string datos = argv[1], firmas = argv[2];
  DIR* d = ::opendir(datos.c_str());
  if (!d) return 1;
  std::vector<std::string> nombres;
  while (const dirent* e = ::readdir(d))
    if (e->d_type == DT_REG) nombres.emplace_back(e->d_name);
  ::closedir(d);
  std::sort(nombres.begin(), nombres.end());
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  bool bien = !nombres.empty();
  for (const std::string& n : nombres) bien = Verifica(datos + "/" + n, firmas + "/" + n + ".p7b") && bien;
  return bien ? 0 : 1;
}
