#include "platform/linux/QtDialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>

namespace tn::platform {

namespace {

QWidget* MainWindow() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->objectName() == QLatin1String(MainWindowObjectName) && w->isVisible()) return w;
  }
  return nullptr;
}

QMessageBox::Icon ToQt(Icon icon) {
  switch (icon) {
    case Icon::Critical:
      return QMessageBox::Critical;
    case Icon::Information:
      return QMessageBox::Information;
    case Icon::None:
      break;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

void ShowMessage(const std::string& text, Icon icon) {
  QMessageBox box(ToQt(icon), QString::fromUtf8(AppTitle()), QString::fromStdString(text),
                  QMessageBox::Ok, MainWindow());
  box.exec();
}

void ShowFailureReport(const Failure& failure) {
  ShowMessage(ReportText(failure), Icon::Critical);
}

}  // namespace tn::platform
