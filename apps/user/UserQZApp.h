// The user program: its main window, the login before the window shows,
// the event loop and the program's end (the XML-signature service stopped
// when this process started it).
#pragma once

#include <memory>
#include <string>

class CFicherosAplicacionQZ;
class QEventLoop;

namespace qz::ui {
class CMainFrame;
}

namespace qz::usuario {

class CUserQZView;

// The main window's opening size: wide enough for the whole list of
// applications (the tree's 256 pixels, then the list's columns at their
// least widths, 850 pixels, its frame and a scroll bar), so that each
// application's state shows whole.
inline constexpr int kAnchoVentana = 1130;
inline constexpr int kAltoVentana = 600;

class CUserQZApp {
 public:
  CUserQZApp();
  ~CUserQZApp();
  CUserQZApp(const CUserQZApp&) = delete;
  CUserQZApp& operator=(const CUserQZApp&) = delete;

  // Runs the program inside a Qt session; its exit code: 0 when the first
  // login is cancelled (no main window) or the window is closed, 1 after a
  // fatal error (a registry file that is missing is one, said before
  // anything else).
  int Ejecuta();

  // Ends the program by its normal way out with `codigo`.
  void Termina(int codigo);
  // The way out itself (after the event loop): the shares, the signature
  // process this program started; returns `codigo`.
  int Salida(int codigo);

  CFicherosAplicacionQZ& Flujo() { return *flujo_; }
  void SetUsuario(const std::string& usuario) { usuario_ = usuario; }
  const std::string& DameUsuario() const { return usuario_; }
  CUserQZView* Vista() const { return vista_; }
  qz::ui::CMainFrame* Marco() const { return marco_.get(); }

  // The local XML-signature process was started by this program (and is
  // stopped at its end; one that was running before is left running).
  bool m_bProcesoFirmaArrancado = false;

 private:

  std::unique_ptr<CFicherosAplicacionQZ> flujo_;
  std::unique_ptr<qz::ui::CMainFrame> marco_;
  CUserQZView* vista_ = nullptr;
  QEventLoop* bucle_ = nullptr;
  int codigoPendiente_ = -1;
  std::string usuario_;
};

}  // namespace qz::usuario
