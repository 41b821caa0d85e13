/*
 * Builds an HTML tool tip from a title and a text, escaping both so that characters such as <
 * appear literally, and sets it on the control.
 */
#include "apps/admin/AyudaGlobo.h"

#include <QWidget>

#include "ui/common/Texto.h"

namespace qz::admin {

void CAyudaGlobo::Pon(QWidget* control, const std::string& titulo, const std::string& texto) {
  if (!control) return;
  QString html = QStringLiteral("<div style=\"width:300px\">");
  if (!titulo.empty()) html += QStringLiteral("<b>") + qz::ui::AQString(titulo).toHtmlEscaped() + QStringLiteral("</b><br/>");
  html += qz::ui::AQString(texto).toHtmlEscaped() + QStringLiteral("</div>");
  control->setToolTip(html);
}

}  // namespace qz::admin
