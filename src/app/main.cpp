/*
 * Turns the command line into options, then either answers it with text and an exit code or hands
 * over to the desktop game, whose result becomes the exit code.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "app/Options.h"
#include "app/backends/desktop/DesktopPlatform.h"
#include "game_version.h"
#include "platform/backends/desktop/DesktopServices.h"

int main(int argc, char** argv) {
  // First: checking the leaderboard address on the command line already needs libcurl's parser.
  vorna::DesktopServices::InstallForProcess();
  std::vector<std::string> args(argv + 1, argv + argc);
  auto parsed = vorna::ParseOptions(args);
  if (auto* err = std::get_if<vorna::OptionError>(&parsed)) {
    std::fprintf(stderr, "vornaline: %s\n%s", err->message.c_str(), vorna::Usage().c_str());
    return 2;
  }
  const auto& options = std::get<vorna::Options>(parsed);
  // Help is tested before version, so a command line asking for both prints only the usage text.
  if (options.help) {
    std::fputs(vorna::Usage().c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("vornaline %s\n", vorna::GameVersion());
    return 0;
  }
  return vorna::RunOnDesktop(options);
}
