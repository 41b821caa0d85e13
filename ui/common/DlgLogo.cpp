/*
 * Lays out a fixed-size box in dialog units and, when the clip file exists and Qt can decode it,
 * plays it in the upper label. The path is relative, so the clip is looked for in the process's
 * current directory. Without a playable clip, clip_ stays null and Animando answers false.
 */
#include "ui/common/DlgLogo.h"

#include <QFileInfo>
#include <QLabel>
#include <QMovie>
#include <QPushButton>

#include "ui/common/Fuentes.h"
#include "ui/common/Texto.h"

namespace qz::ui {

CDlgLogo::CDlgLogo(QWidget* padre) : QDialog(padre) {
  setObjectName(QStringLiteral("CDlgLogo"));
  setWindowTitle(QStringLiteral("Corvana."));
  const UnidadesDialogo u = UnidadesDialogo::Estandar();
  setFixedSize(u.Tamano(186, 130));
  animacion_ = new QLabel(this);
  animacion_->setObjectName(QStringLiteral("c1047"));
  animacion_->setGeometry(u.Rect(7, 7, 172, 76));
  animacion_->setAlignment(Qt::AlignCenter);
  auto* web = new QLabel(AQString(kWebFabricante), this);
  web->setGeometry(u.Rect(7, 88, 172, 9));
  web->setAlignment(Qt::AlignCenter);
  auto* correo = new QLabel(AQString(kCorreoFabricante), this);
  correo->setGeometry(u.Rect(7, 98, 172, 9));
  correo->setAlignment(Qt::AlignCenter);
  auto* aceptar = new QPushButton(QStringLiteral("Aceptar"), this);
  aceptar->setObjectName(QStringLiteral("c1"));
  aceptar->setGeometry(u.Rect(68, 110, 50, 14));
  aceptar->setDefault(true);
  connect(aceptar, &QPushButton::clicked, this, &QDialog::accept);
  CCambiaFuente::Aplica(this);

  if (QFileInfo(QStringLiteral("CORVANA2.AVI")).isFile()) {
    // The dialog is the movie's parent, so a clip that is kept is freed with it.
    clip_ = new QMovie(QStringLiteral("CORVANA2.AVI"), QByteArray(), this);
    if (clip_->isValid()) {
      animacion_->setMovie(clip_);
      // Round and round, whatever loop count the clip itself gives.
      connect(clip_, &QMovie::finished, clip_, &QMovie::start);
      clip_->start();
    } else {
      // A clip Qt cannot decode is dropped at once, so from here on a non-null clip_ means a movie
      // that was started.
      delete clip_;
      clip_ = nullptr;
    }
  }
}

bool CDlgLogo::Animando() const { return clip_ != nullptr && clip_->state() == QMovie::Running; }

}  // namespace qz::ui
