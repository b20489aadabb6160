// What the window shows to assistive tools (screen readers, AT-SPI clients)
// through Qt's accessibility interfaces, on the offscreen platform: a name
// and role for every focusable control, labels tied to their fields, and a
// credit line that every way of activating opens the maker's page, once.
#include <QAccessible>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include "app/credit_line.h"
#include "app/tform1.h"

namespace {

// Takes the place of the desktop's URL opener while a test runs: each URL handed to it is appended
// to `opened`, so a test can check both which address was opened and how many times.
class UrlRecorder : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> opened;
 public slots:
  // Called by its name through the meta-object, from the string given to setUrlHandler. Renaming
  // it or moving it out of the slots still compiles but stops the recording.
  void open(const QUrl& url) { opened << url; }
};

// Gives null for a null object. Qt keeps the interface and owns it, so callers must not delete it.
QAccessibleInterface* accessible(QObject* object) {
  return QAccessible::queryAccessibleInterface(object);
}

// The relation passed in already filters the pairs, so `kind` is ignored. `object` must have an
// interface, as the result is used unchecked.
QList<QAccessibleInterface*> related(QObject* object, QAccessible::Relation relation) {
  QList<QAccessibleInterface*> found;
  for (const auto& [other, kind] : accessible(object)->relations(relation)) found << other;
  return found;
}

enum class Activation { PressAction, Space, Return, Enter, LeftClick, RightClick, OtherKey };

}  // namespace

// QFETCH and addColumn carry values as QVariant, which needs these types registered. The macro
// specialises a Qt template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(QAccessible::Role)
Q_DECLARE_METATYPE(Activation)

class AccessibilityTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test calls this first, then runs the function of the same name without `_data` once per
  // row. The first column is an object name, looked up with findChild.
  void focusableControlsHaveANameAndRole_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QAccessible::Role>("role");
    QTest::addColumn<QString>("name");
    QTest::newRow("PostestBtn") << "PostestBtn" << QAccessible::Button << "Pos Test";
    QTest::newRow("Edit2") << "Edit2" << QAccessible::EditableText << "Substring to search for";
    QTest::newRow("PosExBtn") << "PosExBtn" << QAccessible::Button << "PosEx test";
    QTest::newRow("Memo1") << "Memo1" << QAccessible::EditableText << "Log";
    QTest::newRow("Memo2") << "Memo2" << QAccessible::EditableText << "Note";
    QTest::newRow("StaticText1") << "StaticText1" << QAccessible::Link
                                 << QString::fromUtf8(posbench::app::kCreditPrefix) +
                                        posbench::app::kMakerWebAddress;
    QTest::newRow("Memo3") << "Memo3" << QAccessible::EditableText << "String to search";
  }

  void focusableControlsHaveANameAndRole() {
    QFETCH(QString, control);
    QFETCH(QAccessible::Role, role);
    QFETCH(QString, name);
    TForm1 form;
    QAccessibleInterface* iface = accessible(form.findChild<QWidget*>(control));
    // A control name that findChild does not know ends here as a null interface, before anything
    // reads through it.
    QVERIFY(iface);
    QCOMPARE(iface->role(), role);
    QCOMPARE(iface->text(QAccessible::Name), name);
    QVERIFY(iface->state().focusable);
  }

  // However the window changes, a control the keyboard reaches is never
  // left without a name.
  void noFocusableChildIsUnnamed() {
    TForm1 form;
    QAccessibleInterface* window = accessible(&form);
    int focusable = 0;
    for (int i = 0; i < window->childCount(); ++i) {
      QAccessibleInterface* child = window->child(i);
      if (!child->state().focusable) continue;
      ++focusable;
      QVERIFY2(!child->text(QAccessible::Name).isEmpty(),
               qPrintable(child->object()->objectName() + " has no name"));
    }
    // Keeps the loop from passing on an empty window, and matches the seven rows of the table
    // above. A new focusable control fails here until this count is raised; give it a row there
    // too.
    QCOMPARE(focusable, 7);
  }

  void labelsAreTiedToTheirFields() {
    TForm1 form;
    for (const auto& [label, field] : {std::pair<QLabel*, QWidget*>{form.Label1, form.Memo3},
                                       std::pair<QLabel*, QWidget*>{form.Label2, form.Edit2}}) {
      // Checked from both ends: the label must lead to its field alone, and the field back to that
      // label alone. Comparing pointers works because Qt hands out the same interface for the same
      // object.
      QCOMPARE(related(label, QAccessible::Labelled), QList{accessible(field)});
      QCOMPARE(related(field, QAccessible::Label), QList{accessible(label)});
    }
  }

  void creditLineActivations_data() {
    QTest::addColumn<Activation>("activation");
    QTest::addColumn<int>("opens");
    QTest::newRow("press action") << Activation::PressAction << 1;
    QTest::newRow("Space") << Activation::Space << 1;
    QTest::newRow("Return") << Activation::Return << 1;
    QTest::newRow("Enter") << Activation::Enter << 1;
    QTest::newRow("left click") << Activation::LeftClick << 1;
    QTest::newRow("right click") << Activation::RightClick << 0;
    QTest::newRow("other key") << Activation::OtherKey << 0;
  }

  void creditLineActivations() {
    QFETCH(Activation, activation);
    QFETCH(int, opens);
    TForm1 form;
    QLabel* line = form.StaticText1;
    UrlRecorder recorder;
    // Must come before the activation, so that the address reaches the recorder instead of a
    // browser.
    QDesktopServices::setUrlHandler("https", &recorder, "open");
    switch (activation) {
      case Activation::PressAction: {
        QAccessibleActionInterface* actions = accessible(line)->actionInterface();
        QVERIFY(actions);
        QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
        // Taking the focus stays an action of its own.
        QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::setFocusAction()));
        actions->doAction(QAccessibleActionInterface::pressAction());
        break;
      }
      case Activation::Space:
        // keyClick sends a press and a release, so a line reacting to both would record two
        // openings and fail.
        QTest::keyClick(line, Qt::Key_Space);
        break;
      case Activation::Return:
        QTest::keyClick(line, Qt::Key_Return);
        break;
      case Activation::Enter:
        // The keypad's Enter is a different Qt key from Return and arrives with the keypad
        // modifier, hence its own case.
        QTest::keyClick(line, Qt::Key_Enter, Qt::KeypadModifier);
        break;
      case Activation::LeftClick:
        QTest::mouseClick(line, Qt::LeftButton);
        break;
      case Activation::RightClick:
        QTest::mouseClick(line, Qt::RightButton);
        break;
      case Activation::OtherKey:
        QTest::keyClick(line, Qt::Key_A);
        break;
    }
    QDesktopServices::unsetUrlHandler("https");
    // The expected list holds the address `opens` times: one entry for 1, empty for 0. A second
    // opening or a wrong address therefore fails alike.
    QCOMPARE(recorder.opened,
             QList<QUrl>(opens, QUrl(QString::fromUtf8(posbench::app::kMakerWebAddress))));
  }
};

// Supplies a main() that creates the QApplication before any widget exists. The moc include after
// it is needed because the Q_OBJECT classes are defined in this source file.
QTEST_MAIN(AccessibilityTest)
#include "accessibility_test.moc"
