#include "ui/common/SeleccionaFichero.h"

#include <sys/stat.h>

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

#include <vector>

#include "platform/mensajes.h"
#include "ui/common/Dialogos.h"
#include "ui/common/Texto.h"

namespace qz::ui {

namespace {

std::vector<std::string> Trozos(const std::string& texto) {
  std::vector<std::string> trozos;
  std::size_t inicio = 0;
  while (inicio < texto.size()) {
    const std::size_t barra = texto.find('|', inicio);
    const std::string trozo = texto.substr(inicio, barra == std::string::npos ? std::string::npos : barra - inicio);
    if (trozo.empty()) break;  // "||" ends the list
    trozos.push_back(trozo);
    if (barra == std::string::npos) break;
    inicio = barra + 1;
  }
  return trozos;
}

// "*.*" becomes "*" (built by appending: GCC 12 warns falsely on replace).
std::string SinTodos(const std::string& texto) {
  std::string r;
  for (std::size_t i = 0; i < texto.size();) {
    if (texto.compare(i, 3, "*.*") == 0) {
      r += '*';
      i += 3;
    } else {
      r += texto[i++];
    }
  }
  return r;
}

bool EsUnidad(const std::string& ruta) {
  return ruta.size() >= 2 && ruta[1] == ':' &&
         ((ruta[0] >= 'A' && ruta[0] <= 'Z') || (ruta[0] >= 'a' && ruta[0] <= 'z'));
}

}  // namespace

QString FiltroQt(const std::string& filtro) {
  const std::vector<std::string> trozos = Trozos(filtro);
  QStringList filtros;
  for (std::size_t i = 0; i + 1 < trozos.size(); i += 2) {
    std::string descripcion = trozos[i];
    // Its own patterns are only shown: the ones that follow filter.
    const std::size_t parentesis = descripcion.rfind('(');
    if (parentesis != std::string::npos && descripcion.back() == ')') descripcion.resize(parentesis);
    while (!descripcion.empty() && descripcion.back() == ' ') descripcion.pop_back();
    std::string patrones = trozos[i + 1];
    for (char& c : patrones)
      if (c == ';') c = ' ';
    const std::string sinTodos = SinTodos(patrones);
    patrones.assign(1, '(');
    patrones.append(sinTodos).push_back(')');
    filtros << AQString(descripcion.empty() ? patrones : SinTodos(descripcion) + " " + patrones);
  }
  return filtros.join(QStringLiteral(";;"));
}

std::optional<std::string> EligeFichero(const PeticionSeleccion& peticion, QWidget* padre) {
  const bool guardar = peticion.modo == ModoSeleccion::Guardar;
  std::string inicial = peticion.inicial;
  for (;;) {
    QFileDialog dialogo(padre);
    dialogo.setObjectName(QStringLiteral("SeleccionaFichero"));
    dialogo.setOption(QFileDialog::DontUseNativeDialog);
    dialogo.setOption(QFileDialog::DontResolveSymlinks);
    dialogo.setAcceptMode(guardar ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialogo.setFileMode(peticion.modo == ModoSeleccion::AbrirExistente ? QFileDialog::ExistingFile
                                                                        : QFileDialog::AnyFile);
    if (guardar) {
      // The question about an existing file is ours, through the message seam.
      dialogo.setOption(QFileDialog::DontConfirmOverwrite);
      dialogo.setWindowTitle(AQString("Guardar como"));
      dialogo.setLabelText(QFileDialog::Accept, AQString("Guardar"));
    }
    const QString filtros = FiltroQt(peticion.filtro);
    if (!filtros.isEmpty()) dialogo.setNameFilter(filtros);

    if (inicial.empty() || EsUnidad(inicial)) {
      dialogo.setDirectory(QDir::home());
    } else {
      const std::size_t barra = inicial.find_last_of('/');
      const std::string directorio =
          barra == std::string::npos ? std::string() : inicial.substr(0, barra == 0 ? 1 : barra);
      const std::string nombre = barra == std::string::npos ? inicial : inicial.substr(barra + 1);
      if (!directorio.empty()) dialogo.setDirectory(RutaAQString(directorio));
      if (nombre.find_first_of("*?") != std::string::npos) {
        // A mask names what to list, not a file.
        dialogo.setNameFilter(AQString(SinTodos(nombre)) +
                              (filtros.isEmpty() ? QString() : QStringLiteral(";;") + filtros));
      } else if (!nombre.empty()) {
        dialogo.selectFile(RutaAQString(inicial));
      }
    }
    if (EjecutaModal(dialogo) != QDialog::Accepted) return std::nullopt;
    const QStringList elegidos = dialogo.selectedFiles();
    if (elegidos.isEmpty()) return std::nullopt;
    const std::string elegido = RutaDeQString(elegidos.front());
    if (!guardar) return elegido;
    // Whatever the answer, the dialog comes back on the name just chosen.
    inicial = elegido;
    if (peticion.admite && !peticion.admite(elegido)) continue;
    struct stat st;
    if (::lstat(elegido.c_str(), &st) == 0 &&
        CuadroMensaje(DeQString(QFileInfo(elegidos.front()).fileName()) + " ya existe.\n¿Desea reemplazarlo?",
                      TipoMensaje::Aviso, BotonesMensaje::SiNo, IDNO, "Confirmar Guardar como") != IDYES)
      continue;
    return elegido;
  }
}

std::string SeleccionaFichero(std::string inicial, const std::string& filtro, QWidget* padre, bool abrir) {
  PeticionSeleccion peticion;
  peticion.inicial = inicial;
  peticion.filtro = filtro;
  peticion.modo = abrir ? ModoSeleccion::Abrir : ModoSeleccion::Guardar;
  return EligeFichero(peticion, padre).value_or(inicial);
}

}  // namespace qz::ui
