#include "apps/admin/VentanaAdmin.h"

#include <QWidget>

#include "ui/common/Texto.h"

namespace qz::admin {

CMainFrame::CMainFrame(QWidget* padre) : QMainWindow(padre) {
  setObjectName(QStringLiteral("CMainFrame"));
  setWindowTitle(qz::ui::AQString("Administrador de Quillex/QZ"));
  setCentralWidget(new QWidget(this));
  resize(800, 600);
}

}  // namespace qz::admin
