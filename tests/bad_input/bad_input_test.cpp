// Awkward input on the real window: each row gives both tests' complete
// reports, below a report made before it that stays in the log untouched.
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "app/tform1.h"
#include "tests/window_support/report_expectations.h"

namespace {

using namespace posbench::window_test;

// About 1 MB with a line break every 64 characters, like a pasted document.
QString megabyteText(const QString& start) {
  QString text = start;
  const QString line = QString(63, QLatin1Char('x')) + QLatin1Char('\n');
  while (text.size() < (1 << 20)) text += line;
  return text;
}

}  // namespace

class BadInputTest : public QObject {
  Q_OBJECT

 private slots:
  void reportsAndKeepsTheLog_data() {
    QTest::addColumn<QString>("subStr");
    QTest::addColumn<QString>("text");
    // Every occurrence; the Pos report lists the first only.
    QTest::addColumn<QList<int>>("positions");
    // A find-all pass reads the whole text whatever it finds, so 1,000,000 of
    // them over 1 MB take some 20 s per routine here, far longer under the
    // sanitizers; that row runs the Pos test alone, which stops at the match.
    QTest::addColumn<bool>("posEx");

    const QString nul(QChar(0));
    QTest::newRow("empty substring") << QString() << QStringLiteral("abc") << QList<int>{} << true;
    QTest::newRow("empty text") << QStringLiteral("a") << QString() << QList<int>{} << true;
    QTest::newRow("both empty") << QString() << QString() << QList<int>{} << true;
    QTest::newRow("substring longer than text")
        << QStringLiteral("abcd") << QStringLiteral("abc") << QList<int>{} << true;
    QTest::newRow("substring equal to text")
        << QStringLiteral("abc") << QStringLiteral("abc") << QList<int>{1} << true;
    QTest::newRow("NUL in text") << QStringLiteral("b") << "a" + nul + "b" + nul + "b"
                                 << QList<int>{3, 5} << true;
    QTest::newRow("NUL in substring") << nul + "b"
                                      << "a" + nul + "b" + nul + "b" << QList<int>{2, 4} << true;
    // Positions count UTF-8 bytes: ö and ß take two each.
    QTest::newRow("non-ASCII, byte positions")
        << QStringLiteral("e") << QStringLiteral("größe") << QList<int>{7} << true;
    QTest::newRow("non-ASCII substring")
        << QStringLiteral("ß") << QStringLiteral("größe ß") << QList<int>{5, 9} << true;
    QTest::newRow("non-ASCII across a line break")
        << QStringLiteral("é") << QStringLiteral("café\ncafé") << QList<int>{4, 11} << true;
    // Searched as itself, and shown as itself in the log.
    QTest::newRow("no-break space")
        << QStringLiteral("\u00a0b") << QStringLiteral("a\u00a0b a b") << QList<int>{2} << true;
    QTest::newRow("1 MB text") << QStringLiteral("needle") << megabyteText("hay needle ")
                               << QList<int>{5} << false;
    // Far beyond a line edit's usual limit: nothing of it may be cut.
    QTest::newRow("1 MB substring")
        << QString(1 << 20, QLatin1Char('y')) << QStringLiteral("yyy") << QList<int>{} << true;
  }

  void reportsAndKeepsTheLog() {
    QFETCH(QString, subStr);
    QFETCH(QString, text);
    QFETCH(QList<int>, positions);
    QFETCH(bool, posEx);

    TForm1 form;
    auto* edit2 = form.findChild<QLineEdit*>("Edit2");
    auto* memo1 = form.findChild<QPlainTextEdit*>("Memo1");
    auto* memo3 = form.findChild<QPlainTextEdit*>("Memo3");
    auto* postestBtn = form.findChild<QPushButton*>("PostestBtn");
    auto* posExBtn = form.findChild<QPushButton*>("PosExBtn");
    QVERIFY(edit2 && memo1 && memo3 && postestBtn && posExBtn);

    // A report of ordinary input first, which the awkward ones must leave alone.
    edit2->setText("ana");
    memo3->setPlainText("banana");
    QTest::mouseClick(postestBtn, Qt::LeftButton);
    const QString before = rawText(*memo1);

    edit2->setText(subStr);
    memo3->setPlainText(text);
    // The line edit keeps every character it is given, NUL included.
    const QString held = edit2->text();
    QCOMPARE(held, subStr);
    QTest::mouseClick(postestBtn, Qt::LeftButton);
    if (posEx) QTest::mouseClick(posExBtn, Qt::LeftButton);

    const QString log = rawText(*memo1);
    QVERIFY(log.startsWith(before));
    const QStringList lines = log.split('\n');
    qsizetype at = 0;
    expectReport(lines, at, posHead("ana", "banana", {2, 4}), kPosTimes);
    if (QTest::currentTestFailed()) return;
    expectReport(lines, at, posHead(held, text, positions), kPosTimes);
    if (QTest::currentTestFailed()) return;
    if (posEx) {
      expectReport(lines, at, posExHead(held, text, positions), kPosExTimes);
      if (QTest::currentTestFailed()) return;
    }
    QCOMPARE(at, lines.size());
  }
};

QTEST_MAIN(BadInputTest)
#include "bad_input_test.moc"
