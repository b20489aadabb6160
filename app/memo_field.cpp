#include "app/memo_field.h"

#include <QMimeData>
#include <QTextCursor>

namespace posbench::app {

QMimeData* MemoField::createMimeDataFromSelection() const {
  // The selection as the document holds it; only its paragraph and line
  // separators become the line breaks other programs expect.
  QString text = textCursor().selectedText();
  for (QChar& c : text)
    if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator) c = u'\n';
  auto* mime = new QMimeData;
  mime->setText(text);
  return mime;
}

}  // namespace posbench::app
