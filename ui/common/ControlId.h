// Controls that carry a resource id: their objectName is "c<id>", by which
// tests and reviewers find them.
#pragma once

class QPushButton;
class QWidget;

namespace qz::ui {

// A push button with its text (cp1252) that is not the default button
// unless made so.
QPushButton* BotonId(QWidget* padre, int id, const char* texto);

}  // namespace qz::ui
