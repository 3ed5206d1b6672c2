/*
 * Turns each ads callback into a text line of space-separated parts and hands it to one shared
 * function, which stores it and then lets the test react.
 */
#include "AdsReportLog.h"

#include <fmt/format.h>

namespace vorna::test {

void AdsReportLog::Hear(std::string line) {
  // Stored before the reaction runs, so reports caused by the reaction land after this one.
  heard.push_back(line);
  // Calling an empty std::function throws, hence the check for tests that set no reaction.
  if (react) react(line);
}

void AdsReportLog::OnInitializationComplete() {
  Hear("InitComplete");
}
void AdsReportLog::OnInitializationFailed(AdsError error, std::string_view message) {
  Hear(fmt::format("InitFailed {0} {1}", AdsErrorName(error), message));
}
void AdsReportLog::OnAdLoaded(std::string_view placement) {
  Hear(fmt::format("Loaded {0}", placement));
}
void AdsReportLog::OnAdLoadFailed(std::string_view placement, AdsError error, std::string_view message) {
  // The message goes last because it may contain spaces; an empty one leaves a trailing space.
  Hear(fmt::format("LoadFailed {0} {1} {2}", placement, AdsErrorName(error), message));
}
void AdsReportLog::OnShowStart(std::string_view placement) {
  Hear(fmt::format("ShowStart {0}", placement));
}
void AdsReportLog::OnShowClick(std::string_view placement) {
  Hear(fmt::format("ShowClick {0}", placement));
}
void AdsReportLog::OnShowComplete(std::string_view placement, AdsCompletion completion) {
  Hear(fmt::format("ShowComplete {0} {1}", placement, AdsCompletionName(completion)));
}
void AdsReportLog::OnShowFailed(std::string_view placement, AdsError error, std::string_view message) {
  Hear(fmt::format("ShowFailed {0} {1} {2}", placement, AdsErrorName(error), message));
}

}  // namespace vorna::test
