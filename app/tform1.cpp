#include "app/tform1.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <vector>

#include "app/credit_line.h"
#include "app/credit_line_accessible.h"
#include "app/credit_line_label.h"
#include "app/design_scale.h"
#include "app/field_bytes.h"
#include "app/readable_colour.h"
#include "compare/pos_comparison.h"
#include "compare/pos_ex_comparison.h"
#include "platform/url_opener.h"
#include "ui_tform1.h"

namespace {

// A test blocks the window until its timed runs end; the cursor says so.
class WaitCursor {
 public:
  WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

// Drops the user's input while installed on the application.
class InputDrop : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::ShortcutOverride:
      case QEvent::Shortcut:
      case QEvent::ContextMenu:
      case QEvent::InputMethod:
      case QEvent::TouchBegin:
      case QEvent::TouchUpdate:
      case QEvent::TouchEnd:
      case QEvent::TabletPress:
      case QEvent::TabletRelease:
        return true;
      default:
        return QObject::eventFilter(watched, event);
    }
  }
};

// The window answers no input while a test blocks it, but the window system
// keeps what the user did meanwhile and would deliver it once the test ends:
// three impatient clicks would run three more tests. That input is queued by
// now; it is taken from the queues and dropped, so input from here on is
// answered as usual.
void dropQueuedInput() {
  InputDrop drop;
  QCoreApplication::instance()->installEventFilter(&drop);
  QCoreApplication::processEvents();
  QCoreApplication::instance()->removeEventFilter(&drop);
}

constexpr int kDesignCreditHeight = 23;
// Where the window opens on the screen, if the window manager lets it choose.
constexpr QPoint kDesignScreenPlace{354, 150};

}  // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent), m_ui(std::make_unique<Ui::TForm1>()) {
  posbench::app::installCreditLineAccessibility();
  m_ui->setupUi(this);
  PostestBtn = m_ui->PostestBtn;
  Edit2 = m_ui->Edit2;
  Label1 = m_ui->Label1;
  Label2 = m_ui->Label2;
  PosExBtn = m_ui->PosExBtn;
  Memo1 = m_ui->Memo1;
  Memo2 = m_ui->Memo2;
  StaticText1 = m_ui->StaticText1;
  Memo3 = m_ui->Memo3;

  m_noteBackground = Memo2->palette().color(QPalette::Active, QPalette::Base);
  m_creditColour = StaticText1->palette().color(QPalette::Active, QPalette::WindowText);
  keepColoursReadable();

  StaticText1->setText(QString::fromUtf8(posbench::app::kCreditPrefix) +
                       QString::fromUtf8(posbench::app::kMakerWebAddress));
  move(kDesignScreenPlace);
  m_scale = posbench::app::designScale(*this);
  posbench::app::applyDesignScale(*this, m_scale);
  // Labels grow to fit their caption, so a font that renders a little wider
  // than the design's never cuts one.
  for (QLabel* label : {Label1, Label2})
    label->resize(std::max(label->width(), label->sizeHint().width()), label->height());

  // The handlers' names do not follow Qt's on_<object>_<signal> pattern, so
  // they are connected here rather than by name.
  connect(PostestBtn, &QPushButton::clicked, this, &TForm1::PostestBtnClick);
  connect(PosExBtn, &QPushButton::clicked, this, &TForm1::PosExBtnClick);
  connect(m_ui->StaticText1, &posbench::app::CreditLineLabel::activated, this,
          &TForm1::StaticText1Click);
}

TForm1::~TForm1() = default;

void TForm1::PostestBtnClick() {
  runComparison(posbench::compare::runPosTest);
}

void TForm1::PosExBtnClick() {
  runComparison(posbench::compare::runPosExTest);
}

