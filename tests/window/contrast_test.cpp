// The contrast of two colours, and the choice of a text colour that reads on
// a background.
#include "app/contrast.h"

#include <QColor>
#include <QTest>
#include <initializer_list>

#include "app/readable_colour.h"

using posbench::app::contrastRatio;
using posbench::app::kReadableContrast;
using posbench::app::readableOn;

class ContrastTest : public QObject {
  Q_OBJECT

 private slots:
  void ratio_data() {
    QTest::addColumn<QColor>("a");
    QTest::addColumn<QColor>("b");
    QTest::addColumn<double>("want");
    // The ends of the scale, and values checked against WCAG's own formula by
    // hand: both sides of the linear piece of sRGB's curve, and the three
    // channels' different weights.
    QTest::newRow("black on white") << QColor(0, 0, 0) << QColor(255, 255, 255) << 21.0;
    QTest::newRow("a colour on itself") << QColor(50, 50, 50) << QColor(50, 50, 50) << 1.0;
    QTest::newRow("near black, linear piece") << QColor(10, 10, 10) << QColor(0, 0, 0) << 1.0607;
    QTest::newRow("pure blue on white") << QColor(0, 0, 255) << QColor(255, 255, 255) << 8.5925;
    QTest::newRow("pure green on black") << QColor(0, 255, 0) << QColor(0, 0, 0) << 15.304;
    // GTK's dark Adwaita text on the note's pale yellow, and pure blue on its
    // window: the two faults this guards against.
    QTest::newRow("light text on pale yellow")
        << QColor(238, 238, 236) << QColor(255, 255, 221) << 1.1396;
    QTest::newRow("blue on a dark window") << QColor(0, 0, 255) << QColor(53, 53, 53) << 1.4275;
  }
  void ratio() {
    QFETCH(QColor, a);
    QFETCH(QColor, b);
    QFETCH(double, want);
    QVERIFY2(qAbs(posbench::app::contrastRatio(a, b) - want) < 5e-4,
             qPrintable(QString::number(posbench::app::contrastRatio(a, b), 'f', 4)));
    // The order does not matter.
    QCOMPARE(posbench::app::contrastRatio(b, a), posbench::app::contrastRatio(a, b));
  }

  void readableColourKeepsWhatReads() {
    // Black text on the pale yellow, blue on a light window: as designed.
    QCOMPARE(readableOn(QColor(255, 255, 221), QColor(0, 0, 0), {QColor(9, 9, 9)}),
             QColor(0, 0, 0));
    QCOMPARE(readableOn(QColor(240, 240, 240), QColor(0, 0, 255), {QColor(138, 180, 248)}),
             QColor(0, 0, 255));
  }

  void readableColourTakesTheFirstAlternativeThatReads() {
    const QColor window(50, 50, 50);
    // A link colour as dark as the blue reads no better and is passed over.
    QCOMPARE(readableOn(window, QColor(0, 0, 255), {QColor(0, 0, 238), QColor(138, 180, 248)}),
             QColor(138, 180, 248));
  }

  void readableColourMixesTowardWhatReads_data() {
    QTest::addColumn<QColor>("background");
    QTest::addColumn<QColor>("wanted");
    QTest::addColumn<bool>("lighter");
    QTest::newRow("blue on a dark window") << QColor(50, 50, 50) << QColor(0, 0, 255) << true;
    QTest::newRow("light text on pale yellow")
        << QColor(255, 255, 221) << QColor(240, 240, 240) << false;
    // Neither black nor white reads by much here; the mix must go the way
    // that does.
    QTest::newRow("mid grey") << QColor(119, 119, 119) << QColor(110, 110, 130) << false;
  }
  void readableColourMixesTowardWhatReads() {
    QFETCH(QColor, background);
    QFETCH(QColor, wanted);
    QFETCH(bool, lighter);
    const QColor got = readableOn(background, wanted);
    QVERIFY2(contrastRatio(got, background) >= kReadableContrast,
             qPrintable(got.name() + QString(" at %1:1").arg(contrastRatio(got, background))));
    // A mix, not the pure end: the hue shows through.
    QVERIFY2(got != QColor(0, 0, 0) && got != QColor(255, 255, 255), qPrintable(got.name()));
    QCOMPARE(got.lightness() > wanted.lightness(), lighter);
    if (wanted.blue() > wanted.red()) QVERIFY(got.blue() > got.red());
  }
};

QTEST_APPLESS_MAIN(ContrastTest)
#include "contrast_test.moc"
