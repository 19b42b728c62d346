// The File type page's list: FillFileTypes over registries of n extension keys and n type keys,
// with and without many other keys behind them, and over this desktop's own file types.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <filesystem>
#include <string>

#include "platform/layout/Layout.h"
#include "platform/registry/DesktopFileTypes.h"
#include "platform/registry/WinReg.h"
#include "platform/vcl/Registry.h"
#include "rename/dialog/ChangeIt.h"

namespace {

// A fresh registry per fixture: XDG_DATA_HOME points at a new folder.
void FreshRegistry(int extensions, int others) {
  static int round = 0;
  const std::string home = std::filesystem::temp_directory_path().string() + "/fill-file-types-" +
                           std::to_string(getpid()) + "-" + std::to_string(++round);
  std::filesystem::create_directories(home);
  setenv("XDG_DATA_HOME", home.c_str(), 1);
  registry::RunAtomically([&] {
    vcl::TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    for (int i = 0; i < extensions; ++i) {
      const std::string n = std::to_string(i);
      reg.OpenKey("\\Software\\Classes\\.ext" + n, true);
      reg.WriteString("", "type" + n);
      reg.OpenKey("\\Software\\Classes\\type" + n, true);
      reg.WriteString("", "Description of type " + n);
    }
    // Keys that sort after every extension, as class identifiers and interfaces do.
    for (int i = 0; i < others; ++i) reg.OpenKey("\\Software\\Classes\\Zother" + std::to_string(i), true);
    return ERROR_SUCCESS;
  });
}

void Fill(benchmark::State& state) {
  TChangeItForm form;
  for (auto _ : state) {
    form.ListViewFileTypes->Clear();
    form.FillFileTypes();
  }
  state.counters["rows"] = form.ListViewFileTypes->Count();
}

void BM_FillFileTypes(benchmark::State& state) {
  registry::ShowDesktopFileTypes(false);
  FreshRegistry(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  Fill(state);
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_FillFileTypes)
    ->ArgsProduct({{1250, 2500, 5000}, {0}})
    ->Args({5000, 20000})
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

void BM_FillFileTypesDesktop(benchmark::State& state) {
  FreshRegistry(0, 0);
  registry::ShowDesktopFileTypes(true);
  Fill(state);
}
BENCHMARK(BM_FillFileTypesDesktop)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  // The desktop's file types come from a module that a build tree keeps beside the programs.
  layout::SetModuleFolder(layout::ProgramFolder() + "../bin");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
