// The Qt window under Qt's offscreen platform, with the real Linux platform services on a
// temporary workstation and a database provider that keeps nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <functional>

#include "FakeDb.h"
#include "Files.h"
#include "base/Failure.h"
#include "platform/Platform.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/QtDialogs.h"
#include "startup/state/State.h"
#include "ui/Form1.h"
#include "ui/qt/EventGuard.h"
#include "ui/qt/Form1Window.h"

namespace tn::ui::qt {
namespace {

using tn::test::TempDir;

// The Linux services with the message boxes recorded, and each event pump a point where a test
// may act as a user would.
class ScriptedDialogsPlatform : public platform::LinuxPlatform {
 public:
  using LinuxPlatform::LinuxPlatform;
  void MessageBox(const std::string& text, platform::Icon) override { messages.push_back(text); }
  // The update pumps events at fixed points: there a test acts as a user would mid-update.
  void PumpEvents() override {
    LinuxPlatform::PumpEvents();
    if (onPump) std::exchange(onPump, nullptr)();
  }
  std::vector<std::string> messages;
  std::function<void()> onPump;
};

class Form1WindowTest : public ::testing::Test {
 protected:
  Form1WindowTest()
      : os_({{{'C', t_.Folder("c/Trellan").parent_path()}}, t_.Folder("rel"), t_.Path() / "lock"}) {
    platform::SetCurrent(platform::AllOf(os_));
    db::SetCurrentProvider(&db_);
    SetViewFactory(ViewFactory());
  }
  ~Form1WindowTest() override {
    DestroyForm1();
    ResetState();
    TakeEventFailure();
    db::SetCurrentProvider(nullptr);
    platform::SetCurrent({});
  }

  Form1Window& Open(bool hasMain, bool hasClient) {
    bHasMain = hasMain;
    bHasClient = hasClient;
    ShowForm1();
    Form1* form = ActiveForm1();
    auto* view = form ? dynamic_cast<QtForm1View*>(&form->View()) : nullptr;
    if (!view) throw std::logic_error("no Qt window");
    Form1Window* w = &view->Window();
    if (!QTest::qWaitForWindowExposed(w)) throw std::logic_error("window never shown");
    return *w;
  }
  static QPushButton* Button(Form1Window& w, Control c) {
    return static_cast<QPushButton*>(w.ControlWidget(c));
  }

  TempDir t_;
  ScriptedDialogsPlatform os_;
  tn::test::FakeProvider db_;
};

TEST_F(Form1WindowTest, TitleCarriesVersionAndBuild) {
  Form1Window& w = Open(true, true);
  EXPECT_EQ(w.windowTitle().toStdString(), "Trellan Updater  Ver 2.3   Build  4-Oct-2017");
}

TEST_F(Form1WindowTest, UpdateButtonsFollowTheInstalledFrontEnds) {
  struct Case {
    bool main, client;
  } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "main " << c.main << " client " << c.client);
    Form1Window& w = Open(c.main, c.client);
    EXPECT_EQ(Button(w, Control::Command2)->isEnabled(), c.main);
    EXPECT_EQ(Button(w, Control::Command3)->isEnabled(), c.client);
    EXPECT_TRUE(Button(w, Control::Command1)->isEnabled());
    DestroyForm1();
  }
}

TEST_F(Form1WindowTest, GeometryAt96Dpi) {
  if (QGuiApplication::primaryScreen()->logicalDotsPerInch() != 96.0) {
    GTEST_SKIP() << "the screen is not at 96 dpi";
  }
  Form1Window& w = Open(true, true);
  EXPECT_EQ(w.size(), QSize(453, 371));
  EXPECT_EQ(w.minimumSize(), w.maximumSize()) << "the window must not be resizable";
  struct Case {
    Control control;
    QRect pixels;
  } cases[] = {
      {Control::Command2, {110, 135, 223, 68}}, {Control::Command3, {106, 226, 223, 68}},
      {Control::Command1, {371, 312, 68, 29}},  {Control::Text1, {378, 69, 49, 167}},
      {Control::Image1, {168, 4, 100, 108}},    {Control::Label1, {9, 344, 435, 29}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(w.ControlWidget(c.control)->objectName().toStdString());
    EXPECT_EQ(w.ControlWidget(c.control)->geometry(), c.pixels);
  }
}

TEST_F(Form1WindowTest, LooksAsDesigned) {
  Form1Window& w = Open(true, false);
  const Qt::WindowFlags flags = w.windowFlags();
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_EQ(w.palette().color(QPalette::Window), QColor(253, 244, 227));
  EXPECT_TRUE(w.autoFillBackground());
  EXPECT_FALSE(w.windowIcon().isNull());

  for (Control c : {Control::Command2, Control::Command3}) {
    const QFont f = w.ControlWidget(c)->font();
    EXPECT_EQ(f.family(), "Tahoma");
    EXPECT_DOUBLE_EQ(f.pointSizeF(), 14.25);
  }
  EXPECT_NE(w.ControlWidget(Control::Command1)->font().pointSizeF(), 14.25);
  EXPECT_EQ(Button(w, Control::Command2)->text(), "Update Trellan");
  EXPECT_EQ(Button(w, Control::Command3)->text(), "Update Trellan Client");
  EXPECT_EQ(Button(w, Control::Command1)->text(), "Exit");

  auto* label = qobject_cast<QLabel*>(w.ControlWidget(Control::Label1));
  ASSERT_NE(label, nullptr);
  EXPECT_FALSE(label->text().isEmpty());
  EXPECT_EQ(label->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
  EXPECT_FALSE(label->autoFillBackground());
  EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(0, 0, 128));

  auto* image = qobject_cast<QLabel*>(w.ControlWidget(Control::Image1));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->pixmap().size(), QSize(100, 108));
}

