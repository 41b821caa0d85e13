// userqz_demo_consultas: runs UserQZ offscreen for the demo (make demo) and
// has a user comment on a data file as a person would: logs in (the first
// usable certificate when asked to choose), selects the file's row ("Ficheros
// a firmar", else the user's own node under the application), runs
// "Comentarios", types the comment and presses "Publicar"; then prints the
// user's comment files on it and the list's "Comentado por" cell.
//
//   userqz_demo_consultas USER APP FILE LINE [LINE...]
//
// The lines are typed one under the other. Boxes go to the console with
// their default answers. Exit code 0, or 1 when the login failed, the row
// was not found or no comment was stored.
#include <QTextBrowser>
#include <QTreeWidget>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "apps/user/DlgComentarios.h"
#include "core/workflow/FicherosAplicacionQZ.h"
#include "persona_demo.h"
#include "platform/texto.h"

namespace {

void Escribe(const std::string& texto) { qz::texto::EscribeConsola(stdout, texto + "\n"); }

// What the person does with the comments window (the login and the
// certificate choice are answered as in every demo).
class Usuario : public qz::demo::PersonaDemo {
 public:
  Usuario(std::string alias, std::string comentario)
      : PersonaDemo(std::move(alias)), comentario_(std::move(comentario)) {}

 private:
  void Otro(QDialog& d) override {
    const QString nombre = d.objectName();
    auto pulsa = [&d](const char* boton) { d.findChild<QPushButton*>(QString::fromLatin1(boton))->click(); };
    if (nombre == QStringLiteral("CDlgComentarios")) {
      auto& c = static_cast<qz::user::CDlgComentarios&>(d);
      if (c.m_iModo == qz::user::CDlgComentarios::kNuevo && !escrito_) {
        Escribe("Comentarios: " + c.m_sFichero + ", comentario nuevo");
        c.Comentarios()->setPlainText(qz::ui::AQString(comentario_));
        escrito_ = true;
        pulsa("c1");
      } else if (c.m_iModo == qz::user::CDlgComentarios::kVer && !escrito_) {
        Escribe("Comentarios: " + std::to_string(c.m_Bloques.size()) + " comentario(s) ya publicados");
        pulsa("c1");  // "Publicar": a new one
      } else {
        d.reject();
      }
    } else {
      d.reject();
    }
  }

  std::string comentario_;
  bool escrito_ = false;
};

// The node of `usuario` below an application node (directly or in a group).
QTreeWidgetItem* NodoUsuario(QTreeWidgetItem* nodo, const std::string& usuario) {
  for (int i = 0; nodo != nullptr && i < nodo->childCount(); ++i) {
    QTreeWidgetItem* hijo = nodo->child(i);
    if (qz::ui::DeQString(hijo->text(0)) == usuario) return hijo;
    if (QTreeWidgetItem* nieto = NodoUsuario(hijo, usuario)) return nieto;
  }
  return nullptr;
}

// Selects the row of `fichero`: in the files to sign (with its application),
// else in the user's own list of the application. False when not found.
bool SeleccionaFichero(qz::usuario::CUserQZView& vista, const std::string& aplicacion, const std::string& fichero,
                       const std::string& usuario) {
  auto busca = [&](int columnaAplicacion) {
    const qz::ui::FilasLista& filas = vista.Lista()->Filas();
    for (int f = 0; f < filas.Filas(); ++f)
      if (filas.Celda(f, 0) == fichero && (columnaAplicacion < 0 || filas.Celda(f, columnaAplicacion) == aplicacion)) {
        vista.Lista()->selectRow(f);
        vista.ClickFila();
        return true;
      }
    return false;
  };
  if (busca(1)) return true;
  for (int i = 0; i < vista.m_hFirma->childCount(); ++i) {
    QTreeWidgetItem* nodo = vista.m_hFirma->child(i);
    if (qz::ui::DeQString(nodo->text(0)) != aplicacion) continue;
    if (QTreeWidgetItem* propio = NodoUsuario(nodo, usuario)) {
      vista.Arbol()->setCurrentItem(propio);
      return busca(-1);
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fputs("uso: userqz_demo_consultas USUARIO APLICACION FICHERO LINEA [LINEA...]\n", stderr);
    return 1;
  }
  const std::string usuario = argv[1], aplicacion = argv[2], fichero = argv[3];
  std::string comentario;
  for (int i = 4; i < argc; ++i) comentario += (i > 4 ? "\n" : "") + std::string(argv[i]);
  Usuario persona(usuario, comentario);
  return qz::demo::EjecutaUserQZ(argc, argv, persona, [&](qz::usuario::CUserQZApp& app) {
    qz::usuario::CUserQZView& vista = *app.Vista();
    if (!SeleccionaFichero(vista, aplicacion, fichero, usuario)) {
      Escribe("no se encuentra " + fichero + " de " + aplicacion);
      persona.fallo = true;
      return;
    }
    vista.Accion(qz::usuario::kComentarios)->trigger();
    std::vector<std::string> rutas;
    vista.DameComentariosFichero(fichero, rutas);
    int propios = 0;
    const qz::flujo::ComentariosDeDatos comentarios(app.Flujo());
    for (const std::string& r : rutas) {
      std::string autor;
      const std::string nombre = std::filesystem::path(r).filename().string();
      if (!comentarios.EsDe(nombre, fichero, &autor) || autor != usuario) continue;
      Escribe("  log/Comentarios/" + nombre);
      ++propios;
    }
    if (propios == 0) persona.fallo = true;
    if (SeleccionaFichero(vista, aplicacion, fichero, usuario))
      Escribe("Comentado por: " + vista.Lista()->TextoSeleccionado(vista.Lista()->model()->columnCount() - 1));
  });
}
