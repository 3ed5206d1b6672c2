#include <benchmark/benchmark.h>

#include "platform/backends/desktop/DesktopServices.h"

// The benchmarks measure the desktop's text, pictures and transport, as the program uses them.
int main(int argc, char** argv) {
  vorna::DesktopServices::InstallForProcess();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
