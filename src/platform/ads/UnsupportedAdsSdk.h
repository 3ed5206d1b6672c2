#pragma once

#include <deque>

#include "platform/ads/AdsSdk.h"

namespace vorna {

// For platforms without an ad service: nothing is ever supported, initialised, ready or showing.
// An Initialize is answered, at the next Poll, with OnInitializationFailed(NotSupported). Load and
// Show are not answered at all: a failure report would only make a caller that retries failed
// loads ask again every frame, for ever.
class UnsupportedAdsSdk : public AdsSdk {
 public:
  bool IsSupported() const override { return false; }
  bool IsInitialized() const override { return false; }
  bool IsShowing() const override { return false; }
  bool IsReady(std::string_view) const override { return false; }

  void Initialize(std::string_view gameId, bool testMode, AdsListener& listener) override;
  void Load(std::string_view placement, AdsListener& listener) override;
  void Show(std::string_view placement, AdsListener& listener) override;
  void Forget(const AdsListener& listener) override;
  void Poll() override;

 private:
  std::deque<AdsListener*> initFailures_;
};

}  // namespace vorna
