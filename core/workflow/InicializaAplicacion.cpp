// Initialising an application: its data files go back to its configured
// data directory, and everything the workflow made for it (signatures,
// compressed and encrypted forms, answers, enabling file, working files)
// is deleted or taken away into a directory the caller names. Each file
// removed or returned is printed as "- name", so that the console tool
// that takes applications away shows the list.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "core/profiles/Ayudas.h"
#include "core/profiles/RanurasPerfiles.h"
#include "core/workflow/AyudasFlujo.h"
#include "core/workflow/FicherosAplicacionQZ.h"
#include "platform/ficheros.h"
#include "platform/texto.h"

namespace {

using qz::flujo::detalle::BorraOMueveAvisando;
using qz::flujo::detalle::CampoLeido;
using qz::perfiles::Texto;
using qz::texto::FormatoC;

void Imprime(const std::string& linea) { qz::texto::EscribeConsola(stdout, linea); }

// A name read from disk, as a person tells it from any other: it may hold
// what ends the line.
void ImprimeNombre(std::string_view nombre) { Imprime("- " + qz::texto::NombreMostrable(nombre) + "\n"); }

std::string Con(std::string_view a, std::string_view b) {
  std::string r(a);
  r += b;
  return r;
}

}  // namespace

void CFicherosAplicacionQZ::InicializaAplicacion(const char* aplicacion, const char* destino) {
  // The application's directories are walked once for the whole
  // initialising, and each file removed or moved relative to them.
  qz::ficheros::AmbitoDirectorios ambito;
  qz::flujo::detalle::OlvidaFallosMovimiento();
  m_iErrorInicializacion = 0;
  t_Aplicacion a{};
  if (aplicacion == nullptr || LeerAplicacion(aplicacion, &a) != 1) return;
  const std::string app(Texto(a.szNombre));
  std::string datos, busqueda, firmas;
  const bool enEnvio = DirectoriosAplicacion(a, datos, busqueda, firmas) == 'E';
  const std::string inicial = DirectorioPath(Texto(a.szDirDatos));
  const bool xades = EsModoFirmaXades(std::string(Texto(a.szModoFirma)).c_str());
  const bool formas = a.iComprimir != 0 || a.iCifrar != 0;
  const auto quita = [&](const std::string& ruta) { return BorraOMueveAvisando(ruta, destino); };

  std::vector<std::string> usuarios;
  for (const auto& r : qz::perfiles::RelacionesDe(*this, "", app)) usuarios.emplace_back(Texto(r.szUsuario));
  std::vector<std::string> nombres;
  {
    t_FicheroAplicacion* lista = nullptr;
    const int n = DameFicherosAplicacionQZ(app.c_str(), &lista);
    for (int i = 0; i < n; ++i) nombres.emplace_back(Texto(lista[i].szDatos));
    std::free(lista);
  }
  if (enEnvio && a.iAttached != qz::flujo::kAttachedSinHabilitacion) {
    // The sending directory may be shared with other applications: only
    // the files this application's enabling file names are its own (it
    // lies there, or still in the signature directory when the move was
    // cut short). Without one nothing there is taken for its own.
    std::vector<std::string> propios;
    for (const std::string& ruta :
         {qz::flujo::detalle::HabilitacionEn(firmas, a), qz::flujo::detalle::HabilitacionConfigurada(a)}) {
      t_FicheroHabilitacion h{};
      if (DameInformacionCompletaFichHabilitacion(app.c_str(), &h, ruta.c_str(), -1) != 1) continue;
      for (std::int32_t i = 0; h.pFicheros != nullptr && i < h.iNumFicheros; ++i)
        propios.emplace_back(CampoLeido(h.pFicheros[i].szDatos));
      qz::flujo::LiberaHabilitacion(h);
      break;
    }
    std::erase_if(nombres, [&](const std::string& x) {
      return std::find(propios.begin(), propios.end(), x) == propios.end();
    });
  }

  std::vector<std::string> aDevolver;
  if (enEnvio && a.iAttached == qz::flujo::kAttachedSinHabilitacion && a.iSentido == qz::flujo::kSentidoEmision) {
    // Every file of the application's mask in the sending directory is its
    // own there: one named with a control character, which no list shows,
    // goes back with the others rather than stay where it would be sent.
    for (const auto& e : qz::ficheros::BuscaFicherosConControl(datos, NombreFichero(Texto(a.szDirDatos))))
      if (e.control && !e.esDirectorio && !e.oculto) aDevolver.push_back(qz::ficheros::UneRuta(datos, e.nombre));
  }
  if (!usuarios.empty() && !nombres.empty()) {
    std::vector<std::string> deLaListaDeHuellas;
    if (qz::flujo::EsAplicacionHuellas(a)) deLaListaDeHuellas = qz::flujo::detalle::NombresListaHuellas(datos, app);
    if (a.iSentido == qz::flujo::kSentidoEmision) {
      for (const std::string& n : deLaListaDeHuellas) aDevolver.push_back(qz::ficheros::UneRuta(datos, n));
      const bool attached = a.iAttached != qz::flujo::kDetached;
      for (const std::string& x : nombres) {
        if (a.szDirEnvio[0] != '\0') aDevolver.push_back(qz::ficheros::UneRuta(datos, x));
        // Attached signatures are one file; detached ones are found through
        // the users related to the application now.
        const std::vector<std::string> firmantes = attached ? std::vector<std::string>{""} : usuarios;
        for (const std::string& u : firmantes) {
          std::string firma;
          FicheroFirma(app, u, x, firma);
          if (firma.empty() || !quita(firma)) continue;
          if (xades) ImprimeNombre(Con(x, qz::flujo::kSufijoXades));
          else if (u.empty()) ImprimeNombre(Con(x, qz::flujo::kSufijoPkcs7));
          else ImprimeNombre(x + "." + u + std::string(qz::flujo::kSufijoPkcs7));
        }
        if (formas) {
          ImprimeNombre(x);
          for (const std::string& u : firmantes) EliminaMueveFicheroCmpCif(app, u, x, destino);
        }
      }
    } else {
      // Received files are not this installation's own: they go.
      for (const std::string& n : deLaListaDeHuellas) {
        if (quita(qz::ficheros::UneRuta(datos, n))) ImprimeNombre(n);
      }
      for (const std::string& x : nombres) {
        if (quita(qz::ficheros::UneRuta(datos, x))) ImprimeNombre(x);
        if (quita(qz::ficheros::UneRuta(firmas, x))) ImprimeNombre(x);
        if (formas) {
          ImprimeNombre(x);
          EliminaMueveFicheroCmpCif(app, "", x, destino);
        }
      }
    }
  }

  if (!aDevolver.empty()) {
    Imprime(FormatoC("Devolviendo al directorio de datos inicial %s los ficheros de datos...\n", inicial.c_str()));
    for (const std::string& ruta : aDevolver) {
      if (BorraOMueveAvisando(ruta, inicial.c_str())) ImprimeNombre(qz::ficheros::NombreDeRuta(ruta));
    }
  }

  for (const std::string_view sufijo : {qz::flujo::kSufijoContenido, qz::flujo::kSufijoAceptacion,
                                        qz::flujo::kSufijoRechazo, qz::flujo::kSufijoValidacion}) {
    if (quita(qz::ficheros::UneRuta(firmas, Con(app, sufijo)))) ImprimeNombre(Con(app, sufijo));
  }
  if (xades) {
    // The signing console's result files: TMP.XD opened once, and each
    // name removed relative to it (a TMP.XD a member swapped for a link is
    // not opened, and nothing but its own regular files goes).
    const qz::ficheros::Directorio control =
        qz::ficheros::Directorio::Abre(qz::ficheros::UneRuta(datos, qz::flujo::kDirControlXades));
    for (const auto& e : control.ListaConControl("*.*")) {
      if (!e.esDirectorio && !e.oculto) control.Borra(e.nombre);
    }
  }
  if (quita(qz::ficheros::UneRuta(firmas, Con(app, qz::flujo::kSufijoPkcs7))))
    ImprimeNombre(Con(app, qz::flujo::kSufijoPkcs7));
  m_iErrorInicializacion = qz::flujo::detalle::PrimerFalloMovimiento();
}
