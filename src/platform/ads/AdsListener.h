#pragma once

#include <string_view>

namespace vorna {

// Why an ad service refused or failed; logged by name.
enum class AdsError {
  Unknown,
  NotSupported,
  NotInitialized,
  InvalidArgument,
  NoFill,
  NotReady,
  AlreadyShowing,
  NetworkError,
  Timeout,
  Internal,
};

// How a shown ad ended.
enum class AdsCompletion { Completed, Skipped, Unknown };

// The enumerator's own name, e.g. "NoFill".
std::string_view AdsErrorName(AdsError error);
std::string_view AdsCompletionName(AdsCompletion completion);

// Receives the reports of an ad service, always on the game's thread and never from inside the
// call that asked for them. Texts passed in are valid only during the call.
class AdsListener {
 public:
  virtual ~AdsListener();

  virtual void OnInitializationComplete() = 0;
  virtual void OnInitializationFailed(AdsError error, std::string_view message) = 0;

  virtual void OnAdLoaded(std::string_view placement) = 0;
  virtual void OnAdLoadFailed(std::string_view placement, AdsError error, std::string_view message) = 0;

  virtual void OnShowStart(std::string_view placement) = 0;
  virtual void OnShowClick(std::string_view placement) = 0;
  virtual void OnShowComplete(std::string_view placement, AdsCompletion completion) = 0;
  virtual void OnShowFailed(std::string_view placement, AdsError error, std::string_view message) = 0;
};

}  // namespace vorna
