#include "platform/linux/QtDialogs.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QWidget>

#include "platform/Diagnostics.h"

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

// A box's icon is the style's own drawing. Left alone, the style first asks the icon theme for
// it, and Qt walks every folder of the theme and its fallbacks for the name: some 3,000 failed
// file look-ups, a fifth of a second before the box shows, to find nothing where no desktop
// theme has the icon. Themes are looked for in the program's resources only, which hold none.
// Set for every box, so that nothing set in between brings the search back.
void UseTheStylesIcons() {
  const QStringList resourcesOnly{QStringLiteral(":/icons")};
  if (QIcon::themeSearchPaths() != resourcesOnly) QIcon::setThemeSearchPaths(resourcesOnly);
  if (QIcon::fallbackSearchPaths() != resourcesOnly) QIcon::setFallbackSearchPaths(resourcesOnly);
}

}  // namespace

void ShowMessage(const std::string& text, Icon icon) {
  UseTheStylesIcons();
  QMessageBox box(ToQt(icon), QString::fromUtf8(AppTitle()), QString::fromStdString(text),
                  QMessageBox::Ok, MainWindow());
  box.exec();
}

void ShowFailureReport(const Failure& failure) {
  LogShownFailure(failure);
  ShowMessage(ReportText(failure), Icon::Critical);
}

}  // namespace tn::platform
