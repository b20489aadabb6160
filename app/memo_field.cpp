#include "app/memo_field.h"

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTextCursor>
#include <QVariant>

namespace posbench::app {

namespace {

// The property that names, on a copy, the selection it was made of.
constexpr char kSelectionProperty[] = "posbenchSelection";

// A number no other field of this run has.
quint64 nextSerial() {
  static quint64 made = 0;
  return ++made;
}

}  // namespace

MemoField::MemoField(QWidget* parent) : QPlainTextEdit(parent), m_serial(nextSerial()) {
  connect(this, &QPlainTextEdit::textChanged, this, [this] { ++m_edits; });
}

QByteArray MemoField::selectionKey() const {
  const QTextCursor cursor = textCursor();
  return QByteArray::number(m_serial) + ':' + QByteArray::number(m_edits) + ':' +
         QByteArray::number(cursor.anchor()) + ':' + QByteArray::number(cursor.position());
}

QMimeData* MemoField::createMimeDataFromSelection() const {
  auto* mime = new QMimeData;
  const QByteArray key = selectionKey();
  mime->setProperty(kSelectionProperty, key);
  // Select All also offers the selection as the X11 primary selection, so a
  // Copy right after it would build the same text once more, and a large log
  // would be held as text twice over. While the clipboard or the primary
  // selection still holds this program's copy of this very selection (only
  // our own copies carry the property), its text is shared.
  const QClipboard& clipboard = *QGuiApplication::clipboard();
  for (const QClipboard::Mode mode : {QClipboard::Clipboard, QClipboard::Selection}) {
    if (mode == QClipboard::Selection && !clipboard.supportsSelection()) continue;
    const QMimeData* held = clipboard.mimeData(mode);
    if (held && held->property(kSelectionProperty).toByteArray() == key) {
      mime->setText(held->text());
      return mime;
    }
  }
  // The selection as the document holds it; only its paragraph and line
  // separators become the line breaks other programs expect.
  QString text = textCursor().selectedText();
  for (QChar& c : text)
    if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator) c = u'\n';
  mime->setText(text);
  return mime;
}

}  // namespace posbench::app
