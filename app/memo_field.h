#pragma once

#include <QPlainTextEdit>
#include <QtGlobal>

class QMimeData;

namespace posbench::app {

// A multi-line field whose copy (and drag, and X11 selection) gives the
// selected characters exactly: the default copy goes through the document's
// plain-text view, which turns a no-break space into a blank.
class MemoField : public QPlainTextEdit {
 public:
  explicit MemoField(QWidget* parent = nullptr);

 protected:
  QMimeData* createMimeDataFromSelection() const override;

 private:
  // Tells this field's selections apart: the field, its edits so far, and
  // the selection's ends.
  QByteArray selectionKey() const;

  quint64 m_serial;
  quint64 m_edits = 0;
};

}  // namespace posbench::app
