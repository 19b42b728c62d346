/*
 * Builds the about window at fixed pixel positions and paints the program's picture in code rather
 * than loading an image. The constructor creates every control as a child of the form and connects
 * the handlers. A click on a link reaches one shared handler, which passes the clicked label on to
 * OpenLinkLabel. OK closes the form, and FormClose then chooses the action that frees it.
 */
#include "rename/standalone/About.h"

#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>

#include "platform/system/HandleException.h"
#include "platform/vcl_forms/Graphics.h"
#include "rename/dialog/Procs.h"

namespace {

constexpr int kTitleHeight = -16;

// The addresses the rename dialog's About page gives.
constexpr const char* kQuillonEmail = "quillon@brindlework.example";
constexpr const char* kInfoEmail = "info@brindlework.example";
constexpr const char* kHomepage = "www.brindlework.example";

vcl::TLabel* Label(const char* caption, int x, int y, QWidget* parent) {
  auto* label = new vcl::TLabel(QString::fromUtf8(caption), parent);
  label->move(x, y);
  label->adjustSize();
  return label;
}

// A link label shows its target as a hint: the mail address as "mailto:" opens it, the web
// address with its scheme.
vcl::TLabel* LinkLabel(const char* caption, const std::string& target, int x, int y,
                       QWidget* parent) {
  // The font is set before adjustSize, so the label is measured with the text it really shows. The
  // click handler passes on nothing but the label, so each label has to carry its own target.
  auto* label = new vcl::TLabel(QString::fromUtf8(caption), parent);
  QFont font = vcl::FormFont("MS Sans Serif", vcl::kFormFontHeight, true);
  font.setUnderline(true);
  label->setFont(font);
  vcl::SetFontColor(label, vcl::TColor::clBlue);
  label->setCursor(Qt::PointingHandCursor);
  label->SetHint(target);
  label->move(x, y);
  label->adjustSize();
  return label;
}

// A small picture for the lower right: the four boxes alone.
QPixmap BoxesPicture(int size) { return DropProgramPicture(size, size); }

}  // namespace

// Every measure is a fraction of width or height, so one routine serves an icon and a large
// picture. A QPixmap needs the application object to exist first.
QPixmap DropProgramPicture(int width, int height) {
  QPixmap pixmap(width, height);
  // A new pixmap's contents are undefined until filled.
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal w = width, h = height;
  // Four boxes, one under the other, in the tooltip yellow of the drop window.
  const qreal box_height = h * 0.12;
  // The step of 0.13 against a box height of 0.12 leaves a narrow gap: at height 100 the tops are
  // 48, 61, 74 and 87, and the last box ends at 99.
  for (int i = 0; i < 4; ++i) {
    const QRectF box(w * 0.08, h * (0.48 + 0.13 * i), w * 0.84, box_height);
    // The pen grows with the picture but stays at least one pixel wide: 1.75 at width 112, 1 at
    // width 32.
    p.setPen(QPen(QColor(70, 70, 70), std::max<qreal>(1, w / 64)));
    p.setBrush(QColor(255, 255, 225));
    p.drawRect(box);
  }
  // A sheet with a folded corner, tilted, falling onto the second box.
  p.save();
  // Moving the origin to the sheet's centre before turning makes the sheet tilt about its own
  // middle; the path below therefore runs from minus half to plus half.
  p.translate(w * 0.56, h * 0.22);
  p.rotate(-14);
  const qreal sw = w * 0.30, sh = h * 0.34;
  QPainterPath sheet;
  sheet.moveTo(-sw / 2, -sh / 2);
  sheet.lineTo(sw / 4, -sh / 2);
  sheet.lineTo(sw / 2, -sh / 4);
  sheet.lineTo(sw / 2, sh / 2);
  sheet.lineTo(-sw / 2, sh / 2);
  sheet.closeSubpath();
  p.setPen(QPen(QColor(40, 70, 130), std::max<qreal>(1, w / 64)));
  p.setBrush(QColor(250, 250, 250));
  p.drawPath(sheet);
  // These two lines close the cut corner into a flap.
  p.drawLine(QPointF(sw / 4, -sh / 2), QPointF(sw / 4, -sh / 4));
  p.drawLine(QPointF(sw / 4, -sh / 4), QPointF(sw / 2, -sh / 4));
  p.restore();
  // The way it falls.
  p.setPen(QPen(QColor(40, 70, 130), std::max<qreal>(1, w / 48), Qt::DotLine));
  p.drawLine(QPointF(w * 0.30, h * 0.10), QPointF(w * 0.36, h * 0.40));
  return pixmap;
}

