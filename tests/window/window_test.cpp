// The real window on the offscreen platform: its start state, layout, focus
// order, colours, and what its buttons and credit line do.
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include "app/credit_line.h"
#include "app/design_scale.h"
#include "app/field_bytes.h"
#include "app/tform1.h"
#include "tests/window_support/report_expectations.h"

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
  return form.Memo1->toPlainText().split('\n');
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
    QTRY_COMPARE(form.StaticText1->geometry().bottom(), form.height() - 1);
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
