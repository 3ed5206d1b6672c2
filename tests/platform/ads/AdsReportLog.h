#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/ads/AdsListener.h"

namespace vorna::test {

// Writes every report it hears as one line ("Loaded video", "LoadFailed video NoFill no ads"), and
// runs `react` after each, so a test can make the listener ask the service again while it hears.
class AdsReportLog : public AdsListener {
 public:
  std::vector<std::string> heard;
  std::function<void(const std::string&)> react;

  void OnInitializationComplete() override;
  void OnInitializationFailed(AdsError error, std::string_view message) override;
  void OnAdLoaded(std::string_view placement) override;
  void OnAdLoadFailed(std::string_view placement, AdsError error, std::string_view message) override;
  void OnShowStart(std::string_view placement) override;
  void OnShowClick(std::string_view placement) override;
  void OnShowComplete(std::string_view placement, AdsCompletion completion) override;
  void OnShowFailed(std::string_view placement, AdsError error, std::string_view message) override;

 private:
  void Hear(std::string line);
};

}  // namespace vorna::test
