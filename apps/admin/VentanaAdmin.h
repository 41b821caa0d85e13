// The administrator's main window.
#pragma once

#include <QMainWindow>

namespace qz::admin {

class CMainFrame : public QMainWindow {
  Q_OBJECT
 public:
  explicit CMainFrame(QWidget* padre = nullptr);
};

}  // namespace qz::admin
