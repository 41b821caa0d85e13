/*
 * Hashes a certificate's DER bytes into readable hex and shows certificate fields, already
 * converted to text, in a dialog. The constructor copies each value into a label with a fixed
 * object name, and Valor later finds the label by that name, so the labels themselves hold the
 * dialog's data.
 */
#include "ui/common/VisorCertificado.h"

#include <QCryptographicHash>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/common/Fuentes.h"
#include "ui/common/Texto.h"

namespace qz::ui {

std::string HuellaCertificado(const std::string& der, const std::string& algoritmo) {
  const QCryptographicHash::Algorithm a =
      algoritmo == "SHA-1" ? QCryptographicHash::Sha1 : QCryptographicHash::Sha256;
  // The explicit size matters: DER is binary and may hold zero bytes, which must be hashed too.
  const QByteArray h = QCryptographicHash::hash(QByteArray(der.data(), static_cast<qsizetype>(der.size())), a);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string texto;
  for (qsizetype i = 0; i < h.size(); ++i) {
    if (i > 0) texto += ' ';
    // Unsigned, so that both kHex indexes stay within 0 to 15; byte 0xA7 gives 10 and 7, written
    // "a7".
    const auto b = static_cast<unsigned char>(h[i]);
    texto += kHex[b >> 4];
    texto += kHex[b & 15];
  }
  return texto;
}

CDlgVerCertificado::CDlgVerCertificado(const std::string& titulo, const DatosCertificado& datos, QWidget* padre)
    : QDialog(padre) {
  setObjectName(QStringLiteral("CDlgVerCertificado"));
  setWindowTitle(AQString(titulo));
  auto* forma = new QFormLayout;
  forma->setRowWrapPolicy(QFormLayout::WrapLongRows);
  const struct {
    const char* etiqueta;
    const char* nombre;
    // Points into datos, which is needed only until the labels are filled below.
    const std::string* valor;
  } campos[] = {
      {"Emitido para:", "sujeto", &datos.sujeto},          {"Emitido por:", "emisor", &datos.emisor},
      {"Nº de serie:", "serie", &datos.serie},             {"Válido desde:", "desde", &datos.desde},
      {"Válido hasta:", "hasta", &datos.hasta},            {"Huella SHA-1:", "sha1", &datos.sha1},
      {"Huella SHA-256:", "sha256", &datos.sha256},
  };
  for (const auto& c : campos) {
    auto* valor = new QLabel(AQString(*c.valor), this);
    // This name is the key Valor searches for; changing it makes Valor return an empty string.
    valor->setObjectName(QString::fromLatin1(c.nombre));
    valor->setWordWrap(true);
    valor->setTextInteractionFlags(Qt::TextSelectableByMouse);
    valor->setMinimumWidth(360);
    forma->addRow(AQString(c.etiqueta), valor);
  }
  auto* botones = new QDialogButtonBox(this);
  auto* cerrar = botones->addButton(QStringLiteral("Cerrar"), QDialogButtonBox::AcceptRole);
  cerrar->setObjectName(QStringLiteral("c1"));
  cerrar->setDefault(true);
  connect(botones, &QDialogButtonBox::accepted, this, &QDialog::accept);
  auto* caja = new QVBoxLayout(this);
  caja->addLayout(forma);
  caja->addWidget(botones);
  CCambiaFuente::Aplica(this);
}

std::string CDlgVerCertificado::Valor(const char* campo) const {
  const auto* l = findChild<QLabel*>(QString::fromLatin1(campo));
  // An unknown field and an empty value both give an empty string.
  return l != nullptr ? DeQString(l->text()) : std::string();
}

}  // namespace qz::ui
