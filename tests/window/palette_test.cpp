// The window on a desktop whose palette changes while it runs: the note's
// text and the credit line stay readable on a dark palette, measured in the
// window's own pixels, and a light palette brings back the designed look
// pixel for pixel.
#include <QApplication>
#include <QColor>
#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QPlainTextEdit>
#include <QTest>

#include "app/contrast.h"
#include "app/tform1.h"

namespace {

const QColor kPaleYellow(255, 255, 221);

struct DesktopColours {
  QColor window, text, base, link;
};

QPalette paletteOf(const DesktopColours& c) {
  QPalette p = QApplication::palette();
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    p.setColor(group, QPalette::Window, c.window);
    p.setColor(group, QPalette::Button, c.window);
    p.setColor(group, QPalette::WindowText, c.text);
    p.setColor(group, QPalette::ButtonText, c.text);
    p.setColor(group, QPalette::Base, c.base);
    p.setColor(group, QPalette::Text, c.text);
    p.setColor(group, QPalette::Link, c.link);
  }
  return p;
}

// The best contrast any pixel of `picture` has with `background`: the core of
// the text's strokes, where no smoothing blends it into the background.
double textContrast(const QImage& picture, const QColor& background) {
  double best = 1.0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x)
      best = qMax(best, posbench::app::contrastRatio(picture.pixelColor(x, y), background));
  return best;
}

// What the user sees of the note's text and of the credit line.
QImage notePixels(const TForm1& form) {
  return form.Memo2->viewport()->grab().toImage();
}
QImage creditPixels(TForm1& form) {
  return form.grab(form.StaticText1->geometry()).toImage();
}

}  // namespace

Q_DECLARE_METATYPE(DesktopColours)

class PaletteTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { m_light = QApplication::palette(); }
  void cleanup() { QApplication::setPalette(m_light); }

  void lightPaletteKeepsTheDesignedColours() {
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The note's text is the desktop's, not one the program chose.
    QVERIFY(!form.Memo2->palette().isBrushSet(QPalette::Active, QPalette::Text));
    QCOMPARE(form.Memo2->palette().color(QPalette::Text), m_light.color(QPalette::Text));
    QCOMPARE(form.Memo2->palette().color(QPalette::Base), kPaleYellow);
    QCOMPARE(form.StaticText1->palette().color(QPalette::WindowText), QColor(0, 0, 255));
  }

  void darkPaletteKeepsTextReadable_data() {
    QTest::addColumn<DesktopColours>("dark");
    QTest::addColumn<bool>("linkReads");
    // GTK's dark Adwaita, whose light blue link reads on its window.
    QTest::newRow("link reads")
        << DesktopColours{{53, 53, 53}, {238, 238, 236}, {45, 45, 45}, {138, 180, 248}} << true;
    // A theme that leaves the link its light palette's dark blue.
    QTest::newRow("link too dark")
        << DesktopColours{{30, 30, 30}, {220, 220, 220}, {20, 20, 20}, {0, 0, 238}} << false;
  }
  void darkPaletteKeepsTextReadable() {
    QFETCH(DesktopColours, dark);
    QFETCH(bool, linkReads);
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QImage lightNote = notePixels(form);
    const QImage lightCredit = creditPixels(form);

    // The desktop switches to dark while the window is open.
    QApplication::setPalette(paletteOf(dark));
    QVERIFY(QTest::qWaitFor([&] {
      return form.palette().color(QPalette::Window) == dark.window &&
             textContrast(notePixels(form), kPaleYellow) >= posbench::app::kReadableContrast &&
             textContrast(creditPixels(form), dark.window) >= posbench::app::kReadableContrast;
    }));
    // The note keeps its yellow; the rest follows the desktop.
    QCOMPARE(notePixels(form).pixelColor(5, notePixels(form).height() - 5), kPaleYellow);
    QCOMPARE(form.Memo1->palette().color(QPalette::Text), dark.text);
    const QColor credit = form.StaticText1->palette().color(QPalette::WindowText);
    QCOMPARE(credit == dark.link, linkReads);
    QVERIFY2(credit.blue() > credit.red(), qPrintable(credit.name()));

    // And back to light: the designed pixels again.
    QApplication::setPalette(m_light);
    QVERIFY(QTest::qWaitFor(
        [&] { return notePixels(form) == lightNote && creditPixels(form) == lightCredit; }));
    QVERIFY(!form.Memo2->palette().isBrushSet(QPalette::Active, QPalette::Text));
  }

 private:
  QPalette m_light;
};

QTEST_MAIN(PaletteTest)
#include "palette_test.moc"
