#include "app/field_bytes.h"

#include <QByteArray>
#include <QPlainTextEdit>
#include <QTextDocument>

namespace posbench::app {

std::string fieldBytes(const QString& text) {
  QString withCrLf = text;
  withCrLf.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  withCrLf.replace(QChar::LineSeparator, QLatin1Char('\n'));
  withCrLf.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
  const QByteArray bytes = withCrLf.toLocal8Bit();
  return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

std::string memoBytes(const QPlainTextEdit& memo) {
  return fieldBytes(memo.document()->toRawText());
}

QString logText(std::string_view bytes) {
  QString text = QString::fromLocal8Bit(bytes.data(), static_cast<qsizetype>(bytes.size()));
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return text;
}

}  // namespace posbench::app
