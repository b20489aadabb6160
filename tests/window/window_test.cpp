// The real window on the offscreen platform: its start state, layout, focus
// order, colours, and what its buttons and credit line do.
#include <QClipboard>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/credit_line.h"
#include "app/design_scale.h"
#include "app/field_bytes.h"
#include "app/tform1.h"
#include "tests/window_support/report_expectations.h"

// QTRY_COMPARE's own expansion in Qt 6.8 narrows its timeout's count from long
// to int, which -Wconversion rejects: wait as long (5 s) for the same thing
// with qWaitFor, then compare, so a failure still prints both values.
#define TRY_COMPARE(actual, expected)                              \
  do {                                                             \
    (void)QTest::qWaitFor([&] { return (actual) == (expected); }); \
    QCOMPARE(actual, expected);                                    \
  } while (false)

namespace {

using namespace posbench::window_test;

// The window's default text as the field shows it, three lines each ending in
// a line break.
const QString kDefaultText = QStringLiteral(
    "This is a test sentence about bananas.  The sentence \n"
    "has about 7 words and about 100 characters (a bout), \n"
    "about.\n");

// The log's lines as the user sees them, one per paragraph.
QStringList logLines(const TForm1& form) {
  return rawText(*form.Memo1).split('\n');
}

// A left click on `button` as the window system would deliver it later: queued.
void postClick(QPushButton* button) {
  const QPointF at = button->rect().center();
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
    QCoreApplication::postEvent(
        button, new QMouseEvent(type, at, button->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                                Qt::NoModifier));
}

class UrlRecorder : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> opened;
 public slots:
  void open(const QUrl& url) { opened << url; }
};

}  // namespace

class WindowTest : public QObject {
  Q_OBJECT

 private slots:
  void startsWithTheDefaults() {
    TForm1 form;
    QCOMPARE(form.objectName(), QStringLiteral("Form1"));
    QCOMPARE(form.windowTitle(), QStringLiteral(R"("Pos" and "PosEx" function tests)"));
    QCOMPARE(form.Edit2->text(), QStringLiteral("about"));
    QVERIFY(form.Memo1->toPlainText().isEmpty());
    const std::string text = posbench::app::memoBytes(*form.Memo3);
    QCOMPARE(text.size(), std::size_t{118});
    QVERIFY(text.ends_with("\r\n"));
    QCOMPARE(form.PostestBtn->text(), QStringLiteral("Pos Test"));
    QCOMPARE(form.PosExBtn->text(), QStringLiteral("PosEx test"));
    QCOMPARE(form.Label1->text(), QStringLiteral("String to search"));
    QCOMPARE(form.Label2->text(), QStringLiteral("Substring to search for"));
    QVERIFY(form.StaticText1->text().contains(posbench::app::kMakerWebAddress));
    // Nothing is read-only: the log and the note can be edited like the inputs.
    for (QPlainTextEdit* memo : {form.Memo1, form.Memo2, form.Memo3}) QVERIFY(!memo->isReadOnly());
    QCOMPARE(form.Memo2->toPlainText().split('\n').size(), 17);
  }

  void controlsSitAtTheirDesignPlacesScaled() {
    TForm1 form;
    const double scale = posbench::app::designScale(form);
    struct Place {
      QWidget* widget;
      QRect design;
    };
    const Place places[] = {
        {form.PostestBtn, {443, 186, 92, 31}}, {form.PosExBtn, {591, 186, 92, 31}},
        {form.Edit2, {443, 146, 267, 27}},     {form.Memo1, {443, 232, 566, 273}},
        {form.Memo2, {39, 20, 386, 513}},      {form.Memo3, {443, 40, 444, 73}},
    };
    for (const Place& place : places)
      QCOMPARE(place.widget->geometry(), posbench::app::scaledRect(place.design, scale));
    QCOMPARE(form.size(), posbench::app::scaledRect({0, 0, 1053, 570}, scale).size());
    QCOMPARE(form.StaticText1->geometry(), posbench::app::scaledRect({0, 547, 1053, 23}, scale));
    QCOMPARE(form.font().family(), QStringLiteral("Arial"));
    // Arial itself is not on a Debian system; its metric twin stands in.
    QCOMPARE(QFontInfo(form.font()).family(), QStringLiteral("Liberation Sans"));
    QCOMPARE(QFontInfo(form.font()).pixelSize(), qRound(17 * scale));
    QVERIFY(form.Memo2->font().bold());
    QVERIFY(form.StaticText1->font().bold() && form.StaticText1->font().underline());
    QCOMPARE(form.StaticText1->cursor().shape(), Qt::PointingHandCursor);
  }