TAboutForm::TAboutForm(QWidget* owner) : vcl::TCustomForm(owner) {
  setWindowTitle("About Quillon");
  SetBorderStyle(vcl::TFormBorderStyle::bsDialog);
  SetClientSize(295, 302);
  SetPosition(vcl::TPosition::poScreenCenter);
  setFont(vcl::FormFont("Tahoma"));

  Image1 = new QLabel(this);
  Image1->setPixmap(DropProgramPicture(112, 104));
  Image1->setGeometry(8, 8, 112, 104);
  LabelQuillon = Label("Quillon", 128, 8, this);
  LabelQuillon->setFont(vcl::FormFont("Tahoma", kTitleHeight, true));
  // Label measured the caption in the form's font, so the larger title font needs a second
  // measuring.
  LabelQuillon->adjustSize();
  Label13 = Label("Version 1.0", 128, 28, this);
  Label6 = Label("Made by Brindlework", 128, 48, this);
  Label12 = Label("Quillon is freeware", 128, 72, this);
  Image2 = new QLabel(this);
  Image2->setPixmap(BoxesPicture(32));
  Image2->setGeometry(256, 80, 32, 32);
  Label7 = Label("Comments and feedback can be sent to:", 8, 117, this);
  LabelQuillonEmail = LinkLabel(kQuillonEmail, std::string("mailto:") + kQuillonEmail, 8, 131, this);
  Label8 = Label("Contact Brindlework at:", 8, 147, this);
  Label9 = LinkLabel(kInfoEmail, std::string("mailto:") + kInfoEmail, 8, 161, this);
  Label10 = Label("Or visit our homepage (with more software!):", 8, 177, this);
  Label11 = LinkLabel(kHomepage, std::string("http://") + kHomepage, 8, 190, this);
  Memo1 = new QPlainTextEdit(this);
  Memo1->setReadOnly(true);
  // The viewport, not the edit itself, lies under the mouse and has its own text cursor.
  Memo1->viewport()->setCursor(Qt::ArrowCursor);
  Memo1->setGeometry(7, 208, 282, 50);
  Memo1->setPlainText(
      "Brindlework makes small tools for files.\n"
      "Each does one job and stays out of the way.\n"
      "None of them ever loses a file.");
  ButtonOK = new QPushButton("OK", this);
  ButtonOK->setGeometry(216, 272, 75, 25);
  ButtonOK->setDefault(true);

  // Qt does not support exceptions leaving a slot, hence RunHandler around the call.
  connect(ButtonOK, &QPushButton::clicked, this,
          [this] { vcl::RunHandler([this] { ButtonOKClick(ButtonOK); }); });
  for (auto* link : {LabelQuillonEmail, Label9, Label11})
    link->OnClick = [this](QObject* sender) { LabelInternetClick(sender); };
  OnClose = [this](QObject* sender, vcl::TCloseAction& action) { FormClose(sender, action); };
}

// With caFree the form must come from new, and its pointer must not be used after closing.
void TAboutForm::FormClose(QObject*, vcl::TCloseAction& Action) { Action = vcl::TCloseAction::caFree; }

void TAboutForm::ButtonOKClick(QObject*) { close(); }

void TAboutForm::LabelInternetClick(QObject* Sender) {
  // The cast is unchecked: connect only TLabel senders to this handler.
  OpenLinkLabel(static_cast<vcl::TLabel*>(Sender));
}
