#include "app/credit_line_label.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace posbench::app {

CreditLineLabel::CreditLineLabel(QWidget* parent) : QLabel(parent) {}

void CreditLineLabel::mouseReleaseEvent(QMouseEvent* event) {
  // A click is a left-button release over the line, as on a button: a press
  // dragged off it does nothing.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    event->accept();
    activate();
    return;
  }
  QLabel::mouseReleaseEvent(event);
}

void CreditLineLabel::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      event->accept();
      activate();
      return;
    default:
      QLabel::keyPressEvent(event);
  }
}

}  // namespace posbench::app
