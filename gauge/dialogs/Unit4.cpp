#include "gauge/dialogs/Unit4.h"

#include "gauge/window/GaugeRules.h"
#include "gauge/window/SkinFolder.h"
#include "gauge/window/unit1.h"
#include "platform/system/HandleException.h"
#include "platform/text/Utf8.h"

Tselectskin* selectskin = nullptr;

Tselectskin::Tselectskin(QWidget* owner) : vcl::TCustomForm(owner) {
  setWindowTitle("Select skin");
  SetBorderStyle(vcl::TFormBorderStyle::bsSingle);
  SetBorderIcons(vcl::biSystemMenu);
  SetPosition(vcl::TPosition::poScreenCenter);
  SetShowInTaskbar(false);
  SetClientSize(193, 220);
  OnShow = [this](QObject* sender) { FormShow(sender); };
  OnHide = [this](QObject* sender) { FormHide(sender); };
  vcl::RunHandler([this] { FormCreate(this); });
}

void Tselectskin::CreateControls() {
  ListBox1 = new QListWidget(this);
  ListBox1->setGeometry(8, 8, 177, 185);
  ListBox1->setUniformItemSizes(true);
  Button1 = new QPushButton("&Close", this);
  Button1->setGeometry(72, 200, 49, 17);

  connect(ListBox1, &QListWidget::itemClicked, this,
          [this] { vcl::RunHandler([this] { ListBox1Click(ListBox1); }); });
  // A double-click is a click, then Close.
  connect(ListBox1, &QListWidget::itemDoubleClicked, this,
          [this] { vcl::RunHandler([this] { Button1Click(ListBox1); }); });
  connect(Button1, &QPushButton::clicked, this,
          [this] { vcl::RunHandler([this] { Button1Click(Button1); }); });
}

// The last form made at start: from here on the program has no taskbar button.
void Tselectskin::FormCreate(QObject*) { HideApplicationWindow(); }

void Tselectskin::FormShow(QObject*) {
  ListBox1->clear();
  for (const std::string& name : ListSkins()) ListBox1->addItem(QString::fromStdString(name));
  // Only the skin in use is preselected: with the standard skin showing, a name left over from an
  // earlier custom skin would be committed by merely opening and closing the selector.
  const TMainForm* gauge = MainForm;
  if (gauge->SkinName.empty() || gauge->SkinChoice != gauge::kCustomSkin) return;
  const std::string wanted = text::FoldCase(gauge->SkinName);
  for (int row = 0; row < ListBox1->count(); ++row)
    if (text::FoldCase(ListBox1->item(row)->text().toStdString()) == wanted) {
      ListBox1->setCurrentRow(row);
      return;
    }
}

void Tselectskin::ListBox1Click(QObject*) {
  if (!ListBox1->currentItem()) return;
  MainForm->PreviewSkin(SkinFolderPath(ListBox1->currentItem()->text().toStdString()));
}

void Tselectskin::Button1Click(QObject*) {
  if (QListWidgetItem* item = ListBox1->currentItem()) {
    const std::string folder = SkinFolderPath(item->text().toStdString());
    if (SkinFolderExists(folder)) {
      MainForm->ReloadBackgrounds(folder);
      Commit();
    }
  }
  MainForm->update();
  hide();
}

void Tselectskin::FormHide(QObject*) {
  HideApplicationWindow();
  if (ListBox1->currentItem()) Commit();
}

void Tselectskin::Commit() {
  TMainForm* gauge = MainForm;
  gauge->skin1->SetChecked(true);
  gauge->SkinChoice = gauge::kCustomSkin;
  gauge->SkinName = ListBox1->currentItem()->text().toStdString();
  gauge->saveconfigback();
}
