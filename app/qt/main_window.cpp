#include "main_window.h"

#include <QCheckBox>
#include <QFile>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>

#include "app_title.h"
#include "boxes.h"
#include "placement.h"

namespace vemora::app {

namespace {

constexpr int kToolBarHeight = 29;
constexpr int kToolTop = 2;
constexpr int kToolHeight = 23;

const char* const kCredit = "Vemora - pick points, read world coordinates";

QFrame* MakeSeparator(QWidget* parent, const char* name, int left) {
  auto* gap = new QFrame(parent);
  gap->setObjectName(QString::fromLatin1(name));
  gap->setFrameStyle(QFrame::NoFrame);
  gap->setFocusPolicy(Qt::NoFocus);
  gap->setGeometry(left, kToolTop, 8, kToolHeight);
  return gap;
}

}  // namespace

// Texts cross in the locale's bytes, as core takes file names.
class TfrmMain::Side : public vemora::MainWindowSide {
 public:
  explicit Side(TfrmMain& frm) : frm_(frm) {}

  std::string Caption() const override { return frm_.windowTitle().toLocal8Bit().toStdString(); }
  void SetCaption(const std::string& text) override {
    frm_.setWindowTitle(QString::fromLocal8Bit(text));
  }
  void SetAppTitle(const std::string& text) override {
    app::SetAppTitle(QString::fromLocal8Bit(text));
  }

  bool Confirm(const std::string& question) override {
    return AskYesNo(&frm_, QString::fromLocal8Bit(question));
  }

  bool DrawLinesChecked() const override { return frm_.CheckBox1->isChecked(); }
  void MoveTo(vemora::PixelPos p) override { frm_.Image->MoveTo(p); }
  void LineTo(vemora::PixelPos p) override { frm_.Image->LineTo(p); }

  bool RunSaveDialog(std::string* chosen) override {
    SaveFileDialog dialog(&frm_, frm_.save_dialog_.FileName);
    if (dialog.exec() != QDialog::Accepted) return false;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty() || files.first().isEmpty()) return false;
    frm_.save_dialog_.FileName = files.first();
    *chosen = QFile::encodeName(files.first()).toStdString();
    return true;
  }

 private:
  TfrmMain& frm_;
};

QFont DesignedFont() {
  QFont font;
  // Families close to the designed face's width first; the rest keep the
  // captions inside their controls as well.
  font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                    QStringLiteral("Arial"), QStringLiteral("Nimbus Sans"),
                    QStringLiteral("Helvetica"), QStringLiteral("DejaVu Sans")});
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(11);
  return font;
}

