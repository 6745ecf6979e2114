#include "ui/qt/Form1Window.h"

#include <xcb/xcb.h>

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>

#include "platform/linux/QtDialogs.h"
#include "ui/qt/EventGuard.h"

namespace tn::ui::qt {

namespace {

// The designer's colours are 0x00BBGGRR.
QColor FromBgr(std::uint32_t bgr) {
  return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                static_cast<int>((bgr >> 16) & 0xFF));
}

bool IsInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
      return true;
    default:
      return false;
  }
}

double ScreenDpi() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->logicalDotsPerInch() : 96.0;
}

}  // namespace

Form1Window::Form1Window(Form1& form) : QWidget(nullptr), form_(form), dpi_(ScreenDpi()) {
  setObjectName(QLatin1String(platform::MainWindowObjectName));
  // A fixed single border: a title and a close box, no minimise or maximise button.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setWindowTitle(QString::fromUtf8(DesignTitle));
  setWindowIcon(QIcon(QStringLiteral(":/tn/icon.png")));
  QPalette pal = palette();
  pal.setColor(QPalette::Window, FromBgr(BackColor));
  setPalette(pal);
  setAutoFillBackground(true);
  setFixedSize(Pixels(ClientWidthTwips), Pixels(ClientHeightTwips));
  Build();
  qApp->installNativeEventFilter(this);
}

Form1Window::~Form1Window() {
  if (busy_) SetBusy(false);
}

int Form1Window::Pixels(int twips) const {
  return TwipsToPixels(twips, dpi_);
}

QPlainTextEdit* Form1Window::Text1() const {
  return static_cast<QPlainTextEdit*>(controls_.at(Control::Text1));
}

void Form1Window::Build() {
  QFont big(QStringLiteral("Tahoma"));
  big.setPointSizeF(BigFontPoints);
  // Where Tahoma is missing the font matcher takes the nearest sans-serif.
  big.setStyleHint(QFont::SansSerif);

  for (const ControlDesign& d : Controls) {
    QWidget* w = nullptr;
    const QString text = QString::fromUtf8(d.text);
    switch (d.id) {
      case Control::Command1:
      case Control::Command2:
      case Control::Command3: {
        auto* button = new QPushButton(text, this);
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, id = d.id] { Clicked(id); });
        w = button;
        break;
      }
      case Control::Text1: {
        auto* edit = new QPlainTextEdit(text, this);
        edit->setVisible(false);  // it only carries the listing of the settings row
        w = edit;
        break;
      }
      case Control::Image1: {
        auto* image = new QLabel(this);
        // Shown at its own size from the top left corner, as a picture control does.
        image->setPixmap(QPixmap(QStringLiteral(":/tn/logo.jpg")));
        image->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        w = image;
        break;
      }
      case Control::Label1: {
        auto* label = new QLabel(text, this);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        label->setAutoFillBackground(false);
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, FromBgr(NoticeColor));
        label->setPalette(pal);
        w = label;
        break;
      }
    }
    w->setObjectName(QString::fromUtf8(d.name));
    if (d.bigFont) w->setFont(big);
    w->setGeometry(Pixels(d.left), Pixels(d.top), Pixels(d.width), Pixels(d.height));
    controls_[d.id] = w;
  }
}

void Form1Window::Clicked(Control control) {
  RunGuarded([this, control] {
    switch (control) {
      case Control::Command1:
        form_.Command1_Click();
        break;
      case Control::Command2:
        form_.Command2_Click();
        break;
      case Control::Command3:
        form_.Command3_Click();
        break;
      default:
        break;
    }
  });
}

void Form1Window::SetBusy(bool busy) {
  if (busy == busy_) return;
  busy_ = busy;
  // One filter on the application sees every input event, also those aimed at the buttons;
  // enabled states stay as Load set them, so nothing has to be put back afterwards.
  if (busy) {
    qApp->installEventFilter(this);
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    qApp->removeEventFilter(this);
    QApplication::restoreOverrideCursor();
  }
}

bool Form1Window::eventFilter(QObject* watched, QEvent* event) {
  if (busy_ && IsInput(event->type()) && watched->isWidgetType() &&
      static_cast<QWidget*>(watched)->window() == this) {
    return true;  // dropped; message boxes of the update are windows of their own and still work
  }
  return QWidget::eventFilter(watched, event);
}

bool Form1Window::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (eventType != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  // Compared whole: one another client sent (its high bit set) destroyed nothing.
  if (event->response_type != XCB_DESTROY_NOTIFY) return false;
  const auto* destroyed = static_cast<const xcb_destroy_notify_event_t*>(message);
  const WId id = internalWinId();
  if (id == 0 || destroyed->window != id) return false;
  // Told once Qt is done with the event it is in the middle of.
  QMetaObject::invokeMethod(
      this, [this] { RunGuarded([this] { form_.WindowDestroyed(); }); }, Qt::QueuedConnection);
  return false;  // Qt has nothing of its own to do with it
}

void Form1Window::closeEvent(QCloseEvent* event) {
  if (!form_.CanClose()) {
    event->ignore();
    return;
  }
  RunGuarded([this] { form_.Unload(); });
  event->accept();
}

QtForm1View::QtForm1View(Form1& form) : window_(std::make_unique<Form1Window>(form)) {}

void QtForm1View::SetTitle(const std::string& title) {
  window_->setWindowTitle(QString::fromStdString(title));
}

void QtForm1View::SetEnabled(Control control, bool enabled) {
  window_->ControlWidget(control)->setEnabled(enabled);
}

void QtForm1View::SetText1(const std::string& text) {
  window_->Text1()->setPlainText(QString::fromStdString(text));
}

void QtForm1View::SetBusy(bool busy) {
  window_->SetBusy(busy);
}

void QtForm1View::Show() {
  window_->show();
}

void QtForm1View::Close() {
  window_->close();
}

Form1::ViewFactory ViewFactory() {
  return [](Form1& form) { return std::make_unique<QtForm1View>(form); };
}

}  // namespace tn::ui::qt
