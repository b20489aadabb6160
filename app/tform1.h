#pragma once

#include <QColor>
#include <QWidget>
#include <memory>
#include <string_view>

#include "compare/line_sink.h"
#include "compare/test_setup.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace Ui {
class TForm1;
}

// The program's one window: the text and substring to search, the two test
// buttons, the result log, a note and the credit line.
class TForm1 : public QWidget {
  Q_OBJECT

 public:
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  QPushButton* PostestBtn;
  QLineEdit* Edit2;
  QLabel* Label1;
  QLabel* Label2;
  QPushButton* PosExBtn;
  QPlainTextEdit* Memo1;
  QPlainTextEdit* Memo2;
  QLabel* StaticText1;
  QPlainTextEdit* Memo3;

 public slots:
  void PostestBtnClick();
  void PosExBtnClick();
  void StaticText1Click();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  using ComparisonTest = void (*)(std::string_view subStr, std::string_view s,
                                  const posbench::compare::LineSink& log,
                                  const posbench::compare::TestSetup& setup);
  void runComparison(ComparisonTest test);
  void appendToLog(std::string_view line);
  void keepColoursReadable();

  std::unique_ptr<Ui::TForm1> m_ui;
  double m_scale = 1.0;
  // The note's background and the credit line's colour as designed.
  QColor m_noteBackground;
  QColor m_creditColour;
};