TfrmMain::TfrmMain(QWidget* parent)
    : QWidget(parent), side_(std::make_unique<Side>(*this)), flow_(*side_) {
  setObjectName(QStringLiteral("frmMain"));
  setWindowTitle(QString::fromLatin1(kInitialTitle));
  setFont(DesignedFont());
  resize(kClientWidth, kClientHeight);

  // Created in the designed order: the scroll box and its picture first,
  // then the toolbar and what stands on it.
  ScrollBox1 = new QScrollArea(this);
  ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
  ScrollBox1->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  ScrollBox1->setWidgetResizable(false);
  ScrollBox1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  ScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  ScrollBox1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  ScrollBox1->setFocusPolicy(Qt::NoFocus);
  ScrollBox1->setGeometry(0, kToolBarHeight, kClientWidth, kClientHeight - kToolBarHeight);

  Image = new MapImage;
  ScrollBox1->setWidget(Image);  // at (0, 0) of the scrolled area, 105 x 105 for now

  ToolBar1 = new QFrame(this);
  ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
  ToolBar1->setFrameStyle(QFrame::NoFrame);
  ToolBar1->setFocusPolicy(Qt::NoFocus);
  ToolBar1->setGeometry(0, 0, kClientWidth, kToolBarHeight);

  Button1 = new QPushButton(QStringLiteral("Clean"), ToolBar1);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setGeometry(0, kToolTop, 75, kToolHeight);

  ToolButton1 = MakeSeparator(ToolBar1, "ToolButton1", 75);

  Button2 = new QPushButton(QStringLiteral("Save Clicked Points"), ToolBar1);
  Button2->setObjectName(QStringLiteral("Button2"));
  Button2->setGeometry(83, kToolTop, 126, kToolHeight);

  ToolButton2 = MakeSeparator(ToolBar1, "ToolButton2", 209);

  CheckBox1 = new QCheckBox(QStringLiteral("Draw Lines"), ToolBar1);
  CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
  CheckBox1->setGeometry(217, kToolTop, 80, kToolHeight);

  ToolButton3 = MakeSeparator(ToolBar1, "ToolButton3", 297);

  Panel1 = new QLabel(QString::fromLatin1(kCredit), ToolBar1);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setAlignment(Qt::AlignCenter);
  Panel1->setFrameStyle(QFrame::NoFrame);
  Panel1->setFocusPolicy(Qt::NoFocus);
  Panel1->setAttribute(Qt::WA_TransparentForMouseEvents);
  Panel1->setGeometry(305, kToolTop, 296, kToolHeight);

  for (QPushButton* button : {Button1, Button2}) button->setFocusPolicy(Qt::StrongFocus);
  CheckBox1->setFocusPolicy(Qt::StrongFocus);
  // The scroll box comes before the toolbar, so focus runs Clean, Draw
  // Lines, Save Clicked Points, not left to right.
  setTabOrder(Button1, CheckBox1);
  setTabOrder(CheckBox1, Button2);
  Button1->setFocus();

  // Event bindings. Each handler runs through Dispatch, which shows a
  // failure in the error box.
  connect(Image, &MapImage::MouseMove, this, [this](ShiftState shift, int x, int y) {
    Dispatch(this, [&] { ImageMouseMove(Image, shift, x, y); });
  });
  connect(Image, &MapImage::MouseDown, this,
          [this](Qt::MouseButton button, ShiftState shift, int x, int y) {
            Dispatch(this, [&] { ImageMouseDown(Image, button, shift, x, y); });
          });
  connect(Button1, &QPushButton::clicked, this,
          [this] { Dispatch(this, [&] { Button1Click(Button1); }); });
  connect(Button2, &QPushButton::clicked, this,
          [this] { Dispatch(this, [&] { Button2Click(Button2); }); });
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::DoCreate() {
  Dispatch(this, [&] { FormCreate(this); });
}

void TfrmMain::PlaceOnPrimaryScreen() {
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(MainWindowTopLeft(screen->geometry()));
}

void TfrmMain::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  ToolBar1->setGeometry(0, 0, width(), kToolBarHeight);
  ScrollBox1->setGeometry(0, kToolBarHeight, width(), qMax(0, height() - kToolBarHeight));
}

void TfrmMain::FormCreate(QObject* /*Sender*/) {
  // Exactly the Clean action, with no sender: no click is simulated.
  Button1Click(nullptr);
}

void TfrmMain::ImageMouseMove(QObject* /*Sender*/, ShiftState /*Shift*/, int X, int Y) {
  flow_.ImageMouseMove(X, Y);
}

void TfrmMain::ImageMouseDown(QObject* /*Sender*/, Qt::MouseButton /*Button*/,
                              ShiftState /*Shift*/, int X, int Y) {
  // Every button and every press is handled alike.
  flow_.ImageMouseDown(X, Y);
}

void TfrmMain::Button1Click(QObject* /*Sender*/) {
  // A large picture loads for a while: the window stays alive meanwhile, and
  // a cancelled load changes nothing.
  const OverrideCursor busy(Qt::WaitCursor);
  vemora::LoadedMap loaded = LoadWithProgress(this, vemora::MapFileName, loading_);
  flow_.FinishClean(vemora::MapFileName, std::move(loaded), *Image);
}

void TfrmMain::Button2Click(QObject* /*Sender*/) { flow_.SavePoints(); }

}  // namespace vemora::app
