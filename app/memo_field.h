#pragma once

#include <QPlainTextEdit>

class QMimeData;

namespace posbench::app {

// A multi-line field whose copy (and drag, and X11 selection) gives the
// selected characters exactly: the default copy goes through the document's
// plain-text view, which turns a no-break space into a blank.
class MemoField : public QPlainTextEdit {
 public:
  using QPlainTextEdit::QPlainTextEdit;

 protected:
  QMimeData* createMimeDataFromSelection() const override;
};

}  // namespace posbench::app
