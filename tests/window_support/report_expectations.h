#pragma once

// What the window's log must show for one test's report: the fixed lines
// exactly, the time fields by their "%6.1f" form, since times vary.
#include <QList>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTest>

namespace posbench::window_test {

// A field's text as the document holds it, a line per paragraph: the plain
// text view would show a no-break space as a blank.
inline QString rawText(const QPlainTextEdit& memo) {
  QString text = memo.document()->toRawText();
  text.replace(QChar::ParagraphSeparator, u'\n');
  return text;
}

// The lines a log shows for `text`: every line break, CR LF included, ends one.
inline QStringList shownLines(QString text) {
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  for (QChar separator :
       {QChar(u'\r'), QChar(QChar::LineSeparator), QChar(QChar::ParagraphSeparator)})
    text.replace(separator, u'\n');
  return text.split(u'\n');
}

// One test's report as the log must show it, up to its time lines: the
// header, the text (a log line per line of it, CR LF breaking lines), the
// match lines.
inline QStringList reportHead(const QString& header, const QString& text,
                              const QList<int>& positions) {
  QStringList lines = shownLines(header);
  lines << shownLines(text);
  for (int position : positions)
    lines << QStringLiteral("Match found at position %1").arg(position);
  return lines;
}

inline QStringList posHead(const QString& subStr, const QString& text,
                           const QList<int>& positions) {
  return reportHead(QStringLiteral(R"(Testing "Pos"function searching for "%1" in :)").arg(subStr),
                    text, positions.mid(0, 1));
}

inline QStringList posExHead(const QString& subStr, const QString& text,
                             const QList<int>& positions) {
  return reportHead(
      QStringLiteral(R"(Testing "PosEx"function searching for all occurrences of "%1" in:)")
          .arg(subStr),
      text, positions);
}

struct TimeLine {
  QString head, tail;
};

inline const TimeLine kPosTimes[] = {
    {R"(1,000,000 calls: System "Pos" time = )", " microsecs per call"},
    {R"(1,000,000 calls: Tavro Test "Pos" time = )", " microsecs per call"},
};
inline const TimeLine kPosExTimes[] = {
    {R"(1,000,000, calls:  System "PosEx" time = )", " microsecs per call, "},
    {R"(1,000,000 calls: Tavro Test "PosEx" time = )", " microsecs per call, "},
};

// The time varies from run to run, so only its form is checked: %6.1f with
// either decimal mark.
inline bool isTimeLine(const QString& line, const TimeLine& expected) {
  if (!line.startsWith(expected.head) || !line.endsWith(expected.tail)) return false;
  const QString field =
      line.mid(expected.head.size(), line.size() - expected.head.size() - expected.tail.size());
  static const QRegularExpression kField(R"(^ *\d+[.,]\d$)");
  return field.size() >= 6 && kField.match(field).hasMatch();
}

// Checks that lines[at...] hold `head`, the two time lines and the closing
// empty line, and moves `at` past them.
inline void expectReport(const QStringList& lines, qsizetype& at, const QStringList& head,
                         const TimeLine (&times)[2]) {
  QVERIFY2(
      lines.size() >= at + head.size() + 3,
      qPrintable(QStringLiteral("log ends at line %1, before the report does").arg(lines.size())));
  // QCOMPARE on two 16,000-line lists would print them both; name the first
  // line that differs instead.
  for (qsizetype i = 0; i < head.size(); ++i)
    QVERIFY2(lines[at + i] == head[i],
             qPrintable(QStringLiteral("line %1: got \"%2\", want \"%3\"")
                            .arg(at + i)
                            .arg(lines[at + i].left(120), head[i].left(120))));
  at += head.size();
  for (const TimeLine& time : times) {
    QVERIFY2(isTimeLine(lines[at], time), qPrintable(lines[at]));
    ++at;
  }
  QVERIFY2(lines[at].isEmpty(),
           qPrintable(QStringLiteral("line %1 should close the report").arg(at)));
  ++at;
}

}  // namespace posbench::window_test