void TForm1::runComparison(ComparisonTest test) {
  // Both inputs are read once, before the test, as the bytes it searches.
  const std::string s = posbench::app::memoBytes(*Memo3);
  const std::string subStr = posbench::app::fieldBytes(Edit2->text());
  // A log scrolled to its end follows the report, as a terminal does.
  QScrollBar& scroll = *Memo1->verticalScrollBar();
  const bool atEnd = scroll.value() == scroll.maximum();
  {
    const WaitCursor wait;
    // The report is the program's, not an edit of the user's, so it is no
    // step of the log's undo history: a document records nothing while its
    // undo is off (and forgets the steps before, which Qt gives no way to
    // keep around text it did not record). Nor does it keep undo data for a
    // report of a large text.
    QTextDocument& log = *Memo1->document();
    log.setUndoRedoEnabled(false);
    test(subStr, s, [this](std::string_view line) { appendToLog(line); }, {});
    log.setUndoRedoEnabled(true);
  }
  if (atEnd) scroll.setValue(scroll.maximum());
  dropQueuedInput();
}

void TForm1::StaticText1Click() {
  posbench::platform::openUrl(posbench::app::kMakerWebAddress);
}

void TForm1::appendToLog(std::string_view line) {
  // As QPlainTextEdit::appendPlainText does, but without its relayout of the
  // whole log, which keeps a layout for every line of a large text; and piece
  // by piece, so a large text is never held as text twice.
  QTextDocument& log = *Memo1->document();
  QTextCursor end(&log);
  end.movePosition(QTextCursor::End);
  const std::vector<std::string_view> pieces = posbench::app::logPieces(line);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    QString text = posbench::app::logText(pieces[i]);
    if (i == 0 && !log.isEmpty()) text.prepend(u'\n');
    // The plain-text layout keeps the number of the widest line, and an
    // insertion at the end of that line that ends in a line break moves the
    // number onto the new, empty last line. Laying that line out then reads
    // as the widest line shrinking, and the layout measures every line of
    // the log again, making a layout for each: about 260 bytes a line, over
    // 200 MB once a large text is echoed. A character after the break keeps
    // the number in place; it is taken out again at once.
    const bool endsInBreak = text.endsWith(u'\n');
    if (endsInBreak) text.append(u' ');
    end.insertText(text);
    if (endsInBreak) end.deletePreviousChar();
  }
}

void TForm1::keepColoursReadable() {
  // The note's background and the credit line's colour are fixed, beside
  // text and a window background that follow the desktop. Both widgets get
  // their designed palette again, so they inherit the desktop's colours
  // afresh; only a colour that would not read on what lies behind it is then
  // replaced, so on a light desktop nothing changes.
  QPalette note;
  note.setColor(QPalette::Base, m_noteBackground);
  Memo2->setPalette(note);
  QPalette credit;
  credit.setColor(QPalette::WindowText, m_creditColour);
  StaticText1->setPalette(credit);
  // The groups a user sees: the window with and without the focus.
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    // The note keeps its pale yellow, so its text goes dark: black, as on a
    // light desktop.
    const QColor text = Memo2->palette().color(group, QPalette::Text);
    const QColor noteText = posbench::app::readableOn(m_noteBackground, text, {Qt::black});
    if (noteText != text) note.setColor(group, QPalette::Text, noteText);
    // The credit line lies on the window's own background, and a dark
    // palette's link colour is a blue meant for it.
    const QColor behind = palette().color(group, QPalette::Window);
    const QColor link = StaticText1->palette().color(group, QPalette::Link);
    const QColor creditText = posbench::app::readableOn(behind, m_creditColour, {link});
    if (creditText != m_creditColour) credit.setColor(group, QPalette::WindowText, creditText);
  }
  Memo2->setPalette(note);
  StaticText1->setPalette(credit);
}

void TForm1::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The desktop's palette changed (switched to dark, say), or the style that
  // gives it.
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
    keepColoursReadable();
}

void TForm1::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The credit line stays docked to the bottom edge across the full width;
  // every other control keeps its place.
  const int height = static_cast<int>(kDesignCreditHeight * m_scale + 0.5);
  StaticText1->setGeometry(0, this->height() - height, width(), height);
}