TEST_F(Form1WindowTest, Text1IsPresentAndNeverVisible) {
  Form1Window& w = Open(true, true);
  QPlainTextEdit* text1 = w.Text1();
  ASSERT_NE(text1, nullptr);
  EXPECT_FALSE(text1->isVisible());
  EXPECT_FALSE(text1->isVisibleTo(&w));
  EXPECT_EQ(text1->toPlainText(), "Text1");
  ActiveForm1()->View().SetText1("Name   Value\r\nCode   7\r\n");
  // The box keeps lines, not line ends: Qt gives them back as LF.
  EXPECT_EQ(text1->toPlainText(), "Name   Value\nCode   7\n");
  EXPECT_FALSE(text1->isVisible());
}

// Exit and the close box both unload the window, which closes an open connection.
TEST_F(Form1WindowTest, ExitAndCloseBoxUnload) {
  const std::pair<const char*, std::function<void(Form1Window&)>> ways[] = {
      {"Exit",
       [](Form1Window& w) { QTest::mouseClick(Button(w, Control::Command1), Qt::LeftButton); }},
      {"close box", [](Form1Window& w) { w.close(); }},
  };
  for (const auto& [name, close] : ways) {
    SCOPED_TRACE(name);
    Form1Window& w = Open(true, true);
    cnDB->Open("", "", "", -1);
    bDBOpen = true;
    const int closesBefore = db_.log.closes;
    close(w);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(db_.log.closes, closesBefore + 1) << "the open connection was not closed";
    EXPECT_EQ(cnDB, nullptr) << "the connection object was not released";
    EXPECT_EQ(db_.log.connectionsAlive, 0);
    DestroyForm1();
    ResetState();
  }
}

// While an update runs, the buttons, the keyboard and the close box do nothing; a wait
// cursor shows and the window still paints. The test acts at the update's first event pump,
// then ends the update there with a failure, which must reach the entry point.
TEST_F(Form1WindowTest, BusyWhileAnUpdateRuns) {
  Form1Window& w = Open(true, true);
  bool acted = false;
  int paints = 0;
  struct PaintCounter : QObject {
    int& n;
    explicit PaintCounter(int& count) : n(count) {}
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) ++n;
      return false;
    }
  } counter(paints);
  w.ControlWidget(Control::Label1)->installEventFilter(&counter);

  os_.onPump = [&] {
    acted = true;
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // Not even the button sees the click: the input never reaches the window.
    QSignalSpy exitClicks(Button(w, Control::Command1), &QPushButton::clicked);
    QSignalSpy clientClicks(Button(w, Control::Command3), &QPushButton::clicked);
    QTest::mouseClick(Button(w, Control::Command1), Qt::LeftButton);
    QTest::mouseClick(Button(w, Control::Command3), Qt::LeftButton);
    Button(w, Control::Command1)->setFocus();
    QTest::keyClick(Button(w, Control::Command1), Qt::Key_Space);
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_EQ(exitClicks.count(), 0);
    EXPECT_EQ(clientClicks.count(), 0);
    w.close();
    EXPECT_TRUE(w.isVisible()) << "closed while busy";
    EXPECT_NE(cnDB, nullptr) << "unloaded while busy";
    EXPECT_TRUE(Button(w, Control::Command2)->isEnabled());
    EXPECT_TRUE(Button(w, Control::Command3)->isEnabled());
    const int before = paints;
    w.ControlWidget(Control::Label1)->repaint();
    EXPECT_GT(paints, before) << "the window must still paint while busy";
    throw Failure(error::DiskFull, "Disk full: C:\\Trellan\\Trellan.mde");
  };
  QTest::mouseClick(Button(w, Control::Command2), Qt::LeftButton);
  EXPECT_TRUE(acted) << "the main update never pumped events";

  // The update's failure was kept for the entry point to report.
  const std::exception_ptr failure = TakeEventFailure();
  ASSERT_TRUE(failure);
  try {
    std::rethrow_exception(failure);
  } catch (const Failure& f) {
    EXPECT_EQ(f.Number(), error::DiskFull);
  }
  EXPECT_FALSE(ActiveForm1()->Busy());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  // Input works again, with the enabled states Load set.
  EXPECT_TRUE(Button(w, Control::Command2)->isEnabled());
  QTest::mouseClick(Button(w, Control::Command1), Qt::LeftButton);
  EXPECT_FALSE(w.isVisible());
}

