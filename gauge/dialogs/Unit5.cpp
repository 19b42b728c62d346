/*
 * Presents one sample of the system's memory figures as text in a small dialog. The constructor
 * sets up the frame and ties the show and hide events to their handlers. FormShow then takes the
 * sample, has MemoryInfoLines turn it into labelled lines and refills the memo, so the figures
 * stand still until the dialog is shown again.
 */
#include "gauge/dialogs/Unit5.h"

#include "gauge/window/unit1.h"
#include "platform/system/HandleException.h"
#include "platform/system/MemoryStatus.h"
#include "platform/vcl_forms/Forms.h"

TViewInfos* ViewInfos = nullptr;

TViewInfos::TViewInfos(QWidget* owner) : vcl::TCustomForm(owner) {
  setWindowTitle("View Infos");
  SetBorderStyle(vcl::TFormBorderStyle::bsSingle);
  SetBorderIcons(vcl::biSystemMenu);
  SetPosition(vcl::TPosition::poScreenCenter);
  SetShowInTaskbar(false);
  SetClientSize(217, 254);
  OnShow = [this](QObject* sender) { FormShow(sender); };
  OnHide = [this](QObject* sender) { FormHide(sender); };
}

void TViewInfos::CreateControls() {
  Memo1 = new QPlainTextEdit(this);
  Memo1->setGeometry(8, 8, 201, 209);
  Memo1->setReadOnly(true);
  // Has to follow setReadOnly, which sets the interaction flags itself; this adds selection by
  // keyboard.
  Memo1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setFont(vcl::FormFont("MS Sans Serif"));
  Button1 = new QPushButton("&Ok", this);
  Button1->setGeometry(72, 224, 75, 25);

  connect(Button1, &QPushButton::clicked, this,
          [this] { vcl::RunHandler([this] { Button1Click(Button1); }); });
}

// The total physical memory is the one figure divided by 1024, so 2048 reads as 2 Ko; the rest
// appear as sampled.
std::vector<std::string> MemoryInfoLines(const MEMORYSTATUS& status) {
  const auto n = [](auto value) { return std::to_string(value); };
  return {
      "Available Page File : " + n(status.dwAvailPageFile),
      "Available Physical   : " + n(status.dwAvailPhys),
      "Available Virtual      : " + n(status.dwAvailVirtual),
      "Memory Length       : " + n(status.dwLength),
      "Memory Load          : " + n(status.dwMemoryLoad) + "%",
      "Total Page File       : " + n(status.dwTotalPageFile),
      "Total Physical         : " + n(status.dwTotalPhys / 1024) + " Ko",
      "Total Virtual            : " + n(status.dwTotalVirtual),
  };
}

void TViewInfos::FormShow(QObject*) {
  MEMORYSTATUS status{};
  GlobalMemoryStatus(&status);
  // appendPlainText adds to what is there, so the lines of the previous showing must go first.
  Memo1->clear();
  for (const std::string& line : MemoryInfoLines(status))
    Memo1->appendPlainText(QString::fromStdString(line));
}

void TViewInfos::Button1Click(QObject*) { close(); }

void TViewInfos::FormHide(QObject*) { HideApplicationWindow(); }
