#include "ui/common/SeleccionaFichero.h"

#include <QDir>
#include <QFileDialog>
#include <QStringList>

#include <vector>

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
    std::string descripcion = SinTodos(trozos[i]);
    std::string patrones = trozos[i + 1];
    for (char& c : patrones)
      if (c == ';') c = ' ';
    patrones = SinTodos(patrones);
    // Qt reads the patterns from the parentheses of the description.
    if (descripcion.find('(') == std::string::npos) descripcion += " (" + patrones + ")";
    filtros << AQString(descripcion);
  }
  return filtros.join(QStringLiteral(";;"));
}

std::string SeleccionaFichero(std::string inicial, const std::string& filtro, QWidget* padre, bool abrir) {
  QFileDialog dialogo(padre);
  dialogo.setObjectName(QStringLiteral("SeleccionaFichero"));
  dialogo.setOption(QFileDialog::DontUseNativeDialog);
  dialogo.setOption(QFileDialog::DontResolveSymlinks);
  dialogo.setAcceptMode(abrir ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  dialogo.setFileMode(QFileDialog::AnyFile);
  const QString filtros = FiltroQt(filtro);
  if (!filtros.isEmpty()) dialogo.setNameFilter(filtros);

  if (inicial.empty() || EsUnidad(inicial)) {
    dialogo.setDirectory(QDir::home());
  } else {
    const std::size_t barra = inicial.find_last_of('/');
    const std::string directorio = barra == std::string::npos ? std::string() : inicial.substr(0, barra == 0 ? 1 : barra);
    const std::string nombre = barra == std::string::npos ? inicial : inicial.substr(barra + 1);
    if (!directorio.empty()) dialogo.setDirectory(RutaAQString(directorio));
    if (nombre.find_first_of("*?") != std::string::npos) {
      // A mask names what to list, not a file.
      dialogo.setNameFilter(AQString(SinTodos(nombre)) + (filtros.isEmpty() ? QString() : QStringLiteral(";;") + filtros));
    } else if (!nombre.empty()) {
      dialogo.selectFile(RutaAQString(inicial));
    }
  }
  if (EjecutaModal(dialogo) != QDialog::Accepted) return inicial;
  const QStringList elegidos = dialogo.selectedFiles();
  if (elegidos.isEmpty()) return inicial;
  return RutaDeQString(elegidos.front());
}

}  // namespace qz::ui