// Shows the platform's message box and, from inside its own event loop once it shows, lets
// look see it, then clicks OK. False when no box showed.
bool ShowAndLook(const std::string& text, platform::Icon icon,
                 const std::function<void(QMessageBox&)>& look) {
  bool seen = false;
  // Polled: the box shows once its own event loop runs.
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    poll.stop();
    seen = true;
    look(*box);
    box->button(QMessageBox::Ok)->click();
  });
  poll.start();
  platform::ShowMessage(text, icon);
  return seen;
}

// The platform's message box as the user meets it: modal, one OK button, the product's title,
// the icon asked for, over the main window when there is one. The box is read and dismissed
// from inside its own event loop.
TEST_F(Form1WindowTest, MessageBoxes) {
  struct Case {
    platform::Icon icon;
    QMessageBox::Icon qtIcon;
    bool withWindow;
  } cases[] = {
      {platform::Icon::None, QMessageBox::NoIcon, false},
      {platform::Icon::Critical, QMessageBox::Critical, false},
      {platform::Icon::Information, QMessageBox::Information, true},
      {platform::Icon::Critical, QMessageBox::Critical, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "icon " << static_cast<int>(c.icon) << " window " << c.withWindow);
    Form1Window* w = c.withWindow ? &Open(true, true) : nullptr;
    EXPECT_TRUE(ShowAndLook("Missing update file OPT.MDB.", c.icon, [&](QMessageBox& box) {
      EXPECT_EQ(box.text(), "Missing update file OPT.MDB.");
      EXPECT_EQ(box.windowTitle(), "TnUpdater");
      EXPECT_EQ(box.icon(), c.qtIcon);
      EXPECT_EQ(box.standardButtons(), QMessageBox::Ok);
      EXPECT_EQ(box.parentWidget(), w);
    }));
    DestroyForm1();
  }
}

// A box's icon is the style's own, never looked up in an icon theme: a theme that has both
// icons (in a colour no style draws) is installed and made current, and the boxes still show
// the style's drawing. The theme's look-up is what costs thousands of failing file look-ups
// before a box shows where the system's themes lack the icon.
TEST_F(Form1WindowTest, MessageBoxIconsAreNotLookedUpInTheIconTheme) {
  const QColor themeColour(255, 0, 255);
  for (const char* name : {"dialog-information", "dialog-error"}) {
    QPixmap themed(32, 32);
    themed.fill(themeColour);
    const auto file = t_.File(std::string("icons/tntheme/32x32/") + name + ".png", "");
    ASSERT_TRUE(themed.save(QString::fromStdString(file.string()), "PNG"));
  }
  t_.File("icons/tntheme/index.theme",
          "[Icon Theme]\nName=tntheme\nDirectories=32x32\n\n"
          "[32x32]\nSize=32\nMinSize=8\nMaxSize=256\nType=Scalable\n");
  const QStringList searchPaths = QIcon::themeSearchPaths();
  const QString themeName = QIcon::themeName();
  QIcon::setThemeSearchPaths({QString::fromStdString((t_.Path() / "icons").string())});
  QIcon::setThemeName(QStringLiteral("tntheme"));
  ASSERT_FALSE(QIcon::fromTheme(QStringLiteral("dialog-information")).isNull())
      << "the test's theme is not found";

  for (const auto icon : {platform::Icon::Information, platform::Icon::Critical}) {
    SCOPED_TRACE(::testing::Message() << "icon " << static_cast<int>(icon));
    QImage shown;
    ShowAndLook("Update Successfully. ", icon,
                [&](QMessageBox& box) { shown = box.iconPixmap().toImage(); });
    ASSERT_FALSE(shown.isNull()) << "the box shows no icon";
    EXPECT_NE(shown.pixelColor(shown.width() / 2, shown.height() / 2), themeColour)
        << "the box took the theme's icon";
    // The style drew something: not one flat colour.
    bool varies = false;
    for (int y = 0; y < shown.height() && !varies; ++y)
      for (int x = 0; x < shown.width() && !varies; ++x)
        varies = shown.pixel(x, y) != shown.pixel(0, 0);
    EXPECT_TRUE(varies) << "the icon is blank";
  }
  QIcon::setThemeName(themeName);
  QIcon::setThemeSearchPaths(searchPaths);
}

}  // namespace
}  // namespace tn::ui::qt

int main(int argc, char** argv) {
  // The offscreen platform unless the caller chose one (a developer may want to watch).
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
