#include "gauge/dialogs/Unit4.h"

#include <QApplication>
#include <utility>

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
  ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
  Button1 = new QPushButton("&Close", this);
  Button1->setGeometry(72, 200, 49, 17);

  // A pick is a change of the selection (a press, the arrow keys, a typed letter), or a click on
  // the name already selected. The mark that the focus puts on the first name selects nothing.
  connect(ListBox1, &QListWidget::itemSelectionChanged, this, [this] { SelectionChanged(); });
  connect(ListBox1, &QListWidget::itemClicked, this, [this] {
    if (std::exchange(press_applied_, false)) return;
    vcl::RunHandler([this] { ListBox1Click(ListBox1); });
  });
  // A double-click is a click, then Close.
  connect(ListBox1, &QListWidget::itemDoubleClicked, this,
          [this] { vcl::RunHandler([this] { Button1Click(ListBox1); }); });
  connect(Button1, &QPushButton::clicked, this,
          [this] { vcl::RunHandler([this] { Button1Click(Button1); }); });
}

// The last form made at start: from here on the program has no taskbar button.
void Tselectskin::FormCreate(QObject*) { HideApplicationWindow(); }

std::string Tselectskin::SkinOf(int row) const {
  const QListWidgetItem* item = ListBox1->item(row);
  if (!item) return {};
  const QByteArray name = item->data(Qt::UserRole).toByteArray();
  return {name.constData(), static_cast<std::size_t>(name.size())};
}

void Tselectskin::FormShow(QObject*) {
  picked_.reset();
  press_applied_ = false;
  building_ = true;
  ListBox1->clear();
  // The folder's own bytes go with each entry: a name that is not UTF-8 is shown with a
  // replacement character, and still loads and is stored as the folder it names.
  for (const std::string& name : ListSkins()) {
    auto* item = new QListWidgetItem(
        QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())), ListBox1);
    item->setData(Qt::UserRole, QByteArray(name.data(), static_cast<qsizetype>(name.size())));
  }
  // Only the skin in use is preselected: with the standard skin showing, a name left over from an
  // earlier custom skin would be committed by merely opening and closing the selector.
  const TMainForm* gauge = MainForm;
  if (!gauge->SkinName.empty() && gauge->SkinChoice == gauge::kCustomSkin) {
    const std::string wanted = text::FoldCase(gauge->SkinName);
    for (int row = 0; row < ListBox1->count(); ++row)
      if (text::FoldCase(SkinOf(row)) == wanted) {
        ListBox1->setCurrentRow(row);
        break;
      }
  }
  building_ = false;
}

void Tselectskin::SelectionChanged() {
  if (building_ || ListBox1->selectedItems().isEmpty()) return;
  press_applied_ = QApplication::mouseButtons() != Qt::NoButton;
  vcl::RunHandler([this] { ListBox1Click(ListBox1); });
}

void Tselectskin::ListBox1Click(QObject*) {
  const QList<QListWidgetItem*> selected = ListBox1->selectedItems();
  if (selected.isEmpty()) return;
  picked_ = SkinOf(ListBox1->row(selected.front()));
  MainForm->PreviewSkin(SkinFolderPath(*picked_));
}

void Tselectskin::Button1Click(QObject*) {
  if (picked_) {
    const std::string folder = SkinFolderPath(*picked_);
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
  if (picked_) Commit();
}

void Tselectskin::Commit() {
  TMainForm* gauge = MainForm;
  gauge->skin1->SetChecked(true);
  gauge->SkinChoice = gauge::kCustomSkin;
  gauge->SkinName = *picked_;
  gauge->saveconfigback();
}
