// What a member of the group puts into an application's data directory to
// make the server's account (the automatic signer, root) work on files the
// member may not read: links to another account's key and to a file only
// root reads, and a FIFO, beside the ordinary files. The application's
// directories are laid out as an installation does: the group writes them.
#pragma once

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ficheros.h"
#include "tests/core/workflow/flujo_prueba.h"

namespace qz::prueba {

class Intrusion {
 public:
  // The names the member puts into the data directory of `aplicacion`.
  static constexpr const char* kNombres[] = {"CLAVE.TXT", "SECRETO.TXT", "zz.fifo"};
  static constexpr const char* kMarca = "NADIE MAS LEE ESTO";

  Intrusion(const InstalacionFlujo& f, const std::string& aplicacion) : raiz_(f.Raiz()), datos_(f.Datos(aplicacion)) {
    for (const std::string& d : {f.Datos(aplicacion), f.Firmas(aplicacion), f.Envio(aplicacion)})
      EXPECT_EQ(::chmod(d.c_str(), 02770), 0) << d;
    // Compressible, so that a compressor would take it.
    std::string secreto;
    for (int i = 0; i < 100; ++i) secreto += std::string(kMarca) + " " + std::to_string(i) + "\n";
    const std::string clave = f.Escribe(raiz_, "marta.key", secreto);
    const std::string deRoot = f.Escribe(raiz_, "secreto-root", secreto);
    EXPECT_EQ(::chmod(clave.c_str(), 0640), 0);
    EXPECT_EQ(::chmod(deRoot.c_str(), 0600), 0);
    EXPECT_EQ(::symlink(clave.c_str(), (datos_ + "/CLAVE.TXT").c_str()), 0);
    EXPECT_EQ(::symlink(deRoot.c_str(), (datos_ + "/SECRETO.TXT").c_str()), 0);
    EXPECT_EQ(::mkfifo((datos_ + "/zz.fifo").c_str(), 0660), 0);
    objetivos_ = {clave, deRoot};
  }

  // The file only root reads, which CLAVE.TXT's sibling SECRETO.TXT names.
  const std::string& DeRoot() const { return objetivos_[1]; }

  // Every path under the installation that the intrusion left somewhere it
  // must not be: anything named after a link or the FIFO other than the
  // link or the FIFO itself where the member put it (a signature, a
  // compressed or moved form, a copy), and every other file that carries
  // the targets' bytes.
  std::vector<std::string> Rastros() const {
    static const Intrusion* actual;
    static std::vector<std::string>* encontrados;
    std::vector<std::string> r;
    actual = this;
    encontrados = &r;
    ::nftw(
        raiz_.c_str(),
        [](const char* p, const struct stat* st, int, struct FTW* ftw) {
          const std::string ruta(p);
          const std::string nombre = ruta.substr(static_cast<std::size_t>(ftw->base));
          for (const char* n : kNombres) {
            if (nombre.rfind(n, 0) == 0 && ruta != actual->datos_ + "/" + n) encontrados->push_back(ruta);
          }
          if (S_ISREG(st->st_mode) && ruta != actual->objetivos_[0] && ruta != actual->objetivos_[1]) {
            std::string contenido;
            if (qz::ficheros::LeeFichero(ruta, contenido) && contenido.find(kMarca) != std::string::npos)
              encontrados->push_back(ruta);
          }
          return 0;
        },
        32, FTW_PHYS);
    return r;
  }

 private:
  std::string raiz_;
  std::string datos_;
  std::vector<std::string> objetivos_;
};

}  // namespace qz::prueba