  void creditLineStaysDockedWhenResized() {
    TForm1 form;
    form.show();
    const QRect button = form.PostestBtn->geometry();
    form.resize(form.width() + 200, form.height() + 100);
    TRY_COMPARE(form.StaticText1->geometry().bottom(), form.height() - 1);
    QCOMPARE(form.StaticText1->width(), form.width());
    QCOMPARE(form.PostestBtn->geometry(), button);
  }

  void tabWalksTheControlsInOrder() {
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.PostestBtn->setFocus();
    const QWidget* order[] = {form.Edit2,       form.PosExBtn, form.Memo1,     form.Memo2,
                              form.StaticText1, form.Memo3,    form.PostestBtn};
    for (const QWidget* next : order) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QCOMPARE(QApplication::focusWidget(), next);
    }
  }

  void noteHasItsPaleYellowBackground() {
    TForm1 form;
    form.show();
    const QImage picture = form.Memo2->viewport()->grab().toImage();
    // Bottom corner: below the note's text, so only the background shows.
    QCOMPARE(picture.pixelColor(picture.width() - 5, picture.height() - 5), QColor(255, 255, 221));
  }

  void posTestClickedTwiceLeavesTwoReports() {
    TForm1 form;
    QTest::mouseClick(form.PostestBtn, Qt::LeftButton);
    QTest::mouseClick(form.PostestBtn, Qt::LeftButton);
    const QStringList lines = logLines(form);
    // Each report ends with its empty line, so exactly one separates them.
    qsizetype at = 0;
    expectReport(lines, at, posHead("about", kDefaultText, {25}), kPosTimes);
    expectReport(lines, at, posHead("about", kDefaultText, {25}), kPosTimes);
    QCOMPARE(at, lines.size());
  }

  void posExTestListsEveryOccurrenceBelowAPosReport() {
    TForm1 form;
    QTest::mouseClick(form.PostestBtn, Qt::LeftButton);
    QTest::mouseClick(form.PosExBtn, Qt::LeftButton);
    const QStringList lines = logLines(form);
    qsizetype at = 0;
    expectReport(lines, at, posHead("about", kDefaultText, {25}), kPosTimes);
    expectReport(lines, at, posExHead("about", kDefaultText, {25, 60, 78, 111}), kPosExTimes);
    QCOMPARE(at, lines.size());
  }

  void posExTestUsesWhatTheUserTyped() {
    TForm1 form;
    form.Edit2->clear();
    QTest::keyClicks(form.Edit2, "ana");
    form.Memo3->setPlainText("banana");
    QTest::mouseClick(form.PosExBtn, Qt::LeftButton);
    const QStringList lines = logLines(form);
    QCOMPARE(lines.mid(0, 4),
             (QStringList{R"(Testing "PosEx"function searching for all occurrences of "ana" in:)",
                          "banana", "Match found at position 2", "Match found at position 4"}));
    QCOMPARE(lines.size(), 4 + 3);
  }

  void typedLineBreakAddsTwoBytes() {
    TForm1 form;
    form.Memo3->setPlainText("ab");
    form.Memo3->moveCursor(QTextCursor::End);
    QTest::keyClick(form.Memo3, Qt::Key_Return);
    QTest::keyClicks(form.Memo3, "cd");
    QCOMPARE(posbench::app::memoBytes(*form.Memo3), std::string("ab\r\ncd"));
    form.Edit2->setText("cd");
    QTest::mouseClick(form.PostestBtn, Qt::LeftButton);
    QCOMPARE(logLines(form).mid(0, 4),
             (QStringList{R"(Testing "Pos"function searching for "cd" in :)", "ab", "cd",
                          "Match found at position 5"}));
  }

  void textIsReadAsTheFieldHoldsIt() {
    TForm1 form;
    // A no-break space stays one (two bytes in UTF-8), and Shift+Enter's line
    // separator is a line break like Enter's.
    form.Memo3->setPlainText(QStringLiteral("a\u00a0b"));
    form.Memo3->moveCursor(QTextCursor::End);
    QTest::keyClick(form.Memo3, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(form.Memo3, "c");
    QCOMPARE(posbench::app::memoBytes(*form.Memo3), std::string("a\xc2\xa0"
                                                                "b\r\nc"));
  }

  void everyLineBreakFormIsOneCrLf_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("subStr");
    QTest::addColumn<QByteArray>("textBytes");
    QTest::addColumn<int>("position");
    // Pasted from another system, a substring across a line break must still
    // match the text's CR LF.
    const QString sentence = QStringLiteral("sentence %1has");
    for (const auto& [name, lineBreak] :
         {std::pair{"CR LF", QStringLiteral("\r\n")}, std::pair{"LF", QStringLiteral("\n")},
          std::pair{"CR", QStringLiteral("\r")}, std::pair{"U+2028", QStringLiteral("\u2028")},
          std::pair{"U+2029", QStringLiteral("\u2029")}}) {
      QTest::newRow(qPrintable(QStringLiteral("substring with %1").arg(name)))
          << kDefaultText << sentence.arg(lineBreak)
          << QByteArray(
                 "This is a test sentence about bananas.  The sentence \r\n"
                 "has about 7 words and about 100 characters (a bout), \r\nabout.\r\n")
          << 45;
      QTest::newRow(qPrintable(QStringLiteral("text with %1").arg(name)))
          << "a" + lineBreak + "b" << QStringLiteral("b") << QByteArray("a\r\nb") << 4;
    }
    // A CR before a CR LF is a line break of its own.
    QTest::newRow("text with CR CR LF")
        << QStringLiteral("a\r\r\nb") << QStringLiteral("b") << QByteArray("a\r\n\r\nb") << 6;
  }

  void everyLineBreakFormIsOneCrLf() {
    QFETCH(QString, text);
    QFETCH(QString, subStr);
    QFETCH(QByteArray, textBytes);
    QFETCH(int, position);
    TForm1 form;
    form.Memo3->setPlainText(text);
    form.Edit2->setText(subStr);
    QCOMPARE(posbench::app::memoBytes(*form.Memo3), textBytes.toStdString());
    QTest::mouseClick(form.PostestBtn, Qt::LeftButton);
    QVERIFY2(logLines(form).contains(QStringLiteral("Match found at position %1").arg(position)),
             qPrintable(logLines(form).join(" | ")));
  }

  void bytesFollowTheCharset_data() {
    QTest::addColumn<QString>("charset");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    QTest::newRow("Latin-1") << "ISO-8859-1" << QStringLiteral("Größe über about")
                             << QByteArray(
                                    "Gr\xf6\xdf"
                                    "e \xfc"
                                    "ber about")
                             << QStringLiteral("Größe über about");
    // What a charset cannot hold becomes '?', as the 8-bit code pages write it.
    QTest::newRow("Latin-1 without euro or emoji")
        << "ISO-8859-1" << QStringLiteral("5 € \U0001F600.") << QByteArray("5 ? ?.")
        << QStringLiteral("5 ? ?.");
    QTest::newRow("Latin-1 line breaks")
        << "ISO-8859-1" << QStringLiteral("ä\nö\u2029ü") << QByteArray("\xe4\r\n\xf6\r\n\xfc")
        << QStringLiteral("ä\nö\nü");
    QTest::newRow("Windows-1252 has the euro")
        << "CP1252" << QStringLiteral("5 €") << QByteArray("5 \x80") << QStringLiteral("5 €");
    QTest::newRow("UTF-8") << "UTF-8" << QStringLiteral("Größe \U0001F600")
                           << QByteArray(
                                  "Gr\xc3\xb6\xc3\x9f"
                                  "e \xf0\x9f\x98\x80")
                           << QStringLiteral("Größe \U0001F600");
    // As QString::toUtf8 writes it.
    QTest::newRow("UTF-8 unpaired surrogate")
        << "UTF-8" << QString(QChar(0xD800)) + "a" << QByteArray("?a") << QStringLiteral("?a");
  }

  void bytesFollowTheCharset() {
    QFETCH(QString, charset);
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    const std::string name = charset.toStdString();
    const std::string got = posbench::app::fieldBytes(text, name);
    QCOMPARE(QByteArray::fromStdString(got), bytes);
    QCOMPARE(posbench::app::logText(got, name), shown);
  }

  void logPiecesSplitNoCharacterNorCrLf() {
    // Pieces of 4 bytes: cuts fall after a line feed or, in UTF-8, before a
    // character, never between CR and LF.
    const std::string bytes = "ab\r\ncd\xc3\xa4\xc3\xa4\xc3\xa4xyz\r\n";
    const auto utf8 = posbench::app::logPieces(bytes, "UTF-8", 4);
    QCOMPARE(utf8, (std::vector<std::string_view>{"ab\r\n", "cd\xc3\xa4", "\xc3\xa4\xc3\xa4",
                                                  "xyz\r\n"}));
    const auto latin1 = posbench::app::logPieces(bytes, "ISO-8859-1", 4);
    QCOMPARE(latin1,
             (std::vector<std::string_view>{"ab\r\n", "cd\xc3\xa4\xc3\xa4\xc3\xa4xyz\r\n"}));
  }

  void reportLinesAreNoUndoSteps() {
    TForm1 form;
    form.Memo1->setFocus();
    QTest::keyClicks(form.Memo1, "mine");
    QTest::mouseClick(form.PostestBtn, Qt::LeftButton);
    const QStringList report = logLines(form);
    form.Memo1->moveCursor(QTextCursor::End);
    QTest::keyClicks(form.Memo1, "typed");
    QCOMPARE(logLines(form).last(), QStringLiteral("typed"));
    // The user's own typing is undone; the report stays, however often.
    for (int i = 0; i < 10; ++i) QTest::keyClick(form.Memo1, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(logLines(form), report);
    QTest::keyClick(form.Memo1, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(logLines(form).last(), QStringLiteral("typed"));
  }

  void logAtItsEndFollowsTheReport() {
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.Memo3->setPlainText(QStringLiteral("line\n").repeated(200));
    form.Edit2->setText(QStringLiteral("line"));
    const QScrollBar& scroll = *form.Memo1->verticalScrollBar();
    QTest::mouseClick(form.PostestBtn, Qt::LeftButton);
    QVERIFY(scroll.maximum() > 0);
    QCOMPARE(scroll.value(), scroll.maximum());
    // The last line, the report's closing empty one, is in view.
    const QPoint bottom(1, form.Memo1->viewport()->height() - 2);
    QCOMPARE(form.Memo1->cursorForPosition(bottom).blockNumber(),
             form.Memo1->document()->blockCount() - 1);
    // A log the user scrolled back stays where they left it.
    form.Memo1->verticalScrollBar()->setValue(3);
    QTest::mouseClick(form.PostestBtn, Qt::LeftButton);
    QCOMPARE(scroll.value(), 3);
  }

  void copyGivesTheCharactersExactly() {
    TForm1 form;
    form.Memo3->setPlainText(QStringLiteral("a\u00a0b\nc"));
    form.Edit2->setText(QStringLiteral("\u00a0b"));
    QTest::mouseClick(form.PostestBtn, Qt::LeftButton);
    QClipboard& clipboard = *QGuiApplication::clipboard();
    form.Memo1->selectAll();
    form.Memo1->copy();
    const QStringList copied = clipboard.text().split(u'\n');
    QCOMPARE(copied.mid(0, 4),
             (QStringList{QStringLiteral("Testing \"Pos\"function searching for \"\u00a0b\" in :"),
                          QStringLiteral("a\u00a0b"), QStringLiteral("c"),
                          QStringLiteral("Match found at position 2")}));
    form.Memo3->selectAll();
    form.Memo3->copy();
    QCOMPARE(clipboard.text(), QStringLiteral("a\u00a0b\nc"));
  }

  void copyingTheSameSelectionAgainSharesItsText() {
    TForm1 form;
    form.Memo3->setPlainText(QStringLiteral("one\ntwo"));
    QClipboard& clipboard = *QGuiApplication::clipboard();
    const auto copied = [&] {
      form.Memo3->copy();
      return clipboard.mimeData()->text();
    };
    form.Memo3->selectAll();
    const QString first = copied();
    const QString again = copied();
    QCOMPARE(again, QStringLiteral("one\ntwo"));
    // A large text is held as text once, however often it is copied.
    QCOMPARE(again.constData(), first.constData());
    // A changed text or selection is copied afresh, even where the
    // selection's ends stay where they were.
    form.Memo3->setPlainText(QStringLiteral("ONE\nTWO"));
    form.Memo3->selectAll();
    QCOMPARE(copied(), QStringLiteral("ONE\nTWO"));
    form.Memo3->moveCursor(QTextCursor::Start);
    form.Memo3->moveCursor(QTextCursor::EndOfLine, QTextCursor::KeepAnchor);
    QCOMPARE(copied(), QStringLiteral("ONE"));
  }

  void enterOnAFocusedButtonRunsIt_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("header");
    const QString pos = QStringLiteral(R"(Testing "Pos"function searching for "about" in :)");
    const QString posEx =
        QStringLiteral(R"(Testing "PosEx"function searching for all occurrences of "about" in:)");
    QTest::newRow("Return on Pos Test") << "PostestBtn" << int(Qt::Key_Return) << pos;
    QTest::newRow("keypad Enter on Pos Test") << "PostestBtn" << int(Qt::Key_Enter) << pos;
    QTest::newRow("Return on PosEx test") << "PosExBtn" << int(Qt::Key_Return) << posEx;
    QTest::newRow("keypad Enter on PosEx test") << "PosExBtn" << int(Qt::Key_Enter) << posEx;
  }

  void enterOnAFocusedButtonRunsIt() {
    QFETCH(QString, button);
    QFETCH(int, key);
    QFETCH(QString, header);
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    auto* target = form.findChild<QPushButton*>(button);
    target->setFocus();
    QTest::keyClick(target, Qt::Key(key));
    QCOMPARE(logLines(form).first(), header);
  }

  void clicksWhileATestRunsAreDropped() {
    TForm1 form;
    // Clicks that reach the window while the test blocks it (its first log
    // line is written before the timed runs) wait in the queue until it ends.
    const auto connection =
        connect(form.Memo1, &QPlainTextEdit::textChanged, form.PostestBtn, [&form] {
          for (int i = 0; i < 3; ++i) postClick(form.PostestBtn);
        });
    QTest::mouseClick(form.PostestBtn, Qt::LeftButton);
    disconnect(connection);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    const QStringList oneReport = logLines(form);
    qsizetype at = 0;
    expectReport(oneReport, at, posHead("about", kDefaultText, {25}), kPosTimes);
    QCOMPARE(at, oneReport.size());
    // A click after the test is answered.
    postClick(form.PostestBtn);
    TRY_COMPARE(logLines(form).size(), 2 * oneReport.size());
  }

  void creditLineOpensTheMakersAddressOnce() {
    TForm1 form;
    UrlRecorder recorder;
    QDesktopServices::setUrlHandler("https", &recorder, "open");
    QTest::mouseClick(form.StaticText1, Qt::LeftButton);
    QDesktopServices::unsetUrlHandler("https");
    QCOMPARE(recorder.opened, QList<QUrl>{QUrl(posbench::app::kMakerWebAddress)});
  }
};

QTEST_MAIN(WindowTest)
#include "window_test.moc"
