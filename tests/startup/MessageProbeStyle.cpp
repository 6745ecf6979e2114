// A Qt style plugin for the real-process tests: the program's own look (Fusion), and each
// message box's icon, title and text written to stderr when it is about to show. Qt loads it
// by itself (QT_PLUGIN_PATH and QT_STYLE_OVERRIDE), so the program needs no hook of its own.
#include <QMessageBox>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStylePlugin>
#include <cstdio>

namespace {

class MessageProbeStyle : public QProxyStyle {
 public:
  MessageProbeStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

  void polish(QWidget* widget) override {
    QProxyStyle::polish(widget);
    if (auto* box = qobject_cast<QMessageBox*>(widget)) {
      QString text = box->text();
      text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
      std::fprintf(stderr, "message-box icon=%d title=[%s] text=[%s]\n",
                   static_cast<int>(box->icon()), box->windowTitle().toUtf8().constData(),
                   text.toUtf8().constData());
      std::fflush(stderr);
    }
  }
  using QProxyStyle::polish;
};

}  // namespace

class MessageProbePlugin : public QStylePlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QStyleFactoryInterface_iid FILE "MessageProbeStyle.json")

 public:
  QStyle* create(const QString& key) override {
    return key.compare(QLatin1String("tnprobe"), Qt::CaseInsensitive) == 0 ? new MessageProbeStyle
                                                                           : nullptr;
  }
};

#include "MessageProbeStyle.moc"
