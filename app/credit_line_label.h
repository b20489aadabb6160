#pragma once

#include <QLabel>

namespace posbench::app {

// The credit line: a label that acts as a link. A left click on it, Space or
// Enter while it has the focus, and an assistive tool's press all activate it.
class CreditLineLabel : public QLabel {
  Q_OBJECT

 public:
  explicit CreditLineLabel(QWidget* parent = nullptr);

  void activate() { emit activated(); }

 signals:
  void activated();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace posbench::app
