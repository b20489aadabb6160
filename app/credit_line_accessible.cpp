#include "app/credit_line_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QString>
#include <QStringList>

#include "app/credit_line_label.h"

namespace posbench::app {

namespace {

// Qt shows a QLabel to assistive tools as static text whose only action is
// to take the focus; the credit line opens the maker's page instead.
class CreditLineAccessible : public QAccessibleWidget {
 public:
  explicit CreditLineAccessible(CreditLineLabel* line)
      : QAccessibleWidget(line, QAccessible::Link) {}

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) return line()->text();
    return QAccessibleWidget::text(t);
  }

  QStringList actionNames() const override {
    return QStringList(pressAction()) + QAccessibleWidget::actionNames();
  }

  void doAction(const QString& actionName) override {
    if (actionName == pressAction()) {
      line()->activate();
      return;
    }
    QAccessibleWidget::doAction(actionName);
  }

  QStringList keyBindingsForAction(const QString& actionName) const override {
    if (actionName == pressAction()) return {QStringLiteral("Space"), QStringLiteral("Return")};
    return QAccessibleWidget::keyBindingsForAction(actionName);
  }

 private:
  CreditLineLabel* line() const { return static_cast<CreditLineLabel*>(widget()); }
};

// Asked for each class of an object, the most derived first.
QAccessibleInterface* creditLineFactory(const QString& className, QObject* object) {
  if (className == QLatin1StringView(CreditLineLabel::staticMetaObject.className()))
    if (auto* line = qobject_cast<CreditLineLabel*>(object)) return new CreditLineAccessible(line);
  return nullptr;
}

}  // namespace

void installCreditLineAccessibility() {
  // Qt keeps a factory once, however often it is installed.
  QAccessible::installFactory(creditLineFactory);
}

}  // namespace posbench::app
